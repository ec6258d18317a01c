// The display adapter model behind INT 10h, the video ports and video memory.
//
// The adapter (MDA, Hercules, CGA, EGA or VGA; see MachineConfig) answers the
// INT 10h functions the system calls (00h set mode, 01h cursor shape, 02h/03h
// cursor position, 05h display page, 06h/07h scroll/clear, 08h/09h/0Ah read
// and write cells, 0Eh teletype, 0Fh get mode, 1000h-1003h and (VGA)
// 1007h-1009h palette and blink, 1130h font information, 12h alternate
// select (10h EGA information, 34h cursor emulation, 36h screen off/on), 1Ah
// display combination) as that adapter's BIOS would: an MDA or CGA ignores
// what only later adapters know (the table is in video.cpp). Writes to the
// mode-control port (3B8h/3D8h) set blink and video enable on MDA, Hercules
// and CGA; the CRTC ports (3B4h/3B5h, 3D4h/3D5h) exist only on the adapters
// fitted; the status ports (3BAh/3DAh) toggle their retrace bits (bit 7 of
// 3BAh only on a Hercules).
#pragma once

#include <cstdint>
#include <vector>

// What the display shows now, for a backend to draw.
struct VideoView {
    int mode;                 // BIOS video mode
    int columns, rows;        // text geometry; 0 when the mode is not a text mode
    bool colour;              // false on a monochrome display
    bool blink;               // attribute bit 7 blinks (else: bright background)
    bool enabled;             // display on (false: show nothing at all)
    // The colour shown for each of the 16 attribute colours, as a colour
    // number 0-15 (bit 0 blue, 1 green, 2 red, 3 bright): the EGA/VGA palette
    // registers mapped to the nearest of those colours. The identity on MDA,
    // Hercules and CGA; on a monochrome display the attribute colour itself,
    // or 0 when its register is 0. An all-zero palette blanks the screen.
    uint8_t palette[16];
    int cursor_col, cursor_row;    // on the displayed page
    int cursor_start, cursor_end;  // scan lines within char_height
    bool cursor_visible;           // false when hidden or off the page
    int char_height;          // scan lines per character row
    std::vector<uint16_t> cells;   // columns x rows of the displayed page: character (low byte), attribute (high byte)
};

// Any thread; consistent with itself except that cells written while it
// copies may show old or new.
void video_view(VideoView* view);

// The text-mode geometry the display can show (the terminal's size); a mode
// whose geometry does not fit makes INT 10h 0Fh report mode FFh, which the
// system treats as unusable. 0, 0 (the default) fits everything. Kept across
// machine_reset.
void video_set_display_size(int columns, int rows);

// BIOS teletype output of one character on the active page (INT 10h 0Eh),
// used for DOS console output while the screen is shown: 7 (bell) writes
// nothing, 8 moves back a column, 10 down a row, 13 to column 0; other
// characters keep the cell's attribute and advance, wrapping at the end of a
// row; past the last row the page scrolls up and the new row takes the
// attribute of the cell under the cursor.
void video_teletype(uint8_t character);
