// How the terminal shows what the emulated display shows: the colours and
// attributes of a cell, the cursor, and the text left on the user's screen
// when the terminal is given back. Pure functions of a VideoView.
//
// Colours. An attribute colour (0-15) goes through the view's palette to the
// PC colour shown (0-15), then:
//   1. 256-colour terminals get the xterm colour of exactly that RGB value
//      (cube levels 00/5F/AF/FF for 00/55/AA/FF, the grey ramp for greys),
//      whatever the user's theme makes of colours 0-15;
//   2. 16-colour terminals get it as ANSI 0-15;
//   3. 8-colour terminals get ANSI 0-7 with the bright foregrounds as bold
//      and the bright backgrounds as their dark halves;
//   4. terminals without colour show light backgrounds in reverse video and
//      bright foregrounds in bold.
// Attribute bit 7 blinks (A_BLINK) while the view's blink is on, else it
// selects the bright backgrounds 8-15. A monochrome view shows the MDA
// attributes: 00h/08h/80h/88h invisible, x1h underlined, 70h reverse, bit 3
// bright; attribute colours whose palette entries are both 0 are invisible.
// A display switched off (or an all-zero palette) shows blanks on black.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bios/video.h"

// The terminal's colour capability: its number of colours (curses COLORS).
enum : int { TERMINAL_NO_COLOUR = 0, TERMINAL_8_COLOURS = 8, TERMINAL_16_COLOURS = 16, TERMINAL_256_COLOURS = 256 };

struct CellStyle {
    short fg, bg;  // terminal colour numbers (-1 on a terminal without colour)
    bool bold, blink, underline, reverse;
    bool blank;    // show a blank whatever the character (invisible or switched-off cells)
};

// The style of a cell with this attribute on a terminal with `colours`
// colours (any number; 256 and more count as 256).
CellStyle cell_style(uint8_t attribute, const VideoView& view, int colours);

// The xterm 256-colour number of a PC colour (0-15).
int pc_to_xterm256(int pc_colour);
// The ANSI colour (curses COLOR_*) of a PC colour 0-7: red and blue swap.
int pc_to_ansi(int pc_colour);

// The cursor as curs_set takes it: 0 hidden (or off the shown cells), 1 the
// normal underline cursor, 2 the very visible block (a cursor of half the
// character height or more).
int cursor_visibility(const VideoView& view);

// DOS console output shown as plain text on the host's standard output:
// CP437 as UTF-8, with the bell, backspace, tab, line feed and carriage
// return passed on as they are and the other control codes as their glyphs.
std::string host_console_text(const char* text, size_t length);

// What the emulated screen says, as DOS would leave it on the user's screen:
// the text rows from row 0 to the cursor row, trailing blanks trimmed, each
// ended by a newline except the last, which stops at the cursor column
// (UTF-8). Empty when the view is not a text mode.
std::string text_up_to_cursor(const VideoView& view);
