// The terminal backend: the emulated PC on the user's terminal. Its screen
// is drawn from video memory with curses (display.h), the terminal's key
// sequences become PC keystrokes (key_input.h), and the terminal is given
// back exactly as it was found however the program ends (tty.h).
//
// A program's main() is
//     terminal_start();
//     return program_main();
//
// terminal_start():
//   - powers the machine on (machine_reset with the environment's
//     configuration) and tells the BIOS the terminal's size
//     (video_set_display_size); a terminal smaller than 80 x 25, an output
//     that is not a terminal or an unknown TERM leave no usable text mode, and
//     the program's own check then aborts; terminal_stop() says what is wrong
//     ("Kestle needs a terminal of at least 80 x 25; this one is 70 x 20.");
//   - sets the keys mode, starts the timer tick, the display thread and the
//     input thread, and installs the Backend hooks;
//   - arranges terminal_stop() at exit(), the emergency give-back on fatal
//     signals, and a request to end the program (platform/bios/shutdown.h)
//     on SIGHUP, SIGTERM and SIGQUIT and when the terminal goes away.
// The screen is taken at the first video change; until then console output
// goes to the normal screen as plain UTF-8 text. A child program (Backend
// suspend/resume) gets the normal screen and the original terminal mode,
// with the emulated screen's text up to the cursor printed on it first.
//
// Returns 0, or -1 when the backend could not start (no threads or pipes):
// the program then runs with console output on standard output only.
#pragma once

int terminal_start();
// The same for a program that only writes to the console and reads keys and
// never sets a video mode (the installer): the terminal's size is told to the
// BIOS as before, but a terminal too small for the screen, or an output that
// is not a terminal, is not reported when the terminal is given back.
int terminal_start_console();
// Gives the terminal back as it was found (safe to call more than once).
void terminal_stop();
