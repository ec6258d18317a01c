/*
 * Runs COMMAND.COM as a child shell after a note on how to return; a nonzero result beeps and
 * waits for a key.
 */
#include "app/common/prompts.h"
#include "app/diskbrowser/shell.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"

void run_command_interpreter() {
    dos_console_write("\nType 'EXIT' to return to Kestle\n");
    if (dos_system("command") != 0) {
        beep();
        show_status_message("Unable to execute Command.com... Press any key");
        get_key();
    }
}
