/*
 * The MenuKeys table that every menu shares: eight keys, then a 0, and a null exit list.
 */
#include "app/common/menu_keys.h"

#include "screen/keys.h"

MenuKeys standard_menu_keys{{BIOS_KEY_HOME, BIOS_KEY_END, BIOS_KEY_UP, BIOS_KEY_DOWN, BIOS_KEY_ENTER,
                             BIOS_KEY_ESC_CHARACTER, BIOS_KEY_PGUP, BIOS_KEY_PGDN, 0},
                            nullptr};
