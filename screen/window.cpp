// Window records and drawing into their buffers: creation and destruction,
// border, shadow, fill, text, scrolling, the text cursor and views.
#include "screen/window.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/bios/cp437.h"
#include "screen/display.h"
#include "screen/vscreen.h"

// Indexed by handle 1-254. Slot 0 is never used, and a null entry is free.
Window* window_handles[255];

namespace {

uint16_t make_cell(int ch, int fg, int bg) {
    return static_cast<uint16_t>(static_cast<uint8_t>(ch) | static_cast<uint8_t>(fg + 16 * bg) << 8);
}

// Only ASCII letters are changed, which is enough for the 'S' and 'D' border styles.
int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// The shadow corner is 1-4, or 0 without a shadow. Corners 1 and 2 take the buffer's top row and 3
// and 4 its bottom row; corners 1 and 3 take its left column and 2 and 4 its right one.
int shadow_corner(const Window* w) {
    return w->shadow ? w->shadow->corner : 0;
}

// Colours of -1 come from the window's colour record; false when there is none.
bool take_colours(const Window* w, int& fg, int& bg) {
    // Only a -1 colour needs the record; explicit colours work without one.
    if ((fg == -1 || bg == -1) && !w->colours) return false;
    if (fg == -1) fg = w->colours->fg;
    if (bg == -1) bg = w->colours->bg;
    return true;
}

size_t interior_offset(const Window* w) {
    return static_cast<size_t>(w->interior - w->cells);
}

uint16_t* interior_row(Window* w, int k) {
    // The stride is the full buffer width because the interior lies inside the bordered buffer.
    return w->interior + static_cast<size_t>(k) * w->width;
}

void redraw_if_shown(Window* w) {
    // Level 0 means the window is not shown, so only the buffer changes.
    if (w->level) win_refresh(w);
}

// The border sets, indexed by horizontal and vertical style (single, double):
// top-left, horizontal, top-right, vertical, bottom-right, bottom-left.
const std::string& border_set(bool double_horizontal, bool double_vertical) {
    // Converted from UTF-8 to code page 437 once, on first use. Each set holds six single-byte
    // characters in the order above, which win_border copies into a six-byte array.
    static const std::string sets[2][2] = {
        {cp437_from_utf8("┌─┐│┘└"), cp437_from_utf8("╓─╖║╜╙")},
        {cp437_from_utf8("╒═╕│╛╘"), cp437_from_utf8("╔═╗║╝╚")},
    };
    return sets[double_horizontal][double_vertical];
}

void copy_view(Window* w) {
    VirtualScreen* v = w->view;
    int col = v->view_col;
    if (col >= v->width) return;
    // Example: with a virtual screen 100 wide, view_col 90 and an interior 20 wide, 10 cells per
    // row are copied. The rest of each interior row keeps what it held.
    int count = std::min<int>(w->interior_width, v->width - col);
    // Interior rows below the virtual screen's last row are left untouched as well.
    for (int k = 0; k < w->interior_height && v->view_top + k < v->height; ++k) {
        const uint16_t* source = v->cells + static_cast<size_t>(v->view_top + k) * v->width + col;
        std::copy(source, source + count, interior_row(w, k));
    }
}

int scroll_view(Window* w, int n) {
    VirtualScreen* v = w->view;
    int top = v->view_top;
    if (n > 0) {
        // Moves forward by n unless that would carry the last shown row past the end; then the
        // view stops at the last full page. With height 50 and 10 interior rows, top 20 and n 10
        // give 30, while top 35 and n 10 give 40.
        if (top + w->interior_height - 1 < v->height - n)
            top += n;
        else
            top = std::max(0, v->height - w->interior_height);
    } else if (n < 0) {
        // Moving backward stops at row 0.
        top = std::max(0, top + n);
    }
    // Attaching again recopies the view and redraws a shown window. The returned top becomes
    // win_scroll's result.
    win_view(w, v, v->view_col, top);
    return top;
}

}  // namespace

// Returns the handle 1-254, or -1 with no memory for the record, -2 with none for the cells, -3
// with all handles taken; *window is null in the error cases. The interior is the whole zeroed
// buffer until a border or shadow narrows it.
int win_create(Window** window, int width, int height) {
    *window = nullptr;
    Window* w = new (std::nothrow) Window{};
    if (!w) return -1;
    size_t count = static_cast<size_t>(static_cast<uint16_t>(width)) * static_cast<uint16_t>(height);
    w->cells = new (std::nothrow) uint16_t[count]();
    if (!w->cells) {
        delete w;
        return -2;
    }
    // Only the handle search runs under the kit lock.
    KitLock lock(kit_mutex());
    int handle = 1;
    while (handle < 255 && window_handles[handle]) ++handle;
    if (handle == 255) {
        delete[] w->cells;
        delete w;
        return -3;
    }
    w->width = static_cast<uint16_t>(width);
    w->height = static_cast<uint16_t>(height);
    w->interior = w->cells;
    w->interior_width = w->width;
    w->interior_height = w->height;
    w->handle = static_cast<uint16_t>(handle);
    window_handles[handle] = w;
    *window = w;
    return handle;
}

void win_destroy(Window** window) {
    Window* w = *window;
    if (!w) return;
    KitLock lock(kit_mutex());
    // A window at level 255 is taken out of window_levels directly, without win_hide. Other shown
    // windows go through win_hide before their memory is released.
    if (w->level == 255) {
        if (window_levels[255] == w) window_levels[255] = nullptr;
        w->level = 0;
    } else if (w->level) {
        win_hide(w);
    }
    // Neither the backdrop nor the handle table may keep the freed record.
    if (screen_backdrop == w) screen_backdrop = nullptr;
    window_handles[w->handle] = nullptr;
    delete[] w->cells;
    // Only the virtual screen's back link is cleared; the virtual screen itself stays.
    if (w->view) w->view->window = nullptr;
    // extra must be null or come from the malloc family.
    std::free(w->extra);
    delete w;
    *window = nullptr;
}

int win_border(Window* w, BorderRecord* record, int hstyle, int vstyle, int fg, int bg) {
    KitLock lock(kit_mutex());
    if (record) w->border = record;
    BorderRecord* r = w->border;
    // Each -1 is taken from the border record, and without a record the call fails before drawing
    // anything. The resolved values are written back further down.
    if ((hstyle == -1 || vstyle == -1 || fg == -1 || bg == -1) && !r) return -1;
    if (hstyle == -1) hstyle = r->hstyle;
    if (vstyle == -1) vstyle = r->vstyle;
    if (fg == -1) fg = r->fg;
    if (bg == -1) bg = r->bg;
    hstyle &= 0xFF;
    vstyle &= 0xFF;

    uint8_t chars[6];
    int h = upper(hstyle);
    // 'S' or 'D', in either case, picks box-drawing characters, with the vertical style choosing
    // single or double sides. Any other hstyle byte is used for the top, the bottom and all
    // corners, and the vstyle byte for the sides, e.g. '*' and '|'.
    if (h == 'D' || h == 'S') {
        const std::string& set = border_set(h == 'D', upper(vstyle) == 'D');
        std::copy(set.begin(), set.end(), chars);
    } else {
        chars[0] = chars[1] = chars[2] = chars[4] = chars[5] = static_cast<uint8_t>(hstyle);
        chars[3] = static_cast<uint8_t>(vstyle);
    }
    enum { TOP_LEFT, HORIZONTAL, TOP_RIGHT, VERTICAL, BOTTOM_RIGHT, BOTTOM_LEFT };

    // The frame leaves the shadow's row and column free: a 20 x 10 window with corner 2 gets its
    // frame in rows 1-9 and columns 0-18.
    int corner = shadow_corner(w);
    int top = (corner == 1 || corner == 2) ? 1 : 0;
    int bottom = w->height - 1 - ((corner == 3 || corner == 4) ? 1 : 0);
    int left = (corner == 1 || corner == 3) ? 1 : 0;
    int right = w->width - 1 - ((corner == 2 || corner == 4) ? 1 : 0);
    // A window too small for the frame rectangle gets no frame, but its interior is still narrowed
    // below.
    if (top <= bottom && left <= right) {
        auto at = [w](int row, int col) -> uint16_t& {
            return w->cells[static_cast<size_t>(row) * w->width + col];
        };
        for (int col = left; col <= right; ++col) {
            bool first = col == left, last = col == right;
            at(top, col) = make_cell(chars[first ? TOP_LEFT : last ? TOP_RIGHT : HORIZONTAL], fg, bg);
            at(bottom, col) = make_cell(chars[first  ? BOTTOM_LEFT
                                              : last ? BOTTOM_RIGHT
                                                     : HORIZONTAL],
                                        fg, bg);
        }
        for (int row = top + 1; row < bottom; ++row) {
            at(row, left) = make_cell(chars[VERTICAL], fg, bg);
            at(row, right) = make_cell(chars[VERTICAL], fg, bg);
        }
    }
    if (r) {
        r->fg = static_cast<int16_t>(fg);
        r->bg = static_cast<int16_t>(bg);
        r->hstyle = static_cast<int16_t>(hstyle);
        r->vstyle = static_cast<int16_t>(vstyle);
    }

    // Two cells go to the frame and one more to a shadow, so a 20 x 10 window with a shadow keeps
    // a 17 x 7 interior.
    int inset = w->shadow ? 3 : 2;
    w->interior_width = static_cast<uint16_t>(std::max(0, w->width - inset));
    w->interior_height = static_cast<uint16_t>(std::max(0, w->height - inset));
    // The interior starts one cell inside the frame's top-left corner. When the buffer is too
    // small the pointer stays where it was.
    if (w->height > top + 1 && w->width > left + 1)
        w->interior = w->cells + static_cast<size_t>(top + 1) * w->width + left + 1;
    // A border adds 2 to decorations and a shadow adds 1.
    w->decorations += 2;
    redraw_if_shown(w);
    return 0;
}

int win_shadow(Window* w, ShadowRecord* record, int corner, int attr, int ch) {
    KitLock lock(kit_mutex());
    if (record) w->shadow = record;
    ShadowRecord* s = w->shadow;
    // Fails without a shadow record, or when the corner, after defaults, lies outside 1-4.
    if (!s) return -1;
    if (corner == -1) corner = s->corner;
    if (attr == -1) attr = s->attr;
    if (corner < 1 || corner > 4) return -1;
    if (ch == -1) ch = 0x20;
    // Here attr is a whole attribute byte, not an fg and bg pair, and ch -1 means a blank.
    uint16_t cell = static_cast<uint16_t>(static_cast<uint8_t>(ch) | static_cast<uint8_t>(attr) << 8);

    int iw = w->interior_width, ih = w->interior_height;
    size_t offset = interior_offset(w);
    int row0 = static_cast<int>(offset / std::max<int>(1, w->width));
    int col0 = static_cast<int>(offset % std::max<int>(1, w->width));
    auto at = [w](int row, int col) -> uint16_t& {
        return w->cells[static_cast<size_t>(row) * w->width + col];
    };
    bool top_side = corner == 1 || corner == 2;
    bool left_side = corner == 1 || corner == 3;
    // The shadow is drawn inside the current interior: one row along its top or bottom and one
    // column along its left or right. With a 20 x 10 interior at the buffer origin and corner 4,
    // row 9 gets columns 1-19 and column 19 gets rows 0-8.
    int strip_row = top_side ? row0 : row0 + ih - 1;
    int strip_col = left_side ? col0 : col0 + 1;
    for (int i = 0; i < iw - 1; ++i) at(strip_row, strip_col + i) = cell;
    int column = left_side ? col0 : col0 + iw - 1;
    for (int i = 0; i < ih - 1; ++i) at(row0 + i, column) = cell;

    if (iw > 0 && ih > 0) {
        // The interior loses the shadow's row and column, and its origin moves down or right when
        // the shadow is on the top or left. win_border reads the corner stored below, so a frame
        // drawn after the shadow leaves these cells free.
        w->interior += (top_side ? w->width : 0) + (left_side ? 1 : 0);
        w->interior_width = static_cast<uint16_t>(iw - 1);
        w->interior_height = static_cast<uint16_t>(ih - 1);
    }
    w->decorations += 1;
    s->corner = static_cast<int16_t>(corner);
    s->attr = static_cast<int16_t>(attr);
    s->ch = static_cast<int16_t>(ch);
    return 0;
}

void win_fill(Window* w, ColourRecord* record, int fg, int bg, int ch) {
    KitLock lock(kit_mutex());
    if (record) w->colours = record;
    // Returns without change when a -1 colour has no record to come from.
    if (!take_colours(w, fg, bg)) return;
    if (w->colours) {
        w->colours->fg = static_cast<int16_t>(fg);
        w->colours->bg = static_cast<int16_t>(bg);
    }
    uint16_t cell = make_cell(ch == -1 ? 0x20 : ch, fg, bg);
    // Only the interior is filled; border and shadow cells keep their contents.
    for (int k = 0; k < w->interior_height; ++k) std::fill_n(interior_row(w, k), w->interior_width, cell);
    redraw_if_shown(w);
}

void win_recolour(Window* w, int fg, int bg) {
    KitLock lock(kit_mutex());
    if (!take_colours(w, fg, bg)) return;
    if (w->colours) {
        w->colours->fg = static_cast<int16_t>(fg);
        w->colours->bg = static_cast<int16_t>(bg);
    }
    // make_cell with character 0 gives the attribute alone in the high byte. Each cell's attribute
    // is replaced with it, and each character is kept.
    uint16_t attr = make_cell(0, fg, bg);
    for (int k = 0; k < w->interior_height; ++k) {
        uint16_t* row = interior_row(w, k);
        for (int i = 0; i < w->interior_width; ++i) row[i] = static_cast<uint16_t>((row[i] & 0xFF) | attr);
    }
    redraw_if_shown(w);
}

void win_put_char(Window* w, int col, int row, int fg, int bg, int ch) {
    KitLock lock(kit_mutex());
    // A -1 position centres in the whole buffer, border included: width 20 gives column 9.
    // Positions here count from the buffer's top-left corner, not the interior's.
    if (col == -1) col = static_cast<uint16_t>(w->width - 1) >> 1;
    if (row == -1) row = static_cast<uint16_t>(w->height - 1) >> 1;
    if (!take_colours(w, fg, bg)) return;
    if (col < 0 || row < 0 || col >= w->width || row >= w->height) return;
    w->cells[static_cast<size_t>(row) * w->width + col] = make_cell(ch, fg, bg);
    // Only the changed row is redrawn.
    if (w->level) win_refresh_row(w, row);
}

void win_put_text(Window* w, int col, int row, int fg, int bg, const char* text) {
    KitLock lock(kit_mutex());
    size_t length = std::strlen(text);
    // Centring uses the text's length: "Title" in a 20-wide window starts at column (20 - 5) / 2 =
    // 7.
    if (col == -1) col = static_cast<uint16_t>(w->width - length) >> 1;
    if (row == -1) row = static_cast<uint16_t>(w->height - 1) >> 1;
    if (!take_colours(w, fg, bg)) return;
    if (col < 0 || row < 0) return;
    // A text longer than the rest of its row runs on into the next rows; it
    // stops at the end of the buffer.
    size_t total = static_cast<size_t>(w->width) * w->height;
    size_t index = static_cast<size_t>(row) * w->width + col;
    for (size_t i = 0; i < length && index + i < total; ++i) w->cells[index + i] = make_cell(text[i], fg, bg);
    if (w->level) win_refresh_row(w, row);
}

void win_printf(Window* w, int col, int row, int fg, int bg, const char* format, ...) {
    char buffer[266];
    va_list args;
    va_start(args, format);
    // Formatted text longer than 265 characters is cut.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    win_put_text(w, col, row, fg, bg, buffer);
}

int win_scroll(Window* w, int n, int fg, int bg) {
    KitLock lock(kit_mutex());
    // The hardware cursor is hidden while rows move. It is shown again afterwards only when the
    // call that hid it returned 0.
    bool cursor_was_visible = cursor_show(0) == 0;
    int result = 0;
    if (w->view) {
        // With a view, the virtual screen is scrolled instead, and the result is the view's new
        // top row.
        result = scroll_view(w, n);
    } else if (n != 0) {
        int ih = w->interior_height, iw = w->interior_width;
        // A positive n moves text up and a negative one moves it down; a count beyond the interior
        // height blanks every row. With 10 rows and n 3, rows 3-9 move to 0-6 and rows 7-9 are
        // blanked.
        int lines = std::min(n > 0 ? n : -n, ih);
        // fg and bg are used as given here and are not looked up in the colour record.
        uint16_t blank = make_cell(0x20, fg, bg);
        if (n > 0) {
            for (int k = 0; k + lines < ih; ++k)
                std::copy_n(interior_row(w, k + lines), iw, interior_row(w, k));
            for (int k = ih - lines; k < ih; ++k) std::fill_n(interior_row(w, k), iw, blank);
        } else {
            for (int k = ih - 1; k - lines >= 0; --k)
                std::copy_n(interior_row(w, k - lines), iw, interior_row(w, k));
            for (int k = 0; k < lines; ++k) std::fill_n(interior_row(w, k), iw, blank);
        }
        redraw_if_shown(w);
    }
    if (cursor_was_visible) cursor_show(1);
    // The result is 0 when there is no view.
    return result;
}

void win_set_cursor(Window* w, int col, int row) {
    KitLock lock(kit_mutex());
    // The position is stored even for a hidden window. col and row count from the interior's
    // top-left cell.
    w->cursor_col = static_cast<uint16_t>(col);
    w->cursor_row = static_cast<uint16_t>(row);
    if (!w->level) return;
    int corner = shadow_corner(w);
    int border = w->border ? 1 : 0;
    Registers r{};
    r.ah = 0x02;
    r.bh = static_cast<uint8_t>(video.display_page);
    // BIOS INT 10h function 02h puts the hardware cursor on page BH at column DL, row DH. The
    // screen position adds the window's origin, one for a border, and one for a shadow on the left
    // or top.
    r.dl = static_cast<uint8_t>(w->left + col + border + (corner == 1 || corner == 3 ? 1 : 0));
    r.dh = static_cast<uint8_t>(w->top + row + border + (corner == 1 || corner == 2 ? 1 : 0));
    pc_interrupt(0x10, r);
}

int win_view(Window* w, VirtualScreen* v, int col, int row) {
    if (!w || !v) return -1;
    KitLock lock(kit_mutex());
    // Each side's old partner is unlinked first, so a window shows at most one virtual screen and
    // a virtual screen belongs to at most one window.
    if (w->view && w->view != v) w->view->window = nullptr;
    if (v->window && v->window != w) v->window->view = nullptr;
    w->view = v;
    v->window = w;
    // The start is not checked against the virtual screen's size; copy_view copies nothing when
    // col lies past its right edge.
    v->view_col = static_cast<uint16_t>(col);
    v->view_top = static_cast<uint16_t>(row);
    copy_view(w);
    redraw_if_shown(w);
    return 0;
}
