#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/browse/thumb.h"
#include "app/common/catalog.h"
#include "app/common/errors.h"
#include "app/common/form_fields.h"
#include "app/common/menu_keys.h"
#include "app/common/printer.h"
#include "app/common/prompts.h"
#include "app/common/record_display.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/print/labels.h"
#include "app/print/printer_control.h"
#include "app/print/report_lines.h"
#include "app/print/reports.h"
#include "engine/db.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/menu.h"
#include "screen/window.h"

namespace {

// Form entries of the browser's edit fields.
constexpr int ENTRY_TITLE = 6, ENTRY_COMMENT2 = 10;

// The browser's last key: the command read, or the answer to the modify
// question; Esc or "Z" there ends the browser.
int browser_key = 0;

bool ends_browser(int key) {
    return key == KEY_ESC || key == 'Z' || key == 'z';
}

// Waits for Esc after a message, as the browser's end messages do.
void message_until_esc(const char* message) {
    beep();
    show_status_message(message);
    while (get_key() != KEY_ESC) {
    }
}

// The field `i` (schema order) of a copy of the field buffers.
const char* field_of(const FieldBuffers& record, int i) {
    return reinterpret_cast<const char*>(&record) + (field_list[i] - reinterpret_cast<char*>(&field_buffers));
}

bool same_record(const FieldBuffers& a, const FieldBuffers& b) {
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i)
        if (std::strcmp(field_of(a, i), field_of(b, i)) != 0) return false;
    return true;
}

// One browser run. Every command acts on the record on display: before
// Edit, Delete and Print act, the index's current record is made to be that
// record (put_on_shown), or the command is refused. The display and the
// index part only where the browser's rules say so (a record without the
// letter read but not shown, an update that moves the index to the
// following pair), and this is where they are brought together again.
struct Browse {
    Database* db;
    Index* index;
    char* const* key_parts;
    Index* companion;
    char* const* companion_parts;
    const char* letter;
    int letter_position;
    // The record on display as it was read, while one is; the windows show
    // the typed search values before the first one.
    bool showing = false;
    FieldBuffers shown{};

    bool carries_letter() const {
        return std::toupper(static_cast<unsigned char>(key_parts[letter_position][0])) ==
               std::toupper(static_cast<unsigned char>(letter[0]));
    }
    void put_letter() const { std::snprintf(key_parts[letter_position], 2, "%s", letter); }
    // Shows the record in the buffers and remembers it as the one on display.
    void show() {
        show_current_record();
        showing = true;
        shown = field_buffers;
    }
    void show_if_letter() {
        if (carries_letter()) show();
    }
};

// Whether the key of the index's current record still equals the key of
// the record on display.
bool same_key_as_shown(const Browse& b) {
    char* parts[CATALOG_FIELD_COUNT + 1] = {};
    for (int i = 0; b.key_parts[i]; ++i) {
        ptrdiff_t at = b.key_parts[i] - reinterpret_cast<char*>(&field_buffers);
        parts[i] = const_cast<char*>(reinterpret_cast<const char*>(&b.shown) + at);
    }
    return db_key_matches(b.db, b.index, parts) == 1;
}

// Puts the index on the record on display: true when it is there (the
// buffers then hold it); false, with the buffers as displayed, when no
// record is on display or it is no longer in the catalogue.
bool put_on_shown(Browse& b) {
    if (!b.showing) return false;
    if (load_current_record(b.db, b.index) == 1 && same_record(field_buffers, b.shown)) return true;
    field_buffers = b.shown;
    int r = db_find(b.db, b.index, b.key_parts);
    if (r == DB_EXACT) {
        do {
            if (load_current_record(b.db, b.index) != 1) break;
            if (same_record(field_buffers, b.shown)) return true;
        } while (db_next(b.db, b.index) == 1 && same_key_as_shown(b));
    }
    field_buffers = b.shown;
    return false;
}

// Edit, Delete and Print start here: false, after the message, when they
// must not act.
bool acting_on_shown(Browse& b) {
    if (put_on_shown(b)) return true;
    message_until_esc("Record on display NOT found in database ... <ESC> to continue");
    return false;
}

// Steps with `step` (db_next or db_prev) until a record carries the letter;
// the step's last result (1 when one was found).
int step_to_letter(const Browse& b, int (*step)(Database*, Index*)) {
    for (;;) {
        int r = step(b.db, b.index);
        if (r != 1) return r;
        if (load_current_record(b.db, b.index) == 1 && b.carries_letter()) return 1;
    }
}

// The search: 1 with the command loop to follow, 0 to be asked again, -1
// after an engine error.
int search(Browse& b) {
    show_status_message("Searching ......... ");
    int found = db_find(b.db, b.index, b.key_parts);
    if (found == DB_EXACT) {
        if (load_current_record(b.db, b.index) != -1) b.show_if_letter();
        return 1;
    }
    if (found != DB_CLOSEST) {
        report_engine_error();
        return -1;
    }
    beep();
    show_status_message("Exact MATCH not found .... Display Closest MATCH? <Y/N> ..   ");
    for (;;) {
        int key = get_key();
        if (key == 'N' || key == 'n') return 0;
        if (key == 'Y' || key == 'y') break;
        beep();
    }
    show_status_message(" ");
    int loaded = load_current_record(b.db, b.index);
    if (loaded == DB_BEGIN || loaded == DB_END || loaded == -1) {
        beep();
        show_status_message("BOI, EOI, or ERROR encountered ... Press any key");
        get_key();
        return 0;
    }
    if (b.carries_letter() || step_to_letter(b, db_next) == 1) b.show();
    return 1;
}

// Home and End: the first (last) record in the index's order that carries
// the letter. When there is none the display stays, and so does the index.
void first_or_last(Browse& b, bool last) {
    int r = last ? db_last(b.db, b.index) : db_first(b.db, b.index);
    if (r == 1 && load_current_record(b.db, b.index) == 1 &&
        (b.carries_letter() || step_to_letter(b, last ? db_prev : db_next) == 1)) {
        b.show();
        return;
    }
    put_on_shown(b);
}

// Next or previous: 0 when the end was met (the browser asks anew), else 1.
int step_command(Browse& b, bool forward) {
    int r = step_to_letter(b, forward ? db_next : db_prev);
    if (r == (forward ? DB_END : DB_BEGIN)) {
        message_until_esc(forward ? "End of File ...  <ESC> to continue"
                                  : "Beginning of File ...  <ESC> to conitinue");
        return 0;
    }
    if (r == 1) b.show();
    return 1;
}

int match_command(Browse& b) {
    int step = 0, matches = 0;
    for (;;) {
        step = db_next(b.db, b.index);
        if (step == DB_END) break;
        matches = db_key_matches(b.db, b.index, b.key_parts);
        if (matches != 0) break;
    }
    load_current_record(b.db, b.index);
    if (step == DB_END) {
        message_until_esc("No more MATCHES -End of file ... <ESC> to continue");
        return 0;
    }
    if (matches == 1) b.show_if_letter();
    if (matches == 0) {
        message_until_esc("No more MATCHES found ...  <ESC> to continue");
        return 0;
    }
    return 1;
}

// Edits a ring of `count` form entries from `first`; ends on Esc or any
// result outside the ring (Up on the first field, Ctrl-P, Ctrl-W, F1).
void edit_ring(int first, int count) {
    int i = 0;
    for (;;) {
        if (first + i == ENTRY_TITLE) {
            const FormEntry& title = form_table[ENTRY_TITLE];
            screen_put_text(title.column, title.row, clr_black, clr_white, std::string(38, ' ').c_str());
        }
        int r = edit_form_field(first + i, i);
        if (r == count) r = 0;
        if (r < 0 || r >= count) return;
        i = r;
    }
}

// 0 when the browser asks anew, else 1.
int edit_command(Browse& b) {
    if (!acting_on_shown(b)) return 0;
    show_status_message("Enter NEW field data ... <ESC> when done");
    if (file_mode)
        edit_ring(ENTRY_COMMENT2, 1);
    else
        edit_ring(ENTRY_TITLE, 4);
    beep();
    show_status_message("<M>odify this record ... ESC> to cnacel");
    for (;;) {
        browser_key = get_key();
        if (browser_key == 'M' || browser_key == 'm') {
            show_status_message("Modifying this record");
            if (db_update(b.db, b.index, field_list) == -1) {
                report_engine_error();
                put_on_shown(b);
                show_current_record();
                return 1;
            }
            // The index may have moved on to the pair that followed the
            // record's old one: it is put back on the record.
            b.show();
            put_on_shown(b);
            return 1;
        }
        if (browser_key == KEY_ESC) return 1;
        beep();
    }
}

// One record less on the mode line.
void count_removed() {
    --record_count;
    record_count = show_mode_line(record_count, "THUMB");
}

void delete_command(Browse& b) {
    FieldBuffers& f = field_buffers;
    if (!acting_on_shown(b)) return;
    show_status_message("Confirm DELETE this record ... <Y/N>");
    beep();
    for (;;) {
        int key = get_key();
        if (key == 'N' || key == 'n') {
            show_status_message("Aborting DELETE record request ...");
            return;
        }
        if (key == 'Y' || key == 'y') break;
        beep();
    }
    show_status_message("Removing records from database ... Please wait");
    if (db_delete(b.db, b.index) == -1) {
        report_engine_error();
        return;
    }
    count_removed();
    if (f.rec_type[0] != 'D') return;
    // A diskette catalogued with its files: its file records go too.
    std::strcpy(f.rec_type, "R");
    while (record_count > 0 && db_find(b.db, b.companion, b.companion_parts) == DB_EXACT) {
        if (db_delete(b.db, b.companion) == -1) {
            report_engine_error();
            return;
        }
        count_removed();
    }
}

// 0 when the browser asks anew, else 1.
int print_command(Browse& b) {
    FieldBuffers& f = field_buffers;
    if (!acting_on_shown(b)) return 0;
    if (print_type_menu() != 1) return 1;
    PrintJob job;
    if (b.letter[0] == 'R') {
        print_line[0] = '\0';
        if (printer_ready_prompt() == KEY_ESC) return 1;
        if (print_formatted_line("Disk# %3s     Tray# %3s   File type: %-13s", f.diskno, f.disktray,
                                 f.type) == -1 ||
            print_rule(80, '-') == -1)
            return 1;
        std::snprintf(report_title, sizeof report_title, "%s", "-DETAIL-");
        if (print_file_columns(1) == -1 || print_file_entry(1) == -1) return 1;
        if (print_newline() != -1) print_newline();
        return 1;
    }
    std::snprintf(report_title, sizeof report_title, "%s", "-FILENAME LISTING-");
    db_set_mark(b.db, b.index);
    print_diskette_listing(b.db, b.index, b.key_parts, b.companion, b.companion_parts);
    if (db_goto_mark(b.db, b.index) == 1) load_current_record(b.db, b.index);
    b.put_letter();
    return 1;
}

// The Type menu's records.
MenuColours type_colours{{0, 15}, 4, 10, 0};
BorderRecord type_border{0, 15, 's', 's'};
ShadowRecord type_shadow{3, 0, 219};
const char* const TYPE_ITEMS[] = {"    Label     ", "    Label Alignment     ", "    Entire Record ",
                                  "    Cancel", nullptr};
const int16_t TYPE_HOTKEYS[] = {4, 10, 4, 4};
enum TypeItem { TYPE_LABEL, TYPE_LABEL_ALIGNMENT, TYPE_ENTIRE_RECORD, TYPE_CANCEL };
Menu type_record{
    &type_colours, &type_border, &type_shadow, &standard_menu_keys, 0, 15, -1, nullptr, ' ', TYPE_ITEMS, 0, 0,
    TYPE_HOTKEYS};

}  // namespace

int print_type_menu() {
    Window* menu = nullptr;
    type_record.title = cp437("┤ Type ├");
    if (menu_open(&menu, &type_record, nullptr, 0, 0) < 0) {
        show_status_message("Out of memory ... Press any key");
        get_key();
        return -2;
    }
    win_show(menu, 4, 3, 1);
    int result = 0;
    for (;;) {
        int choice = menu_run(menu);
        if (choice == TYPE_LABEL) {
            bool ready = printer_ready_prompt() != KEY_ESC;
            win_hide(menu);
            win_destroy(&menu);
            if (ready) {
                PrintJob job;
                print_catalog_label();
            }
            return -1;
        }
        if (choice == TYPE_LABEL_ALIGNMENT) {
            if (printer_ready_prompt() != KEY_ESC) print_label_alignment();
            continue;
        }
        if (choice == TYPE_ENTIRE_RECORD || choice == TYPE_CANCEL) {
            result = choice == TYPE_ENTIRE_RECORD ? 1 : 2;
            break;
        }
        beep();
    }
    win_hide(menu);
    win_destroy(&menu);
    return result;
}

int thumb_browse(Database* db, Index* index, char* const* key_parts, Index* companion_index,
                 char* const* companion_key_parts, const char* letter, int letter_position) {
    Browse b{db, index, key_parts, companion_index, companion_key_parts, letter, letter_position};
    int searched = search(b);
    if (searched != 1) return searched;
    for (;;) {
        show_status_message(
            cp437("│<E>dit │<D>elete │<N>ext│<M>atch│<P>revious│p<R>int│<Home>│<End>│<ESC> cancel"));
        browser_key = get_key();
        switch (browser_key) {
            case KEY_HOME:
                first_or_last(b, false);
                break;
            case KEY_END:
                first_or_last(b, true);
                break;
            case 'N':
            case 'n':
                if (step_command(b, true) == 0) return 0;
                break;
            case 'P':
            case 'p':
                if (step_command(b, false) == 0) return 0;
                break;
            case 'M':
            case 'm':
                if (match_command(b) == 0) return 0;
                break;
            case 'E':
            case 'e':
                if (edit_command(b) == 0) return 0;
                break;
            case 'D':
            case 'd':
                delete_command(b);
                return 0;
            case 'R':
            case 'r':
                if (print_command(b) == 0) return 0;
                break;
            default:
                break;
        }
        if (ends_browser(browser_key)) return -1;
    }
}
