// The screen kit on a real terminal: a backdrop, a status line with the
// running clock, a bar menu with hot keys, a note window with a drop shadow
// that the menu shows and hides over itself, and a message box.
//
// Screen (80 x 25):
//   row 0           status line: title at column 2, the clock at columns 36-43
//                   between the frame characters at 34 and 45
//   rows 6-12       the menu at column 4 (items Show Note, Hide Note, Count, Quit)
//   rows 8-16       the note at column 16, when shown, in front of the menu's right edge
//   rows 21-23      message box: "Chosen N times" after Count
// Esc or Quit ends it; the program then prints "Kit demo ended." on the
// console.
#include <string>

#include "platform/bios/cp437.h"
#include "platform/dos/dos.h"
#include "platform/terminal/terminal.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/tick.h"
#include "screen/window.h"

namespace {

std::string cp437(const char* utf8) {
    return cp437_from_utf8(utf8);
}

}  // namespace

int main() {
    terminal_start();
    if (display_init() == -1) {
        dos_console_write("Error in setting video mode .. Aborting\n");
        return 0;
    }
    display_set_blink(0);
    cursor_show(0);
    use_bios_output = 0;

    std::string shade(static_cast<size_t>(video.columns), static_cast<char>(0xB0));
    for (int r = 0; r < video.rows; ++r) screen_put_text(0, r, clr_light_grey, clr_blue, shade.c_str());
    screen_capture(video.columns, video.rows);

    static ColourRecord status_colours{clr_white, clr_blue};
    Window* status = nullptr;
    win_create(&status, video.columns, 1);
    win_fill(status, &status_colours, -1, -1, ' ');
    win_put_text(status, 2, 0, clr_yellow, clr_blue, "Kestle screen kit demo");
    win_put_text(status, 34, 0, clr_white, clr_blue, cp437("╡").c_str());
    win_put_text(status, 45, 0, clr_white, clr_blue, cp437("╞").c_str());
    win_show(status, 0, 0, 1);
    tick_hook_add(status, &clock_record, 36, 0, clr_white, clr_blue, clock_tick);

    static ColourRecord box_colours{clr_black, clr_light_grey};
    static BorderRecord box_border{clr_black, clr_light_grey, 's', 's'};
    Window* box = nullptr;
    win_create(&box, 60, 3);
    win_border(box, &box_border, -1, -1, -1, -1);
    win_fill(box, &box_colours, -1, -1, ' ');
    win_put_text(box, 2, 1, -1, -1, "Up, Down and Enter, or a hot key; Esc quits");
    win_show(box, -1, 21, 1);

    static ColourRecord note_colours{clr_white, clr_cyan};
    static BorderRecord note_border{clr_yellow, clr_cyan, 'd', 'd'};
    static ShadowRecord note_shadow{4, 0x08, 219};
    static const std::string note_title = cp437("┤ Note ├");
    Window* note = nullptr;
    win_create(&note, 34, 9);
    win_shadow(note, &note_shadow, -1, -1, 219);
    win_border(note, &note_border, -1, -1, -1, -1);
    win_fill(note, &note_colours, -1, -1, ' ');
    win_put_text(note, -1, 0, clr_yellow, clr_cyan, note_title.c_str());
    win_put_text(note, 2, 2, -1, -1, "Windows stack on levels and");
    win_put_text(note, 2, 3, -1, -1, "hide without saving what");
    win_put_text(note, 2, 4, -1, -1, "they cover.");

    static const uint16_t exits[] = {BIOS_KEY_ESC, 0};
    static MenuKeys keys{{BIOS_KEY_HOME, BIOS_KEY_END, BIOS_KEY_UP, BIOS_KEY_DOWN, BIOS_KEY_ENTER,
                          BIOS_KEY_ESC_CHARACTER, BIOS_KEY_PGUP, BIOS_KEY_PGDN, 0},
                         exits};
    static MenuColours colours{{0, 15}, 4, 10, 0};
    static BorderRecord border{0, 15, 's', 's'};
    static ShadowRecord shadow{3, 0, 219};
    static const std::string title = cp437("┤ Menu ├");
    static const char* items[] = {"    Show Note  ", "    Hide Note  ", "    Count      ", "    Quit       ",
                                  nullptr};
    static const int16_t hotkeys[] = {4, 4, 4, 4};
    static Menu menu{&colours, &border, &shadow, &keys, 0, 15, -1, title.c_str(), 32, items, 0, 0, hotkeys};
    Window* menu_window = nullptr;
    menu_open(&menu_window, &menu, nullptr, 0, 0);
    win_show(menu_window, 4, 6, 1);

    int count = 0;
    for (bool running = true; running;) {
        switch (menu_run(menu_window)) {
            case 0:
                win_show(note, 16, 8, 1);
                break;
            case 1:
                win_hide(note);
                break;
            case 2:
                win_printf(box, 2, 1, -1, -1, "Chosen %d times%-30s", ++count, "");
                break;
            default:
                running = false;
                break;
        }
    }

    win_hide(menu_window);
    win_hide(note);
    win_hide(box);
    win_hide(status);
    tick_hook_remove(clock_record);
    clock_record = nullptr;
    display_restore();
    dos_console_write("\nKit demo ended.\n");
    return 0;
}
