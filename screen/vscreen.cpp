/*
 * Virtual screens are cell arrays registered in vscreen_handles, and each can be linked to one
 * window whose interior shows a part of it from view_col, view_top. Every write goes into the cell
 * array first. pass_on then copies the changed cell into the window's buffer and has it redrawn
 * when that cell is in view. Positioned writes refuse cells outside the array. Teletype writes go
 * through write_char, which interprets backspace, TAB, CR and LF, filters characters by the
 * caller's TtySettings, and moves the screen's own cursor, with the window's cursor following when
 * the row changes.
 */
#include "screen/vscreen.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "screen/display.h"

// Index 0 is never handed out: handles run 1-254, and a null entry is free.
VirtualScreen* vscreen_handles[255];

namespace {

// The low byte is the character and the high byte the attribute fg + 16 x bg cut to 8 bits: 'A' in
// fg 7, bg 1 is 0x1741.
uint16_t make_cell(int ch, int fg, int bg) {
    return static_cast<uint16_t>(static_cast<uint8_t>(ch) | static_cast<uint8_t>(fg + 16 * bg) << 8);
}

// The window's buffer position of its interior's top-left cell.
void interior_origin(const Window* w, int* col, int* row) {
    // The interior pointer lies inside the full buffer, so its offset splits into column and row:
    // width 20 and offset 21 give col 1, row 1. The max guards against a zero width.
    size_t offset = static_cast<size_t>(w->interior - w->cells);
    *col = static_cast<int>(offset % std::max<int>(1, w->width));
    *row = static_cast<int>(offset / std::max<int>(1, w->width));
}

bool in_view(const VirtualScreen* v, int col, int row) {
    const Window* w = v->window;
    return col >= v->view_col && col < v->view_col + w->interior_width && row >= v->view_top &&
           row < v->view_top + w->interior_height;
}

// A changed cell reaches the attached window's buffer when it is in view,
// and the screen when the window is shown and owns that screen cell.
void pass_on(VirtualScreen* v, int col, int row) {
    // A virtual screen with no window changes only its own cells.
    Window* w = v->window;
    if (!w) return;
    KitLock lock(kit_mutex());
    if (!in_view(v, col, row)) return;
    int c = col - v->view_col, r = row - v->view_top;
    // Interior rows are rows of the full buffer, so the stride is the window's width, not the
    // interior width.
    w->interior[static_cast<size_t>(r) * w->width + c] = v->cells[static_cast<size_t>(row) * v->width + col];
    int c0, r0;
    interior_origin(w, &c0, &r0);
    // win_refresh_cell takes buffer coordinates, so the interior's origin is added back.
    win_refresh_cell(w, c0 + c, r0 + r);
}

// Moves the window cursor to the teletype cursor when the window is shown
// and the cursor is in view.
void follow_cursor(VirtualScreen* v) {
    Window* w = v->window;
    if (!w || !w->level || !in_view(v, v->cursor_col, v->cursor_row)) return;
    win_set_cursor(w, v->cursor_col - v->view_col, v->cursor_row - v->view_top);
}

// Stores ch at the cursor and advances it (to the next row after the last
// column, also from the last row). True when the line changed.
bool store_and_advance(VirtualScreen* v, int fg, int bg, int ch) {
    int col = v->cursor_col, row = v->cursor_row;
    // There is no bounds check here because write_char refuses a cursor outside the array before
    // calling.
    v->cells[static_cast<size_t>(row) * v->width + col] = make_cell(ch, fg, bg);
    pass_on(v, col, row);
    // After the last cell of the last row the cursor stands at row == height, and write_char
    // refuses every further character.
    if (++v->cursor_col >= v->width) {
        v->cursor_col = 0;
        ++v->cursor_row;
        return true;
    }
    return false;
}

int write_char(VirtualScreen* v, int fg, int bg, int ch, bool raw) {
    if (v->cursor_col >= v->width || v->cursor_row >= v->height) return -1;
    ch &= 0xFF;
    const TtySettings* s = v->settings;
    if (!raw && !s->raw) {
        switch (ch) {
            case 8: {
                // At the very first cell there is nothing to erase, so the backspace is refused.
                // Otherwise the cursor steps back one cell, across a row start if needed, and
                // stays there. That cell is overwritten with a blank, or with the backspace code
                // itself when erase_code is not the blank setting.
                if (v->cursor_col == 0 && v->cursor_row == 0) return -1;
                int erased = s->erase_code == TTY_ERASE_BLANK ? 0x20 : 8;
                bool line_change = v->cursor_col == 0;
                if (line_change) {
                    v->cursor_col = static_cast<uint16_t>(v->width - 1);
                    --v->cursor_row;
                } else {
                    --v->cursor_col;
                }
                v->cells[static_cast<size_t>(v->cursor_row) * v->width + v->cursor_col] =
                    make_cell(erased, fg, bg);
                pass_on(v, v->cursor_col, v->cursor_row);
                // The window's cursor follows only when the row changed.
                if (line_change) follow_cursor(v);
                return 0;
            }
            case 9:
                // A TAB becomes tab_width raw blanks, each of which may wrap to the next row. A
                // refusal part way leaves the blanks already written. With a tab_width of 0 the
                // TAB falls through and is stored as a character.
                if (s->tab_width > 0) {
                    for (int i = 0; i < s->tab_width; ++i)
                        if (write_char(v, fg, bg, 0x20, true) < 0) return -1;
                    return 0;
                }
                break;
            case 10:
            case 13: {
                bool cr = ch == 13;
                int col = v->cursor_col, row = v->cursor_row;
                // With TTY_LINES_CR_LF at col 7, row 3, a CR gives col 0, row 3 and an LF gives
                // col 7, row 4. With TTY_LINES_CR or TTY_LINES_LF, the one accepted code does both
                // moves.
                switch (s->line_end) {
                    case TTY_LINES_CR_LF:
                        if (cr)
                            col = 0;
                        else
                            ++row;
                        break;
                    case TTY_LINES_CR:
                        if (!cr) return -1;
                        col = 0, ++row;
                        break;
                    case TTY_LINES_LF:
                        if (cr) return -1;
                        col = 0, ++row;
                        break;
                    case TTY_LINES_IGNORE:
                        return 0;
                    default:
                        return -1;
                }
                // A line end on the last row is refused and leaves the cursor unchanged, unlike a
                // wrap by store_and_advance.
                if (row >= v->height) return -1;
                bool line_change = row != v->cursor_row;
                v->cursor_col = static_cast<uint16_t>(col);
                v->cursor_row = static_cast<uint16_t>(row);
                if (line_change) follow_cursor(v);
                return 0;
            }
            default:
                break;
        }
        // Backspace, CR and LF have already returned above, and a TAB gets here only with
        // tab_width 0, where it is always stored. Other control characters are dropped without
        // error (0, not -1) unless their control entry is set.
        if (ch < 32 && ch != 9 && !s->control[ch]) return 0;
        if (ch == 127 && !s->del) return 0;
        if (s->case_mode == TTY_CASE_UPPER && ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
        if (s->case_mode == TTY_CASE_LOWER && ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
    }
    // Raw characters, and every character that passed the filters, end up here.
    if (store_and_advance(v, fg, bg, ch)) follow_cursor(v);
    return 0;
}

}  // namespace

int vscr_create(VirtualScreen** vscr, int width, int height) {
    *vscr = nullptr;
    VirtualScreen* v = new (std::nothrow) VirtualScreen{};
    if (!v) return -1;
    // The dimensions are taken as 16-bit unsigned values, and the cells start zeroed.
    size_t count = static_cast<size_t>(static_cast<uint16_t>(width)) * static_cast<uint16_t>(height);
    v->cells = new (std::nothrow) uint16_t[count]();
    if (!v->cells) {
        delete v;
        return -2;
    }
    int handle = 1;
    while (handle < 255 && vscreen_handles[handle]) ++handle;
    if (handle == 255) {
        delete[] v->cells;
        delete v;
        return -3;
    }
    v->width = static_cast<uint16_t>(width);
    v->height = static_cast<uint16_t>(height);
    v->handle = static_cast<uint16_t>(handle);
    vscreen_handles[handle] = v;
    *vscr = v;
    return handle;
}

void vscr_destroy(VirtualScreen** vscr) {
    VirtualScreen* v = *vscr;
    if (!v) return;
    KitLock lock(kit_mutex());
    // The window's link is cleared so that it no longer refers to the freed screen.
    vscreen_handles[v->handle] = nullptr;
    delete[] v->cells;
    if (v->window) v->window->view = nullptr;
    // extra is released with std::free, so it must be null or come from the malloc family.
    std::free(v->extra);
    delete v;
    *vscr = nullptr;
}

void vscr_fill(VirtualScreen* v, ColourRecord* record, int fg, int bg, int ch) {
    // A given record replaces the stored one. Colours of -1 are read from it, and the resolved
    // colours are written back to it.
    if (record) v->colours = record;
    ColourRecord* c = v->colours;
    if ((fg == -1 || bg == -1) && !c) return;
    if (fg == -1) fg = c->fg;
    if (bg == -1) bg = c->bg;
    if (c) c->fg = static_cast<int16_t>(fg), c->bg = static_cast<int16_t>(bg);
    // The whole array is filled, with ch -1 meaning a blank. Unlike vscr_put_char, this does not
    // pass cells on to an attached window.
    std::fill_n(v->cells, static_cast<size_t>(v->width) * v->height, make_cell(ch == -1 ? 0x20 : ch, fg, bg));
}

int vscr_put_char(VirtualScreen* v, int col, int row, int fg, int bg, int ch) {
    // The unsigned casts make negative positions fail the same test as positions past the end.
    if (static_cast<unsigned>(col) >= v->width || static_cast<unsigned>(row) >= v->height) return -1;
    v->cells[static_cast<size_t>(row) * v->width + col] = make_cell(ch, fg, bg);
    pass_on(v, col, row);
    return 0;
}

int vscr_put_text(VirtualScreen* v, int col, int row, int fg, int bg, const char* text) {
    // There is no wrapping: the first character past the right edge ends the text with -1, after
    // the earlier ones have been written.
    for (size_t i = 0; text[i]; ++i)
        if (vscr_put_char(v, col + static_cast<int>(i), row, fg, bg, static_cast<uint8_t>(text[i])) < 0)
            return -1;
    return 0;
}

int vscr_printf(VirtualScreen* v, int col, int row, int fg, int bg, const char* format, ...) {
    char buffer[266];
    va_list args;
    va_start(args, format);
    // Formatted text longer than 265 characters is cut.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return vscr_put_text(v, col, row, fg, bg, buffer);
}

int vscr_write_char(VirtualScreen* v, int fg, int bg, int ch) {
    // Without settings no teletype output is possible.
    if (!v->settings) return -1;
    return write_char(v, fg, bg, ch, false);
}

int vscr_write_text(VirtualScreen* v, int fg, int bg, const char* text) {
    // Stops at the first refused character; the ones before it stay written.
    for (size_t i = 0; text[i]; ++i)
        if (vscr_write_char(v, fg, bg, static_cast<uint8_t>(text[i])) < 0) return -1;
    return 0;
}

int vscr_tty_printf(VirtualScreen* v, int fg, int bg, const char* format, ...) {
    char buffer[266];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return vscr_write_text(v, fg, bg, buffer);
}

void vscr_set_cursor(VirtualScreen* v, int col, int row) {
    // The position is not range-checked, and a cursor outside the array makes later teletype
    // writes refuse. The window's cursor moves only when the window is shown and the new position
    // is in view.
    v->cursor_col = static_cast<uint16_t>(col);
    v->cursor_row = static_cast<uint16_t>(row);
    follow_cursor(v);
}
