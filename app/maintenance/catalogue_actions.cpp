// Creating the catalogue afresh and destroying it, behind the destroy
// warning: Ctrl-D goes ahead, Esc leaves, other keys beep.
#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/maintenance/maintenance.h"
#include "engine/db.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr int CTRL_D = 4;

// The warning until Ctrl-D (true) or Esc (false).
bool confirmed_by_ctrl_d() {
    win_show(destroy_window, 40 - destroy_window->width / 2, 5, 1);
    display_set_blink(0);
    for (;;) {
        int key = get_key();
        if (key == CTRL_D) return true;
        if (key == KEY_ESC) return false;
        beep();
    }
}

}  // namespace

void create_new_database_action() {
    if (!confirmed_by_ctrl_d()) {
        win_hide(destroy_window);
        return;
    }
    release_catalog_lock();
    if (hold_catalog_lock() == 0 && create_catalog() != 0) {
        report_engine_error();
        get_key();
    }
    win_hide(destroy_window);
}

void destroy_database_action() {
    if (!confirmed_by_ctrl_d()) {
        win_hide(destroy_window);
        return;
    }
    // Another program using the catalogue keeps it; this one lets it go.
    if (hold_catalog_lock() == 0) {
        release_catalog_lock();
        if (db_destroy(catalog_name) != 1) {
            report_engine_error();
            get_key();
        }
    }
    win_hide(destroy_window);
}
