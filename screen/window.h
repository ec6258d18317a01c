// Windows: rectangles of cells with a private buffer, stacked on levels and
// composed onto the screen through an ownership map.
//
// Every drawing operation writes the window's own buffer; a shown window's
// changed cells are then copied to the screen. Instead of saving what a
// window covers, the kit records for every screen cell which window shows
// there; hiding a window redraws its rectangle from the buffers of the new
// owners. A full-screen backdrop on level 255 (screen_capture) lies beneath
// everything, so every cell has an owner.
//
// Invariants:
//  (1) window_handles[n] is the window with handle n (1-254); entry 0 stays
//      empty. At most 254 windows exist.
//  (2) window_levels[n] is the window on level n; a shown window has
//      `level` = its slot (1 front ... 254, 255 the backdrop); a hidden one
//      has `level` 0 and is in no slot. No slot is shared.
//  (3) deepest_level is the highest normal level ever reached by the stacking
//      since the last hide (every occupied normal level is at most it).
//  (4) owner_map[row x 132 + col] names the window that shows in that cell:
//      after every show and hide it is the front-most shown window claiming
//      the cell. A window with a shadow does not claim its two transparent
//      corner cells. Cells outside the map are never claimed.
//  (5) For a shown window, `right` = `left` + `width` - 1, `bottom` = `top` +
//      `height` - 1 and `origin` = `top` x columns x 2 + `left` x 2.
//  (6) `interior` points into `cells` at the first cell inside border and
//      shadow; `interior_width` x `interior_height` cells lie inside.
//
// Windows and the ownership map change only under the kit lock (display.h),
// which the clock takes before it touches a window.
#pragma once

#include <cstdint>

struct VirtualScreen;
struct TtySettings;
struct Menu;

// Caller-owned records that a window keeps pointers to.
struct ColourRecord {
    int16_t fg, bg;
};
struct BorderRecord {
    int16_t fg, bg, hstyle, vstyle;
};
struct ShadowRecord {
    int16_t corner, attr, ch;
};

struct Window {
    uint16_t* cells;  // width x height, row by row
    uint16_t width, height;
    int16_t left, top, right, bottom;
    uint16_t origin;
    uint16_t level;
    uint16_t handle;
    uint16_t* interior;
    uint16_t interior_width, interior_height;
    uint16_t decorations;  // +2 per border, +1 per shadow
    uint16_t cursor_col, cursor_row;
    ColourRecord* colours;
    BorderRecord* border;
    ShadowRecord* shadow;
    TtySettings* settings;
    VirtualScreen* view;
    Menu* menu;
    uint8_t page_level[8];
    void* extra;
};

constexpr int OWNER_MAP_COLUMNS = 132;
constexpr int OWNER_MAP_ROWS = 50;

extern Window* window_handles[255];
extern Window* window_levels[256];
extern int deepest_level;
extern uint8_t owner_map[OWNER_MAP_ROWS * OWNER_MAP_COLUMNS];
extern Window* screen_backdrop;  // made by the last screen_capture

// Puts the whole kit's state back as a program finds it at start: every
// window and virtual screen destroyed, the levels and the ownership map
// empty, the clock unhooked (screen/tick.h), both output switches off
// (screen/display.h), no menu hook and no key remembered (screen/menu.h,
// screen/keys.h). For a fresh start on a new machine: every test fixture
// calls it before the machine stops.
void kit_reset();

// The handle (1-254) and the window in *window; -1 no memory for the record,
// -2 none for the cells, -3 all 254 handles taken. *window is null on failure.
int win_create(Window** window, int width, int height);
void win_destroy(Window** window);

// -1 for a style or colour takes it from the record. Styles 'S'/'s' and
// 'D'/'d' pick box-drawing sets; any other hstyle is itself the character of
// corners and horizontal lines, and vstyle that of vertical lines.
// -1 when a -1 argument has no record to come from.
int win_border(Window* window, BorderRecord* record, int hstyle, int vstyle, int fg, int bg);
// A one-cell shadow along two edges (corner 1 top-left, 2 top-right, 3
// bottom-left, 4 bottom-right). `attr` is a whole attribute; ch -1 is a blank.
// -1 when there is no record to keep the corner in, or the corner is not 1-4.
int win_shadow(Window* window, ShadowRecord* record, int corner, int attr, int ch);
void win_fill(Window* window, ColourRecord* record, int fg, int bg, int ch);
void win_recolour(Window* window, int fg, int bg);
void win_put_char(Window* window, int col, int row, int fg, int bg, int ch);
void win_put_text(Window* window, int col, int row, int fg, int bg, const char* text);
void win_printf(Window* window, int col, int row, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 6, 7)));
// Scrolls the interior up (n > 0) or down; with a view it moves the view.
// The view's top row, or 0.
int win_scroll(Window* window, int n, int fg, int bg);
void win_set_cursor(Window* window, int col, int row);
// Attaches a virtual screen as the window's view, top-left at col,row.
int win_view(Window* window, VirtualScreen* view, int col, int row);

// 0, or -1 when already shown (or when no level is free to stack it on).
int win_show(Window* window, int col, int row, int level);
// 0, or -1 when not shown.
int win_hide(Window* window);
void win_refresh(Window* window);
void win_refresh_row(Window* window, int row);
// One buffer cell, written to the screen when the window is shown and owns it.
void win_refresh_cell(Window* window, int col, int row);
// The screen as it is becomes the backdrop; cols x rows, or -1 when the
// window cannot be made.
int screen_capture(int cols, int rows);

// Whether window owns the screen cell col,row.
bool win_owns(const Window* window, int col, int row);
