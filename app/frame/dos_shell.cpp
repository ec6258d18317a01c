/*
 * Hides the menu screens, runs the command interpreter on a cleared screen, then shows the
 * windows, main menu and printer line again.
 */
#include "app/common/screens.h"
#include "app/diskbrowser/shell.h"
#include "app/frame/menus.h"
#include "screen/display.h"

void command_shell() {
    win_hide(main_menu);
    win_hide(background_window);
    win_hide(bottom_box);
    screen_clear(15, 0);
    run_command_interpreter();
    display_set_blink(0);
    screen_clear(15, 0);
    win_show(background_window, 0, 1, 1);
    win_show(bottom_box, 0, 22, 1);
    show_main_menu();
    show_printer_line();
}
