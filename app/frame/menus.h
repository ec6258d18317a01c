// The main menu and its five sub-menus: the menu records, their windows made
// once at start-up, and the loops that run them.
//
// No file of this name: the header gathers app/frame/main_menu.cpp (the
// menus, their windows and loops) and app/frame/dos_shell.cpp (the main
// menu's DOS shell).
#pragma once

#include "screen/menu.h"

extern Window* main_menu;
extern Window* thumb_menu;
extern Window* reports_menu;
extern Window* labels_menu;
extern Window* utilities_menu;
extern Window* printer_menu;

// Builds the six menu windows (not shown); fatal_out_of_memory on failure.
void open_menus();
// Shows the main menu in its place: centred on column 40, row 4, level 1.
void show_main_menu();
// Runs the main menu until "    QUIT To DOS " is chosen.
void main_menu_loop();
// The main menu's "    Dos Shell ": the main screens are taken away, the
// shell runs on a cleared screen, and the main screens are rebuilt.
void command_shell();
