// The cataloguing run: the entry form of one diskette after another, from
// "    Catalog a Diskette     " on the main menu until Esc. The catalogue
// stays open for the whole run; record_count follows every record added and
// removed and is shown on the mode line in mode "ADD".
//
// One diskette: form -> duplicate check (and replacement) -> drive and insert
// prompt -> reading -> "acceptable?" -> label -> "ADD?" -> summary or detail.
// Every refusal goes back to the form with the typed entries kept; after a
// diskette the form comes back with the number one higher.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/catalog/cataloguing.h"
#include "app/catalog/disk_reading.h"
#include "app/common/catalog.h"
#include "app/common/errors.h"
#include "app/common/form_fields.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/diskbrowser/disk_browser.h"
#include "app/print/labels.h"
#include "app/print/printer_control.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr int FORM_FIELDS = 6;  // form_table entries 0-5

// The label entries the form keeps from one diskette to the next.
struct KeptEntries {
    char comment1[sizeof field_buffers.comment1];
    char disktitle[sizeof field_buffers.disktitle];
    char disk_cat[sizeof field_buffers.disk_cat];
    char disk_sub[sizeof field_buffers.disk_sub];
    char diskno[sizeof field_buffers.diskno];
    char disktray[sizeof field_buffers.disktray];
};

KeptEntries keep_entries() {
    const FieldBuffers& f = field_buffers;
    KeptEntries kept;
    std::memcpy(kept.comment1, f.comment1, sizeof kept.comment1);
    std::memcpy(kept.disktitle, f.disktitle, sizeof kept.disktitle);
    std::memcpy(kept.disk_cat, f.disk_cat, sizeof kept.disk_cat);
    std::memcpy(kept.disk_sub, f.disk_sub, sizeof kept.disk_sub);
    std::memcpy(kept.diskno, f.diskno, sizeof kept.diskno);
    std::memcpy(kept.disktray, f.disktray, sizeof kept.disktray);
    return kept;
}

// The title, category, subject and comment back into the buffers.
void restore_label_entries(const KeptEntries& kept) {
    FieldBuffers& f = field_buffers;
    std::memcpy(f.comment1, kept.comment1, sizeof kept.comment1);
    std::memcpy(f.disktitle, kept.disktitle, sizeof kept.disktitle);
    std::memcpy(f.disk_cat, kept.disk_cat, sizeof kept.disk_cat);
    std::memcpy(f.disk_sub, kept.disk_sub, sizeof kept.disk_sub);
}

void show_add_mode() {
    show_mode_line(record_count, "ADD");
}

// "Y"/"y" 1, "N"/"n" 0; any other key beeps.
int ask_yes_no(const char* question) {
    show_status_message(question);
    for (;;) {
        int key = get_key();
        if (key == 'Y' || key == 'y') return 1;
        if (key == 'N' || key == 'n') return 0;
        beep();
    }
}

// The start of a diskette: the mode line, the fields of the last reading
// emptied, today's date, and the cataloguing window with the kept entries.
void start_diskette() {
    FieldBuffers& f = field_buffers;
    show_add_mode();
    for (char* field : {f.volumeid, f.no_files, f.no_dir, f.used, f.avail, f.type, f.filename, f.date, f.time,
                        f.size, f.read, f.hidden, f.system, f.archive, f.comment2, f.labeldate, f.rec_type})
        field[0] = '\0';
    char today[9];
    dos_date_string(today);
    std::snprintf(f.datemo, sizeof f.datemo, "%.2s", today);
    std::snprintf(f.dateda, sizeof f.dateda, "%.2s", today + 3);
    std::snprintf(f.dateyr, sizeof f.dateyr, "%.2s", today + 6);
    win_printf(cataloging_window, 27, 5, clr_black, clr_white, " %s", today);
    win_show(cataloging_window, -1, 5, 1);
    for (int entry = 0; entry < FORM_FIELDS; ++entry) draw_form_field(entry);
}

// The form's Ctrl-P: the filter, then the contents of the diskette it names
// in the disk browser.
void review_disk_contents() {
    beep();
    ask_disk_filter();
    disk_browser();
    for (int entry = 0; entry < FORM_FIELDS; ++entry) draw_form_field(entry);
}

// Results of the form.
enum FormEnd { FORM_DONE, FORM_LEAVE };

FormEnd run_form() {
    int field = 0;
    for (;;) {
        if (field >= FORM_FIELDS || field < 0) field = 0;
        show_status_message(
            cp437(field < 5 ? "Enter Diskette Label Info ...│ <CTRL-P>review DISK contents │ <ESC> cancel"
                            : "Enter a LABEL COMMENT ... │ <CTRL-P>review DISK contents │ <ESC> cancel"));
        field = edit_form_field(field, field);
        if (field == EDIT_CTRL_P) {
            review_disk_contents();
            field = 0;
        } else if (field == EDIT_ESC || field == KEY_ESC) {
            return FORM_LEAVE;
        } else if (field == EDIT_F1) {
            return FORM_DONE;
        }
    }
}

// Deletes the file records of the diskette in the buffers, through Idex1a,
// until none is left, a delete fails or the count runs out.
void remove_file_records() {
    FieldBuffers& f = field_buffers;
    std::strcpy(f.rec_type, "R");
    const char* file_key[] = {f.diskno, f.disktray, f.rec_type, nullptr};
    while (db_find(catalog_db, idex1a, file_key) == DB_EXACT) {
        if (db_delete(catalog_db, idex1a) != 1) {
            report_engine_error();
            return;
        }
        --record_count;
        show_add_mode();
        if (record_count <= 0) return;
    }
}

// Deletes the diskette in the buffers: its header and, for a detail entry,
// its file records. The buffers then hold the typed entries again. False when
// the header could not be deleted (nothing was removed).
bool remove_diskette() {
    show_status_message("Removing records from database ... Please wait");
    FieldBuffers& f = field_buffers;
    const char* header_key[] = {f.diskno, f.disktray, "H", nullptr};
    db_find(catalog_db, idex1, header_key);
    KeptEntries kept = keep_entries();
    load_current_record(catalog_db, idex1);
    bool removed = db_delete(catalog_db, idex1) == 1;
    if (removed) {
        --record_count;
        show_add_mode();
        if (f.rec_type[0] == 'D') remove_file_records();
    } else {
        report_engine_error();
    }
    clear_field_buffers();
    restore_label_entries(kept);
    std::memcpy(f.diskno, kept.diskno, sizeof kept.diskno);
    std::memcpy(f.disktray, kept.disktray, sizeof kept.disktray);
    return removed;
}

// The duplicate check of a finished form: true to go on with the reading
// (nothing on file, or the old entry removed), false back to the form.
bool check_duplicate() {
    std::strcpy(field_buffers.header, "H");
    if (!diskette_on_file(catalog_db)) return true;
    show_status_message("This entry IS currently on file! .... <C>ontinue  <ESC> cancel");
    for (;;) {
        int key = get_key();
        if (key == KEY_ESC) return false;
        if (key == 'C' || key == 'c') break;
        beep();
    }
    beep();
    if (!ask_yes_no("This will DELETE this Disk catalog ... Confirm <Y/N>")) return false;
    return remove_diskette();
}

// The printer-ready prompt, then the diskette label from the field buffers
// or the alignment pattern; -1 when the prompt was cancelled.
int print_form_label(bool alignment) {
    if (printer_ready_prompt() == KEY_ESC) return -1;
    PrintJob job;
    if (alignment)
        print_label_alignment();
    else
        print_catalog_label();
    return 0;
}

void label_step() {
    beep();
    show_status_message(cp437("│ <P>rint diskette LABEL │ <L>abel Alignment test │ <N>o Label │"));
    for (;;) {
        int key = get_key();
        if (key == 'L' || key == 'l') {
            if (print_form_label(true) != 0) return;
        } else if (key == 'P' || key == 'p') {
            print_form_label(false);
            return;
        } else if (key == 'N' || key == 'n') {
            return;
        } else {
            beep();
        }
    }
}

// Saves the diskette read, as the user chooses.
void save_diskette() {
    FieldBuffers& f = field_buffers;
    beep();
    show_status_message("Do you want a <S>UMMARY or <D>ETAIL reading?");
    for (;;) {
        int key = get_key();
        if (key == 'S' || key == 's') {
            std::strcpy(f.header, "H");
            std::strcpy(f.rec_type, "S");
            show_status_message("Saving this catalog ... ");
            if (add_catalog_record(catalog_db)) {
                ++record_count;
                show_add_mode();
                beep();
                show_status_message("Cataloging of this Diskete has been COMPLETED ...  Press any key");
                get_key();
            } else {
                win_hide(catalog_window);
            }
            return;
        }
        if (key == 'D' || key == 'd') {
            std::strcpy(f.header, "H");
            std::strcpy(f.rec_type, "D");
            show_status_message("Doing detail cataloging ... ");
            catalog_detail(record_count);
            return;
        }
        beep();
    }
}

// The next form's number: one more than this one (0 for a number that is not
// one). A number the three-character field cannot hold is not offered: the
// field is left empty for the user to fill in.
void next_diskette_number() {
    char* diskno = field_buffers.diskno;
    long next = std::strtol(diskno, nullptr, 10) + 1;
    char text[24];
    std::snprintf(text, sizeof text, "%ld", next);
    if (std::strlen(text) < sizeof field_buffers.diskno) {
        std::strcpy(diskno, text);
    } else {
        diskno[0] = '\0';
    }
}

}  // namespace

int add_catalog_record(Database* db) {
    if (db_add(db, nullptr, field_list) == 1) {
        show_status_message("");
        return -1;
    }
    beep();
    report_engine_error();
    show_status_message(" ");
    return 0;
}

int diskette_on_file(Database* db) {
    const FieldBuffers& f = field_buffers;
    const char* key[] = {f.diskno, f.disktray, f.header, nullptr};
    if (db_find(db, idex1, key) != DB_EXACT) return 0;
    beep();
    return -1;
}

int catalog_diskettes() {
    if (ensure_catalog_exists() != 0 || open_catalog() != 0) return -1;
    clear_field_buffers();
    win_hide(bottom_box);
    show_status_message("Checking Database ... Please wait ...");
    record_count = count_catalog_records(catalog_db, idex1);

    for (;;) {
        start_diskette();
        if (run_form() == FORM_LEAVE) break;
        if (!check_duplicate()) continue;
        // The entries as the form was finished: the detail pass empties them.
        KeptEntries finished = keep_entries();
        if (select_disk_drive() != 0) {
            win_hide(cataloging_window);
            break;
        }
        show_status_message("Reading disk information ... Please wait");
        read_disk_statistics();
        show_disk_information();
        win_hide(cataloging_window);
        win_show(catalog_window, -1, 4, 1);
        beep();
        if (!ask_yes_no("Is this acceptable? .. <Y/N>")) {
            win_hide(catalog_window);
            continue;
        }
        label_step();
        beep();
        if (ask_yes_no("ADD this to DATABASE? <Y/N>")) save_diskette();
        win_hide(catalog_window);
        restore_label_entries(finished);
        next_diskette_number();
    }

    show_status_message("Exiting ADD mode ...   ");
    show_printer_line();
    db_close(catalog_db);
    catalog_db = nullptr;
    win_hide(cataloging_window);
    win_show(bottom_box, 0, 22, 1);
    return 0;
}
