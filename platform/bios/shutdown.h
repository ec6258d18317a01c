// Ending the program from outside the emulated PC. A signal (SIGHUP, SIGTERM,
// SIGQUIT), the terminal going away, or the Abort answer at the
// critical-error prompt asks for the end; the program acts on it only at a
// safe point of its own, so that no work is cut off half done: whenever it
// waits for a key (the BIOS keyboard waits call pc_safe_point), and wherever
// a long pass calls pc_safe_point between records. There the registered
// shutdown routine runs and ends the program; without one the program exits
// with the status asked for.
//
// Invariants:
//   (1) pc_request_shutdown only stores atomics: it is safe in a signal
//       handler and in any thread. The first request's status is kept.
//   (2) The shutdown routine runs in the program's thread, at most once, and
//       never while the critical-error handler runs (pc_enter_critical ..
//       pc_leave_critical): that handler may be in the middle of the
//       program's own work. A request made while it waits for its answer
//       answers Abort (the keyboard gives it "A").
//   (3) Before the program waits for a key, the idle routine runs once per
//       key (the program's chance to put its work on disk), never inside
//       the critical-error handler.
//   (4) A second signal while a request is pending ends the program at once
//       through the emergency routine (the terminal given back), for a
//       program that never reaches a safe point.
#pragma once

// Asks the program to end with `status` at its next safe point.
void pc_request_shutdown(int status);
bool pc_shutdown_requested();
// Runs the shutdown routine when an end was asked for (and the program is not
// inside the critical-error handler); returns otherwise.
void pc_safe_point();
// The routine that ends the program in order; it must not return. Null: exit().
void pc_set_shutdown_routine(void (*routine)(int status));
// Runs before the program waits for a key; null for none.
void pc_set_idle_routine(void (*routine)());
// Runs the idle routine unless it already ran since the last key was taken.
void pc_keyboard_idle();
// The last key was taken: the idle routine is due again before the next wait.
void pc_key_taken();
// Marks the critical-error handler running.
void pc_enter_critical();
void pc_leave_critical();
bool pc_in_critical();
// SIGHUP, SIGTERM and SIGQUIT become requests with status 128 + the signal;
// a second one calls `emergency` (null: the signal's default action).
void pc_catch_shutdown_signals(void (*emergency)(int signal));
// Forgets requests and routines (a fresh machine, for tests).
void pc_shutdown_reset();
