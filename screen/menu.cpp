/*
 * Draws a list of item strings into a window and runs a key loop that moves a highlight bar over
 * it. menu_open sizes the window from the items and decorations and draws frame, title and items,
 * either straight into the window or into a virtual screen viewed through it. menu_select moves
 * the bar by repainting attributes in the window's interior cells. menu_run maps BIOS key words,
 * through the slots of the menu's key table, to bar moves, scrolling, hooks or a returned item.
 */
#include "screen/menu.h"

#include <algorithm>
#include <cstring>

#include "screen/display.h"
#include "screen/keys.h"

// Called by menu_run for the keys in the two hook slots; while null, those keys are ignored.
MenuHook menu_hook1 = nullptr;
MenuHook menu_hook2 = nullptr;
uint16_t menu_last_key = 0;
// Set to 1 when menu_run returns a key it did not handle; nothing here clears it.
int16_t menu_raw_key = 0;

namespace {

int upper(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

// Text attribute byte with fg in the low nibble and bg above it: fg 14, bg 1 give 0x1E.
int attribute(int fg, int bg) {
    return (fg + 16 * bg) & 0xFF;
}

void set_attribute(uint16_t& cell, int attr) {
    cell = static_cast<uint16_t>((cell & 0xFF) | attr << 8);
}

// Gives every cell of interior row `row` the attribute; rows outside the
// interior are left alone.
void paint_row(Window* w, int row, int attr) {
    if (row < 0 || row >= w->interior_height) return;
    // Interior rows lie w->width cells apart, though only interior_width of each are painted.
    uint16_t* cells = w->interior + static_cast<size_t>(row) * w->width;
    for (int i = 0; i < w->interior_width; ++i) set_attribute(cells[i], attr);
}

// The hot-key character of an item, or -1 when it has none.
int hot_char(const Menu* m, int item) {
    // hotkeys[item] indexes the item text; an index equal to its length yields the NUL, 0.
    if (!m->hotkeys || item < 0 || item > m->last_item) return -1;
    int p = m->hotkeys[item];
    const char* text = m->items[item];
    if (p < 0 || static_cast<size_t>(p) > std::strlen(text)) return -1;
    return static_cast<uint8_t>(text[p]);
}

int view_top(const Window* w) {
    return w->view ? w->view->view_top : 0;
}

// Moves the view and puts the bar back on the same row.
void scroll_menu(Window* w, int n) {
    const MenuColours* c = w->menu->colours;
    // menu_select gets the current row, so that row is unpainted and repainted over the item now
    // scrolled under it.
    win_scroll(w, n, c->fg, c->bg);
    menu_select(w, w->cursor_row);
}

}  // namespace

int menu_open(Window** window, Menu* m, VirtualScreen** view, int width, int height) {
    int corner = m->shadow ? m->shadow->corner : 0;
    int decoration = (m->border ? 2 : 0) + (m->shadow ? 1 : 0);
    // A given height fixes how many items show; with none, every item shows and the height fits
    // them.
    if (height) m->visible = static_cast<int16_t>(height - decoration);

    int count = 0;
    size_t longest = 0;
    for (; m->items[count]; ++count) longest = std::max(longest, std::strlen(m->items[count]));
    m->last_item = static_cast<int16_t>(count - 1);
    if (!height) m->visible = static_cast<int16_t>(count);
    if (!width) width = static_cast<int>(longest) + decoration;
    if (!height) height = count + decoration;

    // Example: a border and shadow corner 1 with three items of at most 10 characters give a 13 by
    // 6 window with items from column 2, row 2.
    int x = (m->border ? 1 : 0) + (corner == 1 || corner == 3 ? 1 : 0);
    int y = (m->border ? 1 : 0) + (corner == 1 || corner == 2 ? 1 : 0);

    int result = win_create(window, width, height);
    // A win_create result below 1 is returned as it is; a menu that opens fully returns 0.
    if (result < 1) return result;
    Window* w = *window;
    KitLock lock(kit_mutex());
    w->menu = m;
    if (m->shadow) win_shadow(w, m->shadow, m->shadow->corner, m->shadow->attr, m->shadow->ch);
    if (m->border)
        win_border(w, m->border, m->border->hstyle, m->border->vstyle, m->border->fg, m->border->bg);
    if (m->title) {
        // Centred on the frame, not on the frame and its shadow: a title as
        // wide as the frame allows keeps both of its corners.
        int title_col = m->title_col;
        if (title_col == -1) {
            int frame = width - (m->shadow ? 1 : 0);
            int left = corner == 1 || corner == 3 ? 1 : 0;
            // With width 13 and a shadow at corner 1, frame is 12 and "Menu" starts at 1 + 4,
            // column 5.
            title_col = std::max(0, left + (frame - static_cast<int>(std::strlen(m->title))) / 2);
        }
        win_put_text(w, title_col, (corner == 1 || corner == 2) ? 1 : 0, m->title_fg, m->title_bg, m->title);
    }

    const MenuColours* c = m->colours;
    bool hot_coloured = m->hotkeys && c->hot_fg != -1;
    // Without a view only the visible items are written into the window; with one, every item goes
    // into a virtual screen of count rows shown from its top.
    if (!view) {
        win_fill(w, m->colours, c->fg, c->bg, m->fill);
        for (int i = 0; i < m->visible && i < count; ++i) {
            win_put_text(w, x, y + i, c->fg, c->bg, m->items[i]);
            if (hot_coloured && m->hotkeys[i] != -1)
                win_put_char(w, x + m->hotkeys[i], y + i, c->hot_fg, c->bg, hot_char(m, i) & 0xFF);
        }
    } else {
        result = vscr_create(view, width, count);
        if (result < 1) return result;
        VirtualScreen* v = *view;
        w->view = v;
        vscr_fill(v, m->colours, c->fg, c->bg, m->fill);
        for (int i = 0; i < count; ++i) {
            vscr_put_text(v, 0, i, c->fg, c->bg, m->items[i]);
            if (hot_coloured && m->hotkeys[i] != -1)
                vscr_put_char(v, m->hotkeys[i], i, c->hot_fg, c->bg, hot_char(m, i) & 0xFF);
        }
        win_view(w, v, 0, 0);
    }
    paint_row(w, w->cursor_row, attribute(c->bar_fg, c->bar_bg));
    win_set_cursor(w, 0, w->cursor_row);
    return 0;
}

int menu_select(Window* w, int index) {
    const Menu* m = w->menu;
    if (!m) return -1;
    KitLock lock(kit_mutex());
    const MenuColours* c = m->colours;
    // The old row gets the normal colours back, and its hot character the hot colour, before the
    // bar moves.
    int row = w->cursor_row;
    win_set_cursor(w, 0, row);
    paint_row(w, row, attribute(c->fg, c->bg));
    if (m->hotkeys && c->hot_fg != -1) {
        int item = row + view_top(w);
        int p = hot_char(m, item) >= 0 ? m->hotkeys[item] : -1;
        if (p >= 0 && p < w->interior_width && row < w->interior_height) {
            win_set_cursor(w, p, row);
            set_attribute(w->interior[static_cast<size_t>(row) * w->width + p], attribute(c->hot_fg, c->bg));
        }
    }
    // index is not range-checked: a row outside the interior still becomes cursor_row, but nothing
    // is painted.
    w->cursor_row = static_cast<uint16_t>(index);
    win_set_cursor(w, 0, index);
    paint_row(w, index, attribute(c->bar_fg, c->bar_bg));
    if (w->level) win_refresh(w);
    return w->cursor_row;
}

int menu_run(Window* w) {
    static const MenuKeys no_keys{};
    Menu* m = w->menu;
    if (!m) return -1;
    const MenuKeys* k = m->keys ? m->keys : &no_keys;
    for (;;) {
        uint16_t key = static_cast<uint16_t>(kbd_bios_call(0));
        menu_last_key = key;
        if (k->exit_keys)
            for (const uint16_t* p = k->exit_keys; *p; ++p)
                if (*p == key) return -1;
        const uint16_t* slot = k->codes;
        int last_row = m->visible - 1;
        // Slots are tested in this order, so a key held in two slots acts as the first.
        if (key == slot[MENU_KEY_HOOK1]) {
            if (menu_hook1) menu_hook1(w, key);
        } else if (key == slot[MENU_KEY_HOOK2]) {
            if (menu_hook2) menu_hook2(w, key);
        } else if (key == slot[MENU_KEY_FIRST]) {
            menu_select(w, 0);
        } else if (key == slot[MENU_KEY_LAST]) {
            menu_select(w, last_row);
        } else if (key == slot[MENU_KEY_SELECT]) {
            // Returns the item index, not the window row.
            return w->cursor_row + view_top(w);
        } else if (key == slot[MENU_KEY_UP]) {
            // At the top a viewed menu scrolls and a plain one wraps to the last visible row; Down
            // mirrors this.
            if (w->cursor_row > 0)
                menu_select(w, w->cursor_row - 1);
            else if (w->view)
                scroll_menu(w, -1);
            else
                menu_select(w, last_row);
        } else if (key == slot[MENU_KEY_DOWN]) {
            if (w->cursor_row < last_row)
                menu_select(w, w->cursor_row + 1);
            else if (w->view)
                scroll_menu(w, 1);
            else
                menu_select(w, 0);
        } else if (key == slot[MENU_KEY_PAGE_BACK]) {
            // Paging scrolls one row less than visible, keeping one row in sight.
            if (w->view) scroll_menu(w, 1 - m->visible);
        } else if (key == slot[MENU_KEY_PAGE_FORWARD]) {
            if (w->view) scroll_menu(w, m->visible - 1);
        } else if (!m->hotkeys) {
            menu_raw_key = 1;
            return key;
        } else {
            // Case is ignored for ASCII letters, and with a view only items in view are searched;
            // the first match is selected and returned, and a key matching none is dropped.
            int typed = upper(key & 0xFF);
            int top = view_top(w);
            int first = w->view ? top : 0;
            int last = w->view ? std::min<int>(top + m->visible - 1, m->last_item) : m->last_item;
            for (int i = first; i <= last; ++i) {
                int hot = hot_char(m, i);
                if (hot >= 0 && upper(hot) == typed) {
                    menu_select(w, i - top);
                    return i;
                }
            }
        }
    }
}
