// Re-ordering a tray renumbers its diskettes 1, 2, 3, ... in the order of
// their titles, their file records with them. The diskettes taken are the
// headers whose tray begins with the typed text, with the file records of
// those catalogued in detail. The catalogue never holds a diskette only in
// part, and a run cut short anywhere is taken up again:
//   1. copy   the records taken are copied, unchanged, into "tmpdb" beside
//             the catalogue (walking a temporary index "index1" on disktray,
//             dropped again on every way out); tmpdb is committed, then the
//             phase file "tmpdb.phs" is written with 'O'.
//   2. out    each record of tmpdb is taken out of the catalogue, found by
//             its key and all its fields; then the phase file says 'I'.
//   3. in     each record of tmpdb goes back with its diskette's new number
//             (the n-th header in tmpdb's title order takes n), unless it is
//             back already.
//   Then tmpdb and the phase file go.
// Without the phase file a run cut short changed nothing: tmpdb is dropped
// (rolled back). With it, steps 2 and 3 are finished from tmpdb; each does
// only what is left to do, so it may run any number of times.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/notices.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/maintenance/maintenance.h"
#include "app/print/selection_prompts.h"
#include "engine/db.h"
#include "platform/bios/shutdown.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

const char* const INDEX1_KEY[] = {"disktray", nullptr};
const char* const INDEX2_KEY[] = {"diskno", nullptr};
const char* const TITLE_KEY[] = {"disktitle", nullptr};
const char* const TITLE_REC_KEY[] = {"diskno", "disktray", "rec_type", nullptr};

using Record = std::array<std::string, CATALOG_FIELD_COUNT>;

std::string tmpdb_name() {
    return std::string(data_path) + "\\tmpdb";
}

std::string phase_file() {
    return std::string(data_path) + "\\tmpdb.phs";
}

// The phase a run reached: 'O' (taking out), 'I' (putting back), 0 for none.
char read_phase() {
    int16_t handle = -1;
    if (dos_open(phase_file().c_str(), DOS_OPEN_READ, &handle) != DOSERR_NONE) return 0;
    char phase = 0;
    uint16_t done = 0;
    dos_read(handle, &phase, 1, &done);
    dos_close(handle);
    return done == 1 && (phase == 'O' || phase == 'I') ? phase : 0;
}

// Writes and commits the phase: true, or false after saying why. A phase
// file there already has its byte written over where it stands, so that a
// failed write leaves the phase before, never an empty file.
bool write_phase(char phase) {
    int16_t handle = -1;
    uint16_t done = 0;
    int opened = dos_open(phase_file().c_str(), DOS_OPEN_READ_WRITE, &handle);
    if (opened != DOSERR_NONE) opened = dos_create(phase_file().c_str(), 0, &handle);
    bool written = opened == DOSERR_NONE && dos_write(handle, &phase, 1, &done) == DOSERR_NONE && done == 1 &&
                   dos_commit(handle) == DOSERR_NONE;
    if (handle != -1 && dos_close(handle) != DOSERR_NONE) written = false;
    if (!written) {
        db_error = DBE_IO;
        report_engine_error();
    }
    return written;
}

Record buffers_record() {
    Record r;
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i) r[static_cast<size_t>(i)] = field_list[i];
    return r;
}

void set_buffers(const Record& r) {
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i)
        std::snprintf(field_list[i], field_sizes[i], "%s", r[static_cast<size_t>(i)].c_str());
}

// A setup failure: the message, a beep and a key; the message cleared.
void setup_failed(const char* message) {
    show_status_message(message);
    beep();
    get_key();
    show_status_message(" ");
}

struct Reorder {
    Database* catalogue = nullptr;
    Database* tmpdb = nullptr;
    Index* idex1 = nullptr;
    Index* idex1a = nullptr;
    Index* index2 = nullptr;
    Index* title = nullptr;
    Index* title_rec = nullptr;
    long handled = 0;
    bool moved = false;

    void count() {
        show_progress(++handled);
        pc_safe_point();
    }

    bool look_up_tmpdb_indexes() {
        index2 = db_index(tmpdb, "index2");
        title = db_index(tmpdb, "title");
        title_rec = db_index(tmpdb, "title_rec");
        return index2 && title && title_rec;
    }

    // The catalogue's index holding the key of a record of this kind.
    Index* key_index(const Record& r) const { return r[25][0] == 'H' ? idex1 : idex1a; }

    // Positions the catalogue on a record equal to `r` in every field: 1,
    // 0 when there is none, -1 after an engine error was shown.
    int find_exact(const Record& r) {
        Index* ix = key_index(r);
        set_buffers(r);
        char* const key[] = {field_buffers.diskno, field_buffers.disktray,
                             ix == idex1 ? field_buffers.header : field_buffers.rec_type, nullptr};
        const Record wanted = r;
        int found = db_find(catalogue, ix, key);
        if (found == -1) {
            report_engine_error();
            return -1;
        }
        if (found != DB_EXACT) return 0;
        for (;;) {
            set_buffers(wanted);
            if (db_key_matches(catalogue, ix, key) != 1) return 0;
            int r_loaded = load_current_record(catalogue, ix);
            if (r_loaded == -1) return -1;
            if (r_loaded == 1 && buffers_record() == wanted) return 1;
            if (db_next(catalogue, ix) != 1) return 0;
        }
    }

    // Step 1: the record in the buffers into tmpdb.
    bool copy_buffers() {
        if (db_add(tmpdb, index2, field_list) != 1) {
            report_engine_error();
            return false;
        }
        count();
        return true;
    }

    // Step 1 for one header in the buffers, with its file records.
    bool copy_diskette() {
        FieldBuffers& f = field_buffers;
        win_printf(progress_window, 2, 1, clr_blue, clr_white, "Title: %30.30s", f.disktitle);
        const Record header = buffers_record();
        if (!copy_buffers()) return false;
        moved = true;
        win_printf(progress_window, 2, 2, clr_blue, clr_white, "Disk # %13.3s", header[0].c_str());
        bool sound = true;
        if (header[26][0] == 'D') {
            // The diskette's own tray: a typed "1" also takes tray 12, whose
            // file records carry "12".
            char* const key[] = {f.diskno, f.disktray, f.rec_type, nullptr};
            std::strcpy(f.rec_type, "R");
            if (db_find(catalogue, idex1a, key) == DB_EXACT) {
                for (;;) {
                    set_buffers(header);
                    std::strcpy(f.rec_type, "R");
                    if (db_key_matches(catalogue, idex1a, key) != 1) break;
                    if (load_current_record(catalogue, idex1a) != 1) {
                        sound = false;
                        break;
                    }
                    win_printf(progress_window, 2, 3, clr_red, clr_white, "File %20.12s", f.filename);
                    if (!copy_buffers()) {
                        sound = false;
                        break;
                    }
                    if (db_next(catalogue, idex1a) != 1) break;
                }
            }
        }
        set_buffers(header);
        return sound;
    }

    // A walk through tmpdb ended: at its end, or after an engine error (shown).
    static bool walked(int code) {
        if (code == DBE_NONE) return true;
        report_engine_error();
        return false;
    }

    // Step 2: every record of tmpdb out of the catalogue.
    bool take_out() {
        for (int r = db_first(tmpdb, index2); r == 1; r = db_next(tmpdb, index2)) {
            if (load_current_record(tmpdb, index2) != 1) return false;
            const Record record = buffers_record();
            int found = find_exact(record);
            if (found == -1) return false;
            if (found == 1) {
                if (db_delete(catalogue, key_index(record)) != 1) {
                    report_engine_error();
                    return false;
                }
                count();
            }
        }
        return walked(db_error);
    }

    // Step 3 for one record: into the catalogue with `number`, unless there already.
    bool put_back(Record record, const std::string& number) {
        record[0] = number;
        int found = find_exact(record);
        if (found == -1) return false;
        set_buffers(record);
        if (found == 0 && db_add(catalogue, nullptr, field_list) != 1) {
            report_engine_error();
            return false;
        }
        count();
        return true;
    }

    // Step 3: tmpdb's headers in title order, numbered from 1, each with its files.
    bool put_all_back() {
        FieldBuffers& f = field_buffers;
        int next_number = 0;
        for (int r = db_first(tmpdb, title); r == 1; r = db_next(tmpdb, title)) {
            if (load_current_record(tmpdb, title) != 1) return false;
            if (f.header[0] != 'H') continue;
            const Record header = buffers_record();
            const std::string number = std::to_string(++next_number);  // a tray holds at most 999
            win_printf(progress_window, 2, 1, clr_blue, clr_white, "Title: %30.30s", f.disktitle);
            if (!put_back(header, number)) return false;
            moved = true;
            win_printf(progress_window, 2, 2, clr_blue, clr_white, "Disk # %13.3s:", number.c_str());
            if (header[26][0] != 'D') continue;
            char* const key[] = {f.diskno, f.disktray, f.rec_type, nullptr};
            set_buffers(header);
            std::strcpy(f.rec_type, "R");
            if (db_find(tmpdb, title_rec, key) == DB_EXACT) {
                for (;;) {
                    set_buffers(header);
                    std::strcpy(f.rec_type, "R");
                    if (db_key_matches(tmpdb, title_rec, key) != 1) break;
                    if (load_current_record(tmpdb, title_rec) != 1) return false;
                    win_printf(progress_window, 2, 3, clr_red, clr_white, "File %20.12s", f.filename);
                    if (!put_back(buffers_record(), number)) return false;
                    if (db_next(tmpdb, title_rec) != 1) break;
                }
            }
        }
        return walked(db_error);
    }

    // Steps 2 and 3 from `phase` on; true when the run is complete.
    bool finish(char phase) {
        if (phase == 'O') {
            if (!take_out() || !write_phase('I')) return false;
        }
        return put_all_back();
    }
};

// The end of a run: the outcome in the progress window, a key.
void tell_outcome(const char* first, const char* second) {
    clear_progress_window();
    win_put_text(progress_window, -1, 2, clr_red, clr_white, first);
    if (second) win_put_text(progress_window, -1, 3, clr_red, clr_white, second);
    win_put_text(progress_window, -1, 5, clr_blue, clr_white, "Press any key ...");
    beep();
    get_key();
    win_hide(progress_window);
    clear_progress_window();
}

// tmpdb and the phase file gone: the run is over.
void end_run() {
    std::string name = tmpdb_name();
    db_destroy(name.data());
    dos_delete(phase_file().c_str());
}

void drop_index1(Database* catalogue) {
    if (db_index(catalogue, "index1")) db_drop_index(catalogue, "index1");
}

}  // namespace

void finish_interrupted_reorder() {
    std::string name = tmpdb_name();
    char phase = read_phase();
    if (!database_exists(name.c_str())) {
        if (phase) dos_delete(phase_file().c_str());
        return;
    }
    if (!phase) {
        end_run();
        show_notice("A Reorder Tray was cut short before it changed", "the catalogue: it is rolled back.",
                    "Press any key ...");
        return;
    }
    Reorder run;
    run.catalogue = open_catalog_database();
    if (!run.catalogue) return;  // told why; tried again at the next start
    run.tmpdb = db_open(name.data());
    run.idex1 = db_index(run.catalogue, "Idex1");
    run.idex1a = db_index(run.catalogue, "Idex1a");
    bool done = false;
    if (!run.tmpdb || !run.idex1 || !run.idex1a || !run.look_up_tmpdb_indexes()) {
        report_engine_error();
    } else {
        clear_progress_window();
        win_show(progress_window, 5, 4, 1);
        done = run.finish(phase);
    }
    if (run.tmpdb) db_close(run.tmpdb);
    drop_index1(run.catalogue);
    db_close(run.catalogue);
    if (done) {
        end_run();
        tell_outcome("A Reorder Tray cut short", "is finished now.");
    } else {
        tell_outcome("A Reorder Tray cut short could not", "be finished; it is tried again later.");
    }
}

void reorder_tray() {
    FieldBuffers& f = field_buffers;
    const std::string typed = f.disktray;
    finish_interrupted_reorder();
    std::string name = tmpdb_name();
    if (database_exists(name.c_str())) return;  // still there: told why
    Reorder run;
    run.catalogue = open_catalog_database();
    if (!run.catalogue) {
        show_status_message("cannot open db");
        get_key();
        return;
    }
    run.tmpdb = db_create(name.data(), 0, catalog_field_names);
    if (!run.tmpdb) {
        setup_failed("Could not create temporary file .. Press any key");
        db_close(run.catalogue);
        return;
    }
    auto fail = [&](const char* message) {
        show_status_message(message);
        beep();
        get_key();
        db_close(run.tmpdb);
        end_run();
        drop_index1(run.catalogue);
        db_close(run.catalogue);
        show_status_message(" ");
    };
    drop_index1(run.catalogue);  // left by a run cut short
    if (db_create_index(run.catalogue, "index1", INDEX1_KEY) != 1)
        return fail("could not create temporary index1... Press any key");
    if (db_create_index(run.tmpdb, "index2", INDEX2_KEY) != 1)
        return fail("Could not create Index2...Press any key");
    if (db_create_index(run.tmpdb, "title", TITLE_KEY) != 1)
        return fail("Could not create Title index...Press any key");
    if (db_create_index(run.tmpdb, "title_rec", TITLE_REC_KEY) != 1)
        return fail("Could not create Title/Rec...Press any key");
    Index* index1 = db_index(run.catalogue, "index1");
    if (!index1) return fail("Could not open Index1 ... Press any key");
    run.idex1a = db_index(run.catalogue, "Idex1a");
    if (!run.idex1a) return fail("Could not open Idex1a ... Press any ley");
    run.idex1 = db_index(run.catalogue, "Idex1");
    if (!db_index(run.tmpdb, "index2")) return fail("Could not open index1tmp... Press any key");
    if (!db_index(run.tmpdb, "title")) return fail("Could not open title_index... Press any key");
    if (!db_index(run.tmpdb, "title_rec") || !run.idex1 || !run.look_up_tmpdb_indexes())
        return fail("Could not open Title/Rec... Press any key");
    clear_progress_window();
    if (db_first(run.catalogue, index1) != 1) return fail("Could not find BOI ... Press any key");
    win_show(progress_window, 5, 4, 1);

    // 1. The tray's headers and their files copied into tmpdb.
    bool copied = true;
    for (int r = 1; r == 1 && copied; r = db_next(run.catalogue, index1)) {
        if (load_current_record(run.catalogue, index1) != 1) continue;
        if (std::strncmp(f.disktray, typed.c_str(), typed.size()) != 0 || f.header[0] != 'H') continue;
        copied = run.copy_diskette();
    }
    drop_index1(run.catalogue);
    bool taken = run.moved;
    if (copied && taken && db_flush(run.tmpdb) != 1) {
        report_engine_error();
        copied = false;
    }
    // From here on the catalogue changes, and tmpdb holds what it had.
    bool done = copied && (!taken || (write_phase('O') && run.finish('O')));
    db_close(run.tmpdb);
    db_close(run.catalogue);
    if (done || !taken || !copied) end_run();
    std::snprintf(f.disktray, sizeof f.disktray, "%s", typed.c_str());
    if (!copied)
        tell_outcome("Re-ordering stopped:", "the catalogue is as it was.");
    else if (!done)
        tell_outcome("Re-ordering stopped: it is", "finished at the next start.");
    else
        tell_outcome(taken ? "Re-ordering completed" : "No records found", nullptr);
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
