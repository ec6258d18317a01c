// Keeping the catalogue whole: opening it for work (the lock, and an index
// rebuilt from the data file when the catalogue was not closed properly),
// and its changes put on disk whenever the program waits for a key.
//
// What survives what:
//   - Ending the program from outside (a signal, the terminal gone, Abort at
//     the critical-error prompt) waits for a safe point, closes the
//     catalogue and only then ends (app/frame/kestle_main.cpp).
//   - At every key wait the open catalogue's changes are written and
//     committed, so a program killed at a prompt loses nothing.
//   - A program killed in the middle of a change, or a change that failed
//     half way (a full disk), leaves the engine's change marker: the next
//     open finds the catalogue interrupted and rebuilds its index file from
//     the data file, beside the old one, cutting off a torn last record.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/notices.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

bool flush_failed = false;

// One of the catalogue's files, by extension: whether it is there and
// whether it may be written.
enum class FileState { Missing, Writable, ReadOnly };

FileState catalogue_file(const char* extension) {
    std::string name = std::string(catalog_name) + extension;
    int16_t handle = -1;
    int error = dos_open(name.c_str(), DOS_OPEN_READ_WRITE, &handle);
    if (error == DOSERR_NONE) {
        dos_close(handle);
        return FileState::Writable;
    }
    uint16_t attributes = 0;
    return dos_get_attributes(name.c_str(), &attributes) == DOSERR_NONE ? FileState::ReadOnly
                                                                        : FileState::Missing;
}

void show_result(const char* first, const char* second) {
    clear_progress_window();
    win_put_text(progress_window, -1, 2, clr_red, clr_white, first);
    if (second) win_put_text(progress_window, -1, 3, clr_blue, clr_white, second);
    win_put_text(progress_window, -1, 5, clr_black, clr_white, "    -Press any key-    ");
    get_key();
}

}  // namespace

int report_unwritable_catalogue() {
    for (const char* extension : {".db", ".idx"}) {
        if (catalogue_file(extension) != FileState::ReadOnly) continue;
        std::string name = std::string(catalog_name) + extension;
        show_notice(name.c_str(), "cannot be opened for writing: make it writable.", "Press any key ...");
        return -1;
    }
    return 0;
}

int recover_catalog(Database* db) {
    clear_progress_window();
    win_show(progress_window, 40 - progress_window->width / 2, 6, 1);
    win_put_text(progress_window, -1, 2, clr_blue, clr_white, "Catalogue not closed properly:");
    win_put_text(progress_window, -1, 3, clr_blue, clr_white, "its index is built from the records");
    int result = -1;
    if (db_cut_damaged_end(db) == 1 && db_begin_index_file(db, 512) == 1) {
        if (create_catalog_indexes(db) == 0 && db_commit_index_file(db) == 1) result = 0;
    }
    if (result != 0) {
        report_engine_error();
        show_result("The index could not be rebuilt.", "The catalogue is left as it was.");
    } else {
        char skipped[40] = "";
        if (int n = db_skipped(db); n > 0)
            std::snprintf(skipped, sizeof skipped, "%d damaged record(s) skipped", n);
        show_result("The index is rebuilt.", skipped[0] ? skipped : nullptr);
    }
    clear_progress_window();
    win_hide(progress_window);
    return result;
}

Database* open_catalog_database() {
    if (hold_catalog_lock() != 0) return nullptr;
    Database* db = db_open(catalog_name);
    if (!db) {
        if (db_error != DBE_NOT_FOUND || report_unwritable_catalogue() == 0) report_engine_error();
        return nullptr;
    }
    if (db_error == DBE_BAD_INDEX_FILE && catalogue_file(".idx") == FileState::ReadOnly) {
        db_close(db);
        report_unwritable_catalogue();
        return nullptr;
    }
    if (db_interrupted(db) == 1 && recover_catalog(db) != 0) {
        db_close(db);
        return nullptr;
    }
    return db;
}

void save_catalog_changes() {
    if (!catalog_db) return;
    if (db_flush(catalog_db) == 1) {
        flush_failed = false;
        return;
    }
    // Said once until a flush succeeds again: every key would say it anew.
    if (flush_failed) return;
    flush_failed = true;
    report_engine_error();
}
