// Reporting failures: the engine's error in a window, the DOS critical-error
// prompt in the status box, and the end of the program when memory runs out.
#pragma once

// The message for the engine's current error code in the "┤ ERROR ERROR ├"
// window; returns after a key. db_error is not changed.
void report_engine_error();
// Waits for a key, then hides and destroys the error window.
void error_window_close();
// The message report_engine_error shows for a code.
const char* engine_error_message(int code);

// Registers critical_error_trap with DOS (once, at start-up).
void install_critical_error_trap();
// DOS calls it on a disk or printer failure: 0 ignore, 1 retry, 2 abort.
// Uses only BIOS keyboard input and direct screen output.
int critical_error_trap(unsigned device_info, int error_code);

// "\n\nNot enough memory\n" and the end of the program, status -1.
[[noreturn]] void fatal_out_of_memory();
// Ends the program from a fatal path (after display_init): the clock goes,
// the display is put back as it was found, `message` goes to the console and
// the program exits with `status`.
[[noreturn]] void end_program(const char* message, int status);
