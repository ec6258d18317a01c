// Rebuilding the catalogue's index file, and its data file through a copy.
#include <cstdio>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/maintenance/maintenance.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

void show_progress_windows() {
    win_show(progress_window, 40 - progress_window->width / 2, 6, 1);
    win_show(interrupt_window, 40 - interrupt_window->width / 2, 14, 1);
}

void hide_progress_windows() {
    win_hide(progress_window);
    win_hide(interrupt_window);
}

// The end of a rebuild: the outcome on row 3, then a key.
void finish(const char* outcome, int fg) {
    clear_progress_window();
    win_put_text(progress_window, -1, 3, fg, clr_white, outcome);
    win_put_text(progress_window, -1, 5, clr_black, clr_white, "    -Press any key-    ");
    get_key();
}

}  // namespace

void clear_progress_window() {
    std::string blanks(static_cast<size_t>(progress_window->width - 3), ' ');
    for (int row = 1; row < progress_window->height - 2; ++row)
        win_put_text(progress_window, 2, row, clr_black, clr_white, blanks.c_str());
    win_put_text(progress_window, 1, 4, clr_black, clr_white,
                 cp437("├──────────────────────────────────────┤"));
}

int rebuild_indexes() {
    if (ensure_catalog_exists() != 0) {
        offer_create_catalog();
        return -1;
    }
    Database* db = db_open(catalog_name);
    if (!db) {
        report_engine_error();
        return -1;
    }
    if (db_create_index_file(db, 512, 1) != 1) {
        report_engine_error();
        db_close(db);
        return -1;
    }
    if (create_catalog_indexes(db) != 0) {
        beep();
        report_engine_error();
        db_close(db);
        return -1;
    }
    db_close(db);
    return 0;
}

void create_new_index_file() {
    if (ensure_catalog_exists() != 0) return;
    clear_progress_window();
    show_progress_windows();
    win_put_text(progress_window, -1, 2, clr_blue, clr_white, "   -Building new Indexes-    ");
    if (rebuild_indexes() == 0)
        finish("    ALL DONE!    ", clr_red);
    else
        finish("    ABORTING!    ", clr_blue);
    clear_progress_window();
    hide_progress_windows();
}

int rebuild_data_file() {
    std::string temporary_name = std::string(data_path) + "\\kestle1";
    char* temporary = temporary_name.data();
    if (ensure_catalog_exists() != 0) {
        offer_create_catalog();
        return -1;
    }
    if (db_copy(catalog_name, temporary, nullptr, 0) != 1) {
        report_engine_error();
        db_destroy(temporary);
        return 0;
    }
    if (db_destroy(catalog_name) == 1 && db_rename(temporary, catalog_name) == 1) return 1;
    report_engine_error();
    return -1;
}

int rebuild_data_file_action() {
    if (ensure_catalog_exists() != 0) return -1;
    clear_progress_window();
    win_show(progress_window, 40 - progress_window->width / 2, 6, 1);
    win_show(rebuild_window, 5, 3, 1);
    beep();
    beep();
    for (;;) {
        uint8_t key = dos_console_input();
        if (key == 'N' || key == 'n') {
            win_hide(rebuild_window);
            win_hide(progress_window);
            return -1;
        }
        if (key == 'Y' || key == 'y') break;
    }
    win_hide(rebuild_window);
    win_show(interrupt_window, 40 - interrupt_window->width / 2, 14, 1);
    beep();
    win_put_text(progress_window, -1, 2, clr_blue, clr_white, "Attempting to build new file-");
    if (rebuild_data_file() == 1) {
        win_put_text(progress_window, -1, 2, clr_blue, clr_white, "   New Data file constructed!   ");
        win_put_text(progress_window, -1, 3, clr_red, clr_white, "   Attempting to re-build Index-   ");
        if (rebuild_indexes() == 0) {
            finish("ALL DONE!", clr_blue);
            clear_progress_window();
            hide_progress_windows();
            return 0;
        }
    }
    finish("ABORTING!", clr_blue);
    hide_progress_windows();
    return -1;
}
