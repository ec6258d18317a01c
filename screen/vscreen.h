// Virtual screens: cell arrays of any size, of which a window can show a
// part (its view), written at explicit positions or teletype-style at their
// own cursor.
//
// Invariants:
//  (1) vscreen_handles[n] is the virtual screen with handle n (1-254).
//  (2) A virtual screen attached to a window has `window` set and that
//      window's `view` pointing back at it; attaching elsewhere or destroying
//      either side undoes both links.
//  (3) The window's interior shows the virtual screen from column `view_col`,
//      row `view_top`; changes to cells in view reach the window's buffer (and
//      the screen, where the window owns the cell) at once.
//  (4) Teletype output only happens with `settings` set; the cursor may stand
//      one row below the last (after the last cell was written), where every
//      further character is refused.
#pragma once

#include <cstdint>

#include "screen/window.h"

// How teletype output treats characters: caller-owned, 38 words.
struct TtySettings {
    int16_t raw;          // not 0: every character is stored as it is
    int16_t tab_width;    // blanks per TAB; 0 stores the TAB itself
    int16_t line_end;     // 0: CR col 0, LF next row; 2: CR next line, LF refused;
                          // 6: LF next line, CR refused; 8: both ignored; else both refused
    int16_t erase_code;   // 5300h: backspace erases with a blank
    int16_t case_mode;    // 21 upper-case letters, 22 lower-case, else unchanged
    int16_t control[32];  // per control character: not 0 = store it, 0 = ignore it
    int16_t del;          // the same for character 127
};

enum : int16_t { TTY_CASE_UPPER = 21, TTY_CASE_LOWER = 22 };
enum : int16_t { TTY_LINES_CR_LF = 0, TTY_LINES_CR = 2, TTY_LINES_LF = 6, TTY_LINES_IGNORE = 8 };
constexpr int16_t TTY_ERASE_BLANK = 0x5300;

struct VirtualScreen {
    uint16_t* cells;  // width x height, row by row
    uint16_t width, height;
    uint16_t view_col, view_top;
    uint16_t handle;
    ColourRecord* colours;
    Window* window;
    uint16_t cursor_col, cursor_row;
    TtySettings* settings;
    void* extra;
};

extern VirtualScreen* vscreen_handles[255];

// The handle (1-254); -1 no memory for the record, -2 none for the cells, -3
// all handles taken (*vscr null then).
int vscr_create(VirtualScreen** vscr, int width, int height);
void vscr_destroy(VirtualScreen** vscr);
void vscr_fill(VirtualScreen* vscr, ColourRecord* record, int fg, int bg, int ch);
// 0, or -1 outside the virtual screen.
int vscr_put_char(VirtualScreen* vscr, int col, int row, int fg, int bg, int ch);
int vscr_put_text(VirtualScreen* vscr, int col, int row, int fg, int bg, const char* text);
int vscr_printf(VirtualScreen* vscr, int col, int row, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// Teletype output at the cursor: 0, or -1 when refused.
int vscr_write_char(VirtualScreen* vscr, int fg, int bg, int ch);
int vscr_write_text(VirtualScreen* vscr, int fg, int bg, const char* text);
int vscr_tty_printf(VirtualScreen* vscr, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void vscr_set_cursor(VirtualScreen* vscr, int col, int row);
