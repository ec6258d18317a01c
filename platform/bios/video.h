// The display adapter model behind INT 10h, the video ports and video memory.
//
// The adapter (MDA, Hercules, CGA, EGA or VGA; see MachineConfig) answers the
// INT 10h functions the system calls (00h set mode, 01h cursor shape, 02h/03h
// cursor position, 05h display page, 06h scroll/clear, 08h/09h read and write
// a cell, 0Eh teletype, 0Fh get mode, 1002h/1003h palette and blink, 1130h
// font information, 12h alternate select, 1Ah display combination) as that
// adapter's BIOS would: an MDA or CGA ignores what only later adapters know.
// Writes to the mode-control port (3B8h/3D8h) set blink and video enable on
// MDA, Hercules and CGA; the CRTC ports (3B4h/3B5h, 3D4h/3D5h) exist only on
// the adapters fitted; the status ports (3BAh/3DAh) toggle their retrace bits.
#pragma once

#include <cstdint>
#include <vector>

// What the display shows now, for a backend to draw.
struct VideoView {
    int mode;                 // BIOS video mode
    int columns, rows;        // text geometry; 0 when the mode is not a text mode
    bool colour;              // false on a monochrome display
    bool blink;               // attribute bit 7 blinks (else: bright background)
    bool enabled;             // display on (screen_off blanks it)
    uint8_t palette[16];      // colour shown for each attribute colour (EGA/VGA palette registers)
    int cursor_col, cursor_row;
    int cursor_start, cursor_end;  // scan lines; cursor_visible false when hidden
    bool cursor_visible;
    int char_height;          // scan lines per character row
    std::vector<uint16_t> cells;   // columns x rows: character (low byte), attribute (high byte)
};

void video_view(VideoView* view);

// The text-mode geometry the display can show (the terminal's size); a mode
// whose geometry does not fit makes INT 10h 0Fh report mode FFh, which the
// system treats as unusable.
void video_set_display_size(int columns, int rows);

// BIOS teletype output of one character on the active page (INT 10h 0Eh),
// used for DOS console output while the screen is shown.
void video_teletype(uint8_t character);
