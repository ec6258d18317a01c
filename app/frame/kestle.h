// The catalogue manager's entry: start-up in its fixed order, the main menu
// and its sub-menus, the Ctrl-C trap and the orderly shut-down.
//
// Exit statuses: 0 after a quit and after the start-up aborts (Ctrl-C not
// capturable and N, no usable video mode, no memory for the buffer pool);
// -1 for no working directory, an unwritable kestl.ini and no memory for
// the screens; 1 when another program holds the catalogue; 2 after the Abort
// answer to the critical-error prompt; 128 + the signal after SIGHUP,
// SIGTERM or SIGQUIT (129 also when the terminal went away). An end asked
// for from outside comes at the next safe point, the catalogue closed first.
//
// No file of this name: the header gathers app/frame/kestle_main.cpp
// (start-up, the Ctrl-C trap, shut-down) and app/frame/splash.cpp (the title
// screen); app/main.cpp calls kestle_main.
#pragma once

#include <cstdint>

// The whole program; its exit status.
int kestle_main();
// The title screen; returns after a key, which it swallows.
void show_splash();
// The SIGINT handler: re-arms itself and beeps.
void ctrl_c_trap(int signal_number);
void install_ctrl_c_trap();
