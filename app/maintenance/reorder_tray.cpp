// Re-ordering a tray: its diskettes (and the file records of those
// catalogued in detail) are moved into a temporary database "tmpdb" in the
// current directory, then added back in title order with the numbers 1, 2,
// 3, ... The catalogue gets a temporary index "index1" on `disktray` for the
// run. Between the two moves the tray's diskettes exist only in tmpdb.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/maintenance/maintenance.h"
#include "app/print/selection_prompts.h"
#include "engine/db.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

char tmpdb_name[] = "tmpdb";
const char* const INDEX1_KEY[] = {"disktray", nullptr};
const char* const INDEX2_KEY[] = {"diskno", nullptr};
const char* const TITLE_KEY[] = {"disktitle", nullptr};
const char* const TITLE_REC_KEY[] = {"diskno", "disktray", "rec_type", nullptr};

// A setup failure: the message, a beep and a key; the message cleared.
void setup_failed(const char* message) {
    show_status_message(message);
    beep();
    get_key();
    show_status_message(" ");
}

// Sets the file-record key (number, tray, "R") in the field buffers.
void file_key(const std::string& number, const std::string& tray) {
    FieldBuffers& f = field_buffers;
    std::snprintf(f.diskno, sizeof f.diskno, "%s", number.c_str());
    std::snprintf(f.disktray, sizeof f.disktray, "%s", tray.c_str());
    std::strcpy(f.rec_type, "R");
}

void put_back(const std::string& number, const std::string& tray) {
    FieldBuffers& f = field_buffers;
    std::snprintf(f.diskno, sizeof f.diskno, "%s", number.c_str());
    std::snprintf(f.disktray, sizeof f.disktray, "%s", tray.c_str());
    std::strcpy(f.header, "H");
}

struct Move {
    Database* catalogue;
    Database* tmpdb;
    Index* index1;
    Index* idex1a;
    Index* index2;
    Index* title;
    Index* title_rec;
    long handled = 0;
    bool moved = false;

    void count() { show_progress(++handled); }

    // The record in the buffers into tmpdb and out of the catalogue through
    // `through`. A record the catalogue cannot give up is taken out of tmpdb
    // again (it would come back twice) and false ends the walk.
    bool take(Index* through) {
        if (db_add(tmpdb, index2, field_list) != 1) return false;
        if (db_delete(catalogue, through) != 1) {
            report_engine_error();
            db_delete(tmpdb, index2);
            return false;
        }
        count();
        return true;
    }

    // Moves a header and, for a diskette catalogued in detail, its file
    // records into tmpdb; index1 is left on the record after the header.
    bool move_out() {
        FieldBuffers& f = field_buffers;
        win_printf(progress_window, 2, 1, clr_blue, clr_white, "Title: %30.30s", f.disktitle);
        const std::string number = f.diskno, tray = f.disktray;
        const bool detail = f.rec_type[0] == 'D';
        if (!take(index1)) return false;
        moved = true;
        win_printf(progress_window, 2, 2, clr_blue, clr_white, "Disk # %13.3s", number.c_str());
        bool sound = true;
        if (detail) {
            // The diskette's own tray: a typed "1" also takes tray 12, whose
            // file records carry "12".
            char* const key[] = {f.diskno, f.disktray, f.rec_type, nullptr};
            file_key(number, tray);
            if (db_find(catalogue, idex1a, key) == DB_EXACT) {
                for (;;) {
                    file_key(number, tray);
                    if (db_key_matches(catalogue, idex1a, key) == 1) {
                        if (load_current_record(catalogue, idex1a) != 1) break;
                        win_printf(progress_window, 2, 3, clr_red, clr_white, "File %20.12s", f.filename);
                        if (!take(idex1a)) {
                            sound = false;
                            break;
                        }
                    } else if (db_next(catalogue, idex1a) != 1) {
                        break;
                    }
                }
            }
        }
        put_back(number, tray);
        return sound;
    }

    // Adds a header from tmpdb back with `new_number`, its file records with it.
    void move_back(int new_number) {
        FieldBuffers& f = field_buffers;
        win_printf(progress_window, 2, 1, clr_blue, clr_white, "Title: %30.30s", f.disktitle);
        const std::string old_number = f.diskno, tray = f.disktray;
        const std::string number = std::to_string(new_number);  // a tray holds at most 999
        std::snprintf(f.diskno, sizeof f.diskno, "%.3s", number.c_str());
        db_add(catalogue, nullptr, field_list);
        count();
        win_printf(progress_window, 2, 2, clr_blue, clr_white, "Disk # %13.3s:", number.c_str());
        if (f.rec_type[0] == 'D') {
            char* const key[] = {f.diskno, f.disktray, f.rec_type, nullptr};
            file_key(old_number, tray);
            if (db_find(tmpdb, title_rec, key) == DB_EXACT) {
                do {
                    file_key(old_number, tray);
                    if (db_key_matches(tmpdb, title_rec, key) != 1) break;
                    if (load_current_record(tmpdb, title_rec) != 1) break;
                    win_printf(progress_window, 2, 3, clr_red, clr_white, "File %20.12s", f.filename);
                    std::snprintf(f.diskno, sizeof f.diskno, "%s", number.c_str());
                    db_add(catalogue, nullptr, field_list);
                    count();
                } while (db_next(tmpdb, title_rec) == 1);
            }
        }
        put_back(old_number, tray);
    }
};

bool takes(const char* tray, const std::string& typed, const char* header) {
    return std::strncmp(tray, typed.c_str(), typed.size()) == 0 && header[0] == 'H';
}

}  // namespace

void reorder_tray() {
    FieldBuffers& f = field_buffers;
    const std::string typed = f.disktray;
    db_destroy(tmpdb_name);
    Database* catalogue = db_open(catalog_name);
    if (!catalogue) {
        show_status_message("cannot open db");
        get_key();
        return;
    }
    Database* tmpdb = db_create(tmpdb_name, 0, catalog_field_names);
    if (!tmpdb) {
        setup_failed("Could not create temporary file .. Press any key");
        db_close(catalogue);
        return;
    }
    auto fail = [&](const char* message) {
        show_status_message(message);
        beep();
        get_key();
        db_close(tmpdb);
        db_close(catalogue);
        show_status_message(" ");
    };
    if (db_create_index(catalogue, "index1", INDEX1_KEY) != 1)
        return fail("could not create temporary index1... Press any key");
    if (db_create_index(tmpdb, "index2", INDEX2_KEY) != 1)
        return fail("Could not create Index2...Press any key");
    if (db_create_index(tmpdb, "title", TITLE_KEY) != 1)
        return fail("Could not create Title index...Press any key");
    if (db_create_index(tmpdb, "title_rec", TITLE_REC_KEY) != 1)
        return fail("Could not create Title/Rec...Press any key");
    Move move{catalogue,
              tmpdb,
              db_index(catalogue, "index1"),
              db_index(catalogue, "Idex1a"),
              db_index(tmpdb, "index2"),
              nullptr,
              nullptr};
    if (!move.index1) return fail("Could not open Index1 ... Press any key");
    if (!move.idex1a) return fail("Could not open Idex1a ... Press any ley");
    if (!move.index2) return fail("Could not open index1tmp... Press any key");
    move.title = db_index(tmpdb, "title");
    if (!move.title) return fail("Could not open title_index... Press any key");
    move.title_rec = db_index(tmpdb, "title_rec");
    if (!move.title_rec) return fail("Could not open Title/Rec... Press any key");
    clear_progress_window();
    if (db_first(catalogue, move.index1) != 1) return fail("Could not find BOI ... Press any key");
    win_show(progress_window, 5, 4, 1);

    // Out: the tray's headers and their files into tmpdb.
    for (;;) {
        if (load_current_record(catalogue, move.index1) == 1 && takes(f.disktray, typed, f.header)) {
            if (!move.move_out()) break;
            continue;
        }
        if (db_next(catalogue, move.index1) != 1) break;
    }
    // Back: in title order, numbered from 1.
    int next_number = 0;
    for (int r = db_first(tmpdb, move.title); r == 1; r = db_next(tmpdb, move.title)) {
        if (load_current_record(tmpdb, move.title) != 1 || f.header[0] != 'H') continue;
        move.move_back(++next_number);
    }

    db_close(tmpdb);
    db_destroy(tmpdb_name);
    clear_progress_window();
    win_put_text(progress_window, -1, 2, clr_red, clr_white,
                 move.moved ? "Re-ordering completed" : "No records found");
    win_put_text(progress_window, -1, 5, clr_blue, clr_white, "Press any key ...");
    beep();
    get_key();
    win_hide(progress_window);
    clear_progress_window();
    db_drop_index(catalogue, "index1");
    db_close(catalogue);
}

void reorder_tray_action() {
    char typed[4];
    for (;;) {
        if (prompt_number(typed, "Enter the tray number for RE-ordering... ") == -1) return;
        if (typed[0] != '\0') break;
        beep();
        win_hide(bottom_box);
        show_status_message("You must enter a TRAY # ... Press any key");
        get_key();
        show_status_message(" ");
        win_show(bottom_box, 0, 22, 1);
    }
    std::snprintf(field_buffers.disktray, sizeof field_buffers.disktray, "%s", typed);

    Window* warning = nullptr;
    ColourRecord colours;
    BorderRecord border;
    ShadowRecord shadow;
    if (win_create(&warning, 55, 14) < 1) {
        show_status_message("Out of memory ... Press any key");
        get_key();
        show_status_message(" ");
        return;
    }
    win_shadow(warning, &shadow, 3, clr_black, 219);
    win_border(warning, &border, 'd', 's', clr_red, clr_white);
    win_fill(warning, &colours, clr_black, clr_white, ' ');
    const std::pair<int, const char*> lines[] = {
        {1, "- WARNING -"},
        {3, "Re-Ordering your disks will OBSOLETE any"},
        {4, "current LABELS printed for the disks involved"},
        {5, "Using this function will require RE-PRINTING"},
        {6, "the labels for all the disks in the associated"},
        {7, "tray.  BE SURE YOU HAVE BACKED UP YOUR DATA "},
        {8, "FILE before attempting this function!"},
        {9, "Press <ENTER> to continue ...or"},
        {10, "<ESC> to cancel..."},
    };
    for (auto [row, text] : lines)
        win_put_text(warning, -1, row, row == 1 ? clr_red : clr_black, clr_white, text);
    win_show(warning, -1, 7, 1);
    beep();
    for (;;) {
        int key = get_key();
        if (key == KEY_ENTER) {
            win_hide(warning);
            win_destroy(&warning);
            reorder_tray();
            display_set_blink(0);
            return;
        }
        if (key == KEY_ESC) break;
        beep();
    }
    win_hide(warning);
    win_destroy(&warning);
}
