// The window that covers the program's screens while a child process runs,
// the memory notice of the browser, and the DOS shell from the browser.
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/diskbrowser/file_operations.h"
#include "app/diskbrowser/shell.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

Window* child_screen = nullptr;
ColourRecord child_colours;

}  // namespace

void no_memory_notice() {
    beep();
    show_status_message("Cannot allocate more memory ... Press any key to continue");
    get_key();
}

int child_screen_open() {
    if (win_create(&child_screen, 80, 25) < 1) {
        no_memory_notice();
        return -1;
    }
    win_fill(child_screen, &child_colours, clr_white, clr_black, ' ');
    win_show(child_screen, 0, 0, 1);
    return 0;
}

void child_screen_close() {
    if (child_screen) {
        win_hide(child_screen);
        win_destroy(&child_screen);
    }
    display_set_blink(0);
    show_mode_line(record_count, "ADD");
    show_status_message("");
}

void browser_command_shell() {
    if (child_screen_open() != 0) return;
    run_command_interpreter();
    child_screen_close();
}
