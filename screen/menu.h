// Bar menus: a vertical list of items in a window with a highlight bar,
// described once by a caller-owned record and run with BIOS key words.
//
// The menu window keeps the record in `menu` and the bar's interior row in
// `cursor_row`; with a virtual screen (`view`) the list may be longer than
// the window and the item under the bar is `cursor_row` + the view's top row.
#pragma once

#include <cstdint>

#include "screen/vscreen.h"
#include "screen/window.h"

// Item colours (fg, bg: a colour record), the hot-key character's colour on
// bg (-1: not coloured) and the bar's colours.
struct MenuColours : ColourRecord {
    int16_t hot_fg, bar_fg, bar_bg;
};

// Slots of a key table.
enum : int {
    MENU_KEY_FIRST,  // bar to the first visible item
    MENU_KEY_LAST,   // bar to the last visible item
    MENU_KEY_UP,
    MENU_KEY_DOWN,
    MENU_KEY_SELECT,     // return the item under the bar
    MENU_KEY_PAGE_BACK,  // with a virtual screen
    MENU_KEY_PAGE_FORWARD,
    MENU_KEY_HOOK1,
    MENU_KEY_HOOK2,
    MENU_KEY_SLOTS,
};

// BIOS key words (scan code x 256 + character) per slot, then a
// zero-terminated list of exit keys or null.
struct MenuKeys {
    uint16_t codes[MENU_KEY_SLOTS];
    const uint16_t* exit_keys;
};

struct Menu {
    MenuColours* colours;
    BorderRecord* border;  // null: no border
    ShadowRecord* shadow;  // null: no shadow
    MenuKeys* keys;
    int16_t title_fg, title_bg;
    int16_t title_col;  // -1 centres
    const char* title;  // null: none
    int16_t fill;
    const char* const* items;  // ended by a null pointer
    int16_t last_item;         // written by menu_open: items - 1
    int16_t visible;           // written by menu_open: item rows in the window
    const int16_t* hotkeys;    // per item: index of its hot-key character or -1; null: none
};

using MenuHook = void (*)(Window* window, int key);
extern MenuHook menu_hook1, menu_hook2;
// The BIOS word of the last key menu_run read, and whether it returned it raw.
extern uint16_t menu_last_key;
extern int16_t menu_raw_key;

// Builds the menu's window (not shown) and, when `view` is given, a virtual
// screen holding the items. Width or height 0 fits the items. 0, or the
// negative result of win_create or vscr_create.
int menu_open(Window** window, Menu* menu, VirtualScreen** view, int width, int height);
// Runs the bar until an item is chosen (its index over the whole list), an
// exit key is pressed (-1), or, in a menu without hot keys, a key matches no
// slot (that key's BIOS word).
int menu_run(Window* window);
// The bar to interior row `index`; the new bar row, or -1 without a menu.
int menu_select(Window* window, int index);
