// Start-up, the main loop and the orderly shut-down of the catalogue manager.
//
// Start-up runs in this order, each step finished before the next: the
// Ctrl-C trap; the display; the critical-error trap; bright backgrounds and
// a cleared screen; the start-up drive and directory remembered; the
// engine's progress hook; the cursor hidden and direct video output; the
// title screen; all windows and menus; the start-up drive and the number of
// drives; kestl.ini; the engine's buffer pool; the main screen and the clock.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/frame/kestle.h"
#include "app/frame/menus.h"
#include "app/maintenance/maintenance.h"
#include "engine/db.h"
#include "platform/bios/shutdown.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr int ENGINE_BUFFERS = 22;
constexpr int ENGINE_BLOCK_SIZE = 512;

// The drive (1 = A:) and directory current at start-up, put back at the end.
int start_drive = 0;
char start_directory[131] = "";

bool check_display_mode() {
    if (display_init() != -1) return true;
    dos_console_write("Error in setting video mode .. Aborting");
    return false;
}

void record_start_directory() {
    start_drive = dos_get_drive() + 1;
    char directory[64];
    if (dos_get_directory(0, directory) != 0) directory[0] = '\0';
    std::snprintf(start_directory, sizeof start_directory, "%c:\\%s", 'A' + start_drive - 1, directory);
}

void restore_start_directory() {
    dos_set_drive(start_drive - 1);
    start_directory[0] = static_cast<char>('A' + start_drive - 1);
    dos_set_directory(start_directory);
}

void read_startup_drive() {
    int drive = dos_get_drive();
    startup_drive = static_cast<int16_t>(drive + 1);
    logical_drives = static_cast<int16_t>(dos_set_drive(drive));
}

void shut_down() {
    win_hide(main_menu);
    win_hide(background_window);
    win_hide(bottom_box);
    remove_clock();
    display_restore();
    display_set_blink(0);
    db_shutdown();
    restore_start_directory();
    dos_console_write("\nPlease remember to backup your data files ...\n");
    cursor_show(1);
}

// The end asked for from outside (a signal, the terminal gone, Abort at the
// critical-error prompt), at a safe point of the program: whatever is open
// is closed, every change written, before the program ends with `status`.
void end_on_request(int status) {
    remove_clock();
    display_restore();
    display_set_blink(0);
    db_shutdown();
    restore_start_directory();
    dos_console_write(status == 2 ? "Abnormal termination ..."
                                  : "\nPlease remember to backup your data files ...\n");
    cursor_show(1);
    std::exit(status);
}

}  // namespace

void ctrl_c_trap(int) {
    std::signal(SIGINT, ctrl_c_trap);
    dos_console_output(7);
}

void install_ctrl_c_trap() {
    if (std::signal(SIGINT, ctrl_c_trap) != SIG_ERR) return;
    dos_console_write("Cannot capture Ctrl-C interrupt... CONTINUE anyway? <Y/N>");
    for (;;) {
        int key = get_key();
        if (key == 'Y' || key == 'y') return;
        if (key == 'N' || key == 'n') {
            dos_console_write("\nAborting as requested ...");
            std::exit(0);
        }
        beep();
    }
}

int kestle_main() {
    install_ctrl_c_trap();
    if (!check_display_mode()) return 0;
    install_critical_error_trap();
    pc_set_shutdown_routine(end_on_request);
    pc_set_idle_routine(save_catalog_changes);
    display_set_blink(0);
    screen_clear(14, 0);
    record_start_directory();
    db_set_progress(show_progress);
    cursor_show(0);
    use_bios_output = 0;
    show_splash();
    screen_clear(14, 0);

    screen_capture(80, 25);
    create_windows();
    open_menus();
    paint_static_screens();
    read_startup_drive();
    read_configuration();
    if (db_init(ENGINE_BUFFERS, ENGINE_BLOCK_SIZE) != 1) {
        end_program(
            "\nNot enough memory for BUFFER POOL ... Decrease 'Buffers=?\?' in"
            "\nCONFIG.SYS file and/or remove Memory resident programs\n",
            0);
    }
    win_show(background_window, 0, 1, 1);
    win_show(bottom_box, 0, 22, 1);
    show_main_menu();
    display_set_blink(0);
    show_clock();

    // A catalogue on a fixed disk is taken at once (a floppy one at its first
    // use, so that no drive is asked for at start-up): another program
    // using it keeps it, and this one ends. What an interrupted utility
    // left there is dealt with.
    if (std::toupper(static_cast<unsigned char>(data_path[0])) >= 'C') {
        if (hold_catalog_lock() != 0) {
            shut_down();
            return 1;
        }
        finish_interrupted_maintenance();
    }
    main_menu_loop();
    shut_down();
    return 0;
}
