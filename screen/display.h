// The display: which adapters are fitted and which is active, the current
// text mode and geometry, the video memory segment, the colour scheme the
// application paints with, the three ways a cell reaches the screen, the
// hardware cursor, blink and blanking, and putting the display back as it was
// found.
//
// A cell is one 16-bit word: the code-page-437 character in the low byte and
// the attribute fg + 16 x bg in the high byte (bit 7 blinks, or selects a
// bright background once blinking is switched off).
//
// Invariants, from display_init to display_restore:
//  (1) `video.segment` and `video.mono` follow the current mode: B800h for
//      modes 0-6, B000h (mono) for 7-10, A000h for 11-19; a mode outside 0-19
//      changes neither and is reported as -1.
//  (2) The drawing base is video.segment:0; the display-page pointer is
//      video.segment:(display page x page size). Windows and screen_put_text
//      draw from the former, screen_clear clears from the latter.
//  (3) The status port is 3BAh on a monochrome display, else 3DAh; the CRTC
//      index port is 6 below it.
//  (4) `cursor_shape` is the shape last set (start x 256 + end), 0 while the
//      cursor is hidden by cursor_show (0); `saved_cursor_shape` is the shape
//      cursor_show (0) took away, 0 when none.
//
// All coordinates are 0-based; a column of -1 centres.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/bios/pc.h"

struct VideoState {
    // Adapter configuration, found by display_detect.
    int16_t vga_bios;    // VGA-class BIOS present (INT 10h 1Ah answered)
    int16_t vga_active;  // VGA or MCGA active
    int16_t vga_present;
    int16_t mcga_present;
    int16_t ega_present;
    int16_t ega_active;
    int16_t ega_colour;        // EGA in colour mode
    int16_t ega_enhanced_350;  // EGA on an enhanced colour display in 350-line mode
    int16_t cga_present;
    int16_t cga_active;
    int16_t mda_present;
    int16_t mda_active;
    int16_t herc_present;
    int16_t herc_active;
    int16_t herc_plus;  // ID bits of the plus variant
    int16_t pga_present;
    int16_t pga_active;
    int16_t display_present;
    int16_t ega_or_vga_active;  // picks the BIOS blink call
    int16_t ega_memory_kb;      // 64, 128, 192 or 256

    int16_t mono;
    int16_t mode;  // current BIOS video mode
    int16_t columns;
    int16_t rows;
    uint16_t page_size;   // bytes
    int16_t char_height;  // scan lines
    uint16_t segment;     // B800h, B000h or A000h
    FarPointer drawing_base;
    int16_t display_page;
    FarPointer page_start;  // start of the display page
    int16_t work_page;      // page of BIOS writes and cursor moves (0)
    uint16_t status_port;
    uint16_t crtc_port;
    uint16_t cursor_shape;
    uint16_t saved_cursor_shape;
    int16_t blink;  // 1: attribute bit 7 blinks
    int16_t video_enabled;

    // Start-up state, read from the BIOS data area by display_init.
    uint16_t startup_equipment;
    int16_t startup_mode;
    uint16_t startup_page_size;
    int16_t startup_columns;
    int16_t startup_rows;
    uint8_t startup_cursor_col, startup_cursor_row;
    uint8_t startup_cursor_start, startup_cursor_end;

    // EGA palettes: the 16 palette registers of each of the 23 mode entries of
    // the BIOS video parameter table, an all-zero palette and a save area for
    // the entry that screen_off blanks.
    uint8_t ega_palettes[23][16];
    uint8_t zero_palette[16];
    uint8_t palette_save[16];
};

extern VideoState video;

// Output switches, both 0 at start: every cell through INT 10h, or every cell
// stored in video memory after waiting for the CGA retrace. Neither set: cells
// go straight into video memory.
extern int16_t use_bios_output;
extern int16_t use_retrace_output;

// The colour scheme (set by colour_scheme_init from `video.mono`).
extern uint8_t clr_black, clr_blue, clr_green, clr_cyan, clr_red, clr_magenta, clr_brown, clr_light_grey,
    clr_dark_grey, clr_light_blue, clr_light_green, clr_light_cyan, clr_light_red, clr_light_magenta,
    clr_yellow, clr_white, clr_blink, clr_bright;

// Reads the whole display state: adapters, start-up state, mode, geometry,
// drawing base, colour scheme. The mode, or -1 when it is outside 0-19.
int32_t display_init();
// Finds the fitted and active adapters (first step of display_init).
void display_detect();
// Page 0, the start-up mode again (which clears the screen), the start-up
// cursor lines.
void display_restore();
// -1 reads the current mode (and geometry, segment, `mono`) and returns it, or
// -1 when it is outside 0-19. Any other value sets that mode, reads it back,
// sets the status and CRTC ports, and returns it.
int display_set_mode(int mode);
inline int display_get_mode() {
    return display_set_mode(-1);
}
void display_set_page(int page);
void colour_scheme_init();

// Fills the display page with blanks in fg + 16 x bg.
void screen_clear(int fg, int bg);
// A NUL-terminated CP437 string at a screen position, outside any window; the
// cells simply follow each other in video memory.
void screen_put_text(int col, int row, int fg, int bg, const char* text);
// Formats into a 266-byte buffer (an overlong result is cut) and writes it.
void screen_printf(int col, int row, int fg, int bg, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

void cursor_goto(int col, int row);
// 0 hides the cursor and keeps its shape (-1 when it is already hidden);
// non-zero brings back the kept shape, or the start-up shape.
int cursor_show(int on);
void cursor_set_shape(int start, int end, int emulation_off);
// 1: attribute bit 7 blinks; 0: it selects a bright background.
void display_set_blink(int on);
// Blank and unblank the display; -1 when it already is off or on.
int screen_off();
int screen_on();

// The cell primitives the windows and virtual screens draw through. A screen
// position is column and row from the drawing base.
void cell_put_direct(int col, int row, uint16_t cell);
void cell_put_retrace(int col, int row, uint16_t cell);
void cell_put_bios(int col, int row, uint16_t cell);
void cells_put_direct(int col, int row, const uint16_t* cells, int count);
int cells_put_retrace(int col, int row, const uint16_t* cells, int count);  // -1 for count < 0
void cells_put_bios(int col, int row, const uint16_t* cells, int count);
// By the selected output switch.
void screen_put_cell(int col, int row, uint16_t cell);
void screen_put_cells(int col, int row, const uint16_t* cells, int count);

// The kit's state that the timer tick reads (the display state, windows, the
// ownership map) changes only under this lock; the clock only tries it.
std::recursive_mutex& kit_mutex();
using KitLock = std::lock_guard<std::recursive_mutex>;
