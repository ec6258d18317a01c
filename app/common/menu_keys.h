// The key table every menu of the program runs with (menu_run, screen/menu.h),
// slot by slot: Home, End, Up, Down, Enter, then the Esc character in the
// slot of paging back, PgUp in that of paging forward, PgDn in that of the
// first hook, 0 in that of the second; no exit list.
//
// The Esc slot holds the Esc character alone (BIOS_KEY_ESC_CHARACTER), which
// no key gives: the keyboard's Esc (BIOS_KEY_ESC) matches no slot, so a menu
// with hot keys passes over it and a menu without returns it raw.
#pragma once

#include "screen/menu.h"

extern MenuKeys standard_menu_keys;
