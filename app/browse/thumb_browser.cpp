#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/browse/thumb.h"
#include "app/common/catalog.h"
#include "app/common/errors.h"
#include "app/common/form_fields.h"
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

struct Browse {
    Database* db;
    Index* index;
    char* const* key_parts;
    Index* companion;
    char* const* companion_parts;
    const char* letter;
    int letter_position;

    bool carries_letter() const {
        return std::toupper(static_cast<unsigned char>(key_parts[letter_position][0])) ==
               std::toupper(static_cast<unsigned char>(letter[0]));
    }
    void put_letter() const { std::snprintf(key_parts[letter_position], 2, "%s", letter); }
    void show_if_letter() const {
        if (carries_letter()) show_current_record();
    }
};

// Steps with `step` (db_next or db_prev) until a record carries the letter;
// the step's last result (1 when one was found).
int step_to_letter(const Browse& b, int (*step)(Database*, Index*)) {
    for (;;) {
        int r = step(b.db, b.index);
        if (r != 1) return r;
        if (load_current_record(b.db, b.index) == 1 && b.carries_letter()) return 1;
    }
}

// The search: 0 shown or to be asked again, -1 after an engine error.
int search(const Browse& b) {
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
    if (b.carries_letter() || step_to_letter(b, db_next) == 1) show_current_record();
    return 1;
}

void first_or_last(const Browse& b, bool last) {
    if ((last ? db_last(b.db, b.index) : db_first(b.db, b.index)) != 1) return;
    load_current_record(b.db, b.index);
    b.put_letter();
    if (db_find(b.db, b.index, b.key_parts) == DB_EXACT) load_current_record(b.db, b.index);
    b.show_if_letter();
}

// Next or previous: 0 when the end was met (the browser asks anew), else 1.
int step_command(const Browse& b, bool forward) {
    int r = step_to_letter(b, forward ? db_next : db_prev);
    if (r == (forward ? DB_END : DB_BEGIN)) {
        message_until_esc(forward ? "End of File ...  <ESC> to continue"
                                  : "Beginning of File ...  <ESC> to conitinue");
        return 0;
    }
    if (r == 1) show_current_record();
    return 1;
}

int match_command(const Browse& b) {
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

void edit_command(const Browse& b) {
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
            if (db_update(b.db, b.index, field_list) == -1) report_engine_error();
            show_current_record();
            return;
        }
        if (browser_key == KEY_ESC) return;
        beep();
    }
}

// One record less on the mode line.
void count_removed() {
    --record_count;
    record_count = show_mode_line(record_count, "THUMB");
}

void delete_command(const Browse& b) {
    FieldBuffers& f = field_buffers;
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

void print_command(const Browse& b) {
    FieldBuffers& f = field_buffers;
    if (print_type_menu() != 1) return;
    PrintJob job;
    if (b.letter[0] == 'R') {
        print_line[0] = '\0';
        if (printer_ready_prompt() == 27) return;
        if (print_formatted_line("Disk# %3s     Tray# %3s   File type: %-13s", f.diskno, f.disktray,
                                 f.type) == -1 ||
            print_rule(80, '-') == -1)
            return;
        std::snprintf(report_title, sizeof report_title, "%s", "-DETAIL-");
        if (print_file_columns(1) == -1 || print_file_entry(1) == -1) return;
        if (print_newline() != -1) print_newline();
        return;
    }
    std::snprintf(report_title, sizeof report_title, "%s", "-FILENAME LISTING-");
    db_set_mark(b.db, b.index);
    print_diskette_listing(b.db, b.index, b.key_parts, b.companion, b.companion_parts);
    if (db_goto_mark(b.db, b.index) == 1) load_current_record(b.db, b.index);
    b.put_letter();
}

// The Type menu's records.
MenuKeys type_keys{{0x4700, 0x4F00, 0x4800, 0x5000, 0x1C0D, 0x001B, 0x4900, 0x5100, 0x0000}, nullptr};
MenuColours type_colours{{0, 15}, 4, 10, 0};
BorderRecord type_border{0, 15, 's', 's'};
ShadowRecord type_shadow{3, 0, 219};
const char* const TYPE_ITEMS[] = {"    Label     ", "    Label Alignment     ", "    Entire Record ",
                                  "    Cancel", nullptr};
const int16_t TYPE_HOTKEYS[] = {4, 10, 4, 4};
Menu type_record{&type_colours, &type_border, &type_shadow, &type_keys, 0, 15,          -1,
                 nullptr,       ' ',          TYPE_ITEMS,   0,          0, TYPE_HOTKEYS};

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
        if (choice == 0) {
            bool ready = printer_ready_prompt() != 27;
            win_hide(menu);
            win_destroy(&menu);
            if (ready) {
                PrintJob job;
                print_catalog_label();
            }
            return -1;
        }
        if (choice == 1) {
            if (printer_ready_prompt() != 27) print_label_alignment();
            continue;
        }
        if (choice == 2 || choice == 3) {
            result = choice == 2 ? 1 : 2;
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
    const Browse b{db, index, key_parts, companion_index, companion_key_parts, letter, letter_position};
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
                edit_command(b);
                break;
            case 'D':
            case 'd':
                delete_command(b);
                return 0;
            case 'R':
            case 'r':
                print_command(b);
                break;
            default:
                break;
        }
        if (ends_browser(browser_key)) return -1;
    }
}
