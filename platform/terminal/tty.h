// The user's terminal device: the mode it was found in, the mode keys are
// read in, and the way back when the process dies of a signal.
//
// Invariants:
//   1. The mode found at tty_save() is the one every way out puts back:
//      tty_restore(), and the fatal-signal handler (SIGSEGV, SIGBUS, SIGFPE,
//      SIGILL, SIGABRT, and SIGINT while no one else traps it), which also
//      writes the leave sequence and then re-raises the signal with its
//      default action. SIGHUP, SIGTERM and SIGQUIT ask the program to end
//      (platform/bios/shutdown.h); a second one comes here too.
//   2. The leave sequence is set while the full screen is taken and cleared
//      when it is given back; the handler reads it without locks.
//   3. The helper threads of the terminal block the asynchronous signals
//      (block_async_signals), so SIGINT and SIGWINCH reach the program's own
//      thread, as Ctrl-C does on a PC.
#pragma once

#include <csignal>

// Remembers the mode of the terminal on fd; false when fd is not a terminal.
bool tty_save(int fd);
// What terminfo tells of the terminal type ($TERM) of standard output: not
// known, known but unable to move the cursor to a place (a "dumb" one,
// which could show only what scrolls by), or usable.
enum class TtyType { Unknown, NoCursorAddressing, Usable };
TtyType tty_type();
// Keys mode: no echo, no line editing, no signals or flow control from keys
// (Ctrl-C, Ctrl-Z, Ctrl-\, Ctrl-S arrive as bytes), one byte at a time;
// output processing stays as found.
void tty_set_key_mode();
// Puts back the mode found by tty_save().
void tty_restore();

// The bytes that leave the full screen (attributes off, cursor shown, normal
// screen back); null or "" while the screen is not taken.
void tty_set_leave_sequence(const char* sequence);

// Gives the terminal back and ends the process with the signal's default
// action; async-signal-safe.
void tty_give_back_and_die(int signal_number);

// Installs the fatal-signal handlers and the SIGWINCH handler, which calls
// on_resize (it must be async-signal-safe). tty_remove_signal_handlers()
// puts the previous handlers back (SIGINT only if ours is still there).
void tty_install_signal_handlers(void (*on_resize)());
void tty_remove_signal_handlers();

// Blocks the asynchronous signals in the calling thread (threads started now
// inherit that), saving the old mask in *old.
void block_async_signals(sigset_t* old);
void restore_signal_mask(const sigset_t& old);
