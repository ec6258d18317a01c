/*
 * Shared screen helpers: the beep, the status box on rows 22 to 24, field redraws on the screen or
 * in catalog_window, and the step from one form field to the next.
 */
#include "app/common/prompts.h"

#include <cstring>
#include <string>

#include "app/common/screens.h"
#include "app/common/text.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"

void beep() {
    dos_console_output(7);
}

void show_status_message(const char* message) {
    // Built once, 2 + 76 + 2 = 80 cells wide, one full screen row, for both the top and the bottom
    // edge of the box.
    static const std::string line = [] {
        std::string text = cp437("░╞");
        for (int i = 0; i < 76; ++i) text += cp437("═");
        return text + cp437("╡░");
    }();
    static const std::string blanks(80, ' ');
    screen_put_text(0, 22, clr_blue, clr_white, line.c_str());
    screen_put_text(0, 23, clr_blue, clr_white, blanks.c_str());
    screen_put_text(0, 24, clr_blue, clr_white, line.c_str());
    // A null or empty message leaves row 23 blank; " " writes one more blank over the blanks.
    if (message && *message) {
        std::string shown(message, strnlen(message, 79));
        screen_put_text(1, 23, clr_black, clr_white, shown.c_str());
    }
}

void draw_prompt(int row, int col, const char* filler, const char* value) {
    screen_put_text(col - 1, row - 1, clr_blue, clr_white, filler);
    screen_put_text(col, row - 1, clr_blue, clr_white, value);
}

void draw_window_prompt(int col, int row, const char* filler, const char* value) {
    win_put_text(catalog_window, col - 1, row, clr_blue, clr_white, filler);
    win_put_text(catalog_window, col, row, clr_blue, clr_white, value);
}

// Tab, Enter and Down wrap from field 5 to 0, and Up wraps from 0 to 5. Ctrl-P, Ctrl-W, Esc, 90
// and F1 come back as their own codes, none of which is a field number from 0 to 5. Ctrl-D gives 4
// whatever the index.
int next_field(int index, int key) {
    switch (key) {
        case 4:  // Ctrl-D
            return 4;
        case 9:    // Tab
        case 13:   // Enter
        case -80:  // Down
            return index > 4 ? 0 : index + 1;
        case -72:  // Up
            return index <= 0 ? 5 : index - 1;
        case 16:   // Ctrl-P
        case 23:   // Ctrl-W
        case 27:   // Esc
        case 90:   // Esc as edit_line reports it
        case -59:  // F1
            return key;
        default:
            return index;
    }
}
