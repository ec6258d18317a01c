// Rebuilding the catalogue's index file, and its data file through a copy.
#include <cstdio>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/notices.h"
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

// A rebuild that stepped over damaged records goes on only when the user
// says so: the new file would hold fewer records than the damaged one.
bool accept_skipped(int skipped) {
    if (skipped <= 0) return true;
    char line[60];
    std::snprintf(line, sizeof line, "%d damaged record(s) could not be read.", skipped);
    return ask_notice(line, "Every record that could is in the new file.",
                      "Put the new file in place? <Y/N>");
}

// The end of a rebuild: the outcome on row 3, then a key.
void finish(const char* outcome, int fg) {
    clear_progress_window();
    win_put_text(progress_window, -1, 3, fg, clr_white, outcome);
    win_put_text(progress_window, -1, 5, clr_black, clr_white, "    -Press any key-    ");
    get_key();
}

}  // namespace

int rebuild_indexes() {
    if (ensure_catalog_exists() != 0) {
        offer_create_catalog();
        return -1;
    }
    if (hold_catalog_lock() != 0) return -1;
    Database* db = db_open(catalog_name);
    if (!db) {
        report_engine_error();
        return -1;
    }
    // The new file is built beside the old one, which stays the catalogue's
    // until the new one is complete.
    if (db_cut_damaged_end(db) != 1 || db_begin_index_file(db, 512) != 1) {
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
    if (!accept_skipped(db_skipped(db))) {
        db_close(db);
        return -1;
    }
    if (db_commit_index_file(db) != 1) {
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
    if (ensure_catalog_exists() != 0) {
        offer_create_catalog();
        return -1;
    }
    if (hold_catalog_lock() != 0) return -1;
    // What an interrupted rebuild left is dealt with first; a copy still in
    // the way is never overwritten.
    finish_interrupted_rebuild();
    RebuildNames names;
    if (database_exists(names.copy.data()) || database_exists(names.kept.data())) {
        show_notice("A copy left by an interrupted rebuild is in the way:",
                    (names.copy + ".db or " + names.kept + ".db").c_str(), "Press any key ...");
        return -1;
    }
    if (db_copy(catalog_name, names.copy.data(), nullptr, 0) != 1) {
        report_engine_error();
        db_destroy(names.copy.data());
        return 0;
    }
    if (!accept_skipped(db_copy_skipped())) {
        db_destroy(names.copy.data());
        return 0;
    }
    // The old catalogue stays, under another name, until the copy is in its
    // place; any failure on the way puts it back.
    release_catalog_lock();
    if (db_rename(catalog_name, names.kept.data()) != 1) {
        report_engine_error();
        db_destroy(names.copy.data());
        show_notice("The data file could not be replaced.", "Your catalogue is as it was.",
                    "Press any key ...");
        return -1;
    }
    if (db_rename(names.copy.data(), catalog_name) != 1) {
        report_engine_error();
        bool back = db_rename(names.kept.data(), catalog_name) == 1;
        if (back) db_destroy(names.copy.data());
        show_notice("The data file could not be replaced.",
                    back ? "Your catalogue is as it was." : (names.kept + " holds your catalogue.").c_str(),
                    "Press any key ...");
        return -1;
    }
    db_destroy(names.kept.data());
    hold_catalog_lock();
    return 1;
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
