// The main menu and its five sub-menus. Each sub-menu has one dispatch
// place, its switch on the chosen item, where the features are called.
//
// Every menu runs on one key table (Home, End, Up, Down, Enter; Esc and PgUp
// in the page slots, which a menu without a virtual screen ignores; PgDn and
// the code 0 in the hook slots, never set) and has hot keys: the letter at
// the position given per item.
#include "app/browse/thumb.h"
#include "app/catalog/cataloguing.h"
#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/errors.h"
#include "app/common/menu_keys.h"
#include "app/common/printer.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "app/frame/menus.h"
#include "app/maintenance/maintenance.h"
#include "app/print/labels.h"
#include "app/print/printer_control.h"
#include "app/print/report_menu.h"
#include "engine/db.h"
#include "screen/display.h"
#include "screen/keys.h"

// Builds six menu windows from static records, then runs the main menu, which passes each chosen
// row to a sub-menu loop or a feature. Each sub-menu loop shows its window and calls menu_run
// until its Return row is chosen. An out-of-range result runs the menu again, and blink is
// switched off after each feature. open_menus must run before any loop, since every window pointer
// starts null. Reports, labels and utilities show the main menu again themselves; after thumb,
// catalog and the shell, main_menu_loop shows it.
Window* main_menu = nullptr;
Window* thumb_menu = nullptr;
Window* reports_menu = nullptr;
Window* labels_menu = nullptr;
Window* utilities_menu = nullptr;
Window* printer_menu = nullptr;

namespace {

MenuColours menu_colours{{0, 15}, 4, 10, 0};
BorderRecord menu_border{0, 15, 's', 's'};
MenuColours printer_menu_colours{{11, 1}, 15, 0, 15};
BorderRecord printer_menu_border{0, 11, 's', 's'};
ShadowRecord menu_shadow{3, 0, 219};

// The reports menu row being run (with_catalog takes a plain function).
int chosen_row = 0;

const char* const MAIN_ITEMS[] = {
    "    Catalog a Diskette     ",
    "    Thumb thru Vorn ",
    "    Index Reports ",
    "    Label Utilities  ",
    "    Database Utilities  ",
    "    Select Printer Type ",
    "    Dos Shell ",
    "    QUIT To DOS ",
    nullptr,
};
// An offset into each item string. For example, 13 in "    Database Utilities  " falls on the 'U',
// because four spaces and "Database " come before it.
const int16_t MAIN_HOTKEYS[] = {4, 4, 4, 4, 13, 4, 4, 4};
// menu_run's result is compared with these values, so their order must match the rows of
// MAIN_ITEMS.
enum MainItem { CATALOG, THUMB, REPORTS, LABELS, UTILITIES, PRINTER, DOS_SHELL, QUIT };

const char* const THUMB_ITEMS[] = {
    "    Disk and Tray Number     ",
    "    Category of Diskette ",
    "    Subject of Diskette",
    "    Filename ",
    "    Return ",
    nullptr,
};
const int16_t THUMB_HOTKEYS[] = {4, 4, 4, 4, 4};
// The searches in the order of the search kinds of app/browse/thumb.h.
enum ThumbItem { BY_DISK_AND_TRAY, BY_CATEGORY, BY_SUBJECT, BY_FILENAME, THUMB_RETURN };

const char* const REPORT_ITEMS[] = {
    "    Diskette Detail Listing          ",
    "    Tray Index Summary  ",
    "    Filename Index Listing/search ",
    "    Category Index Listing/search ",
    "    Subject Index Listing/search ",
    "    Title Index Listing/search ",
    "    Return ",
    nullptr,
};
const int16_t REPORT_HOTKEYS[] = {4, 4, 4, 4, 4, 10, 4};
// The report rows of app/print/report_menu.h, then "Return".
constexpr int REPORTS_RETURN = REPORT_ROW_COUNT;

const char* const LABEL_ITEMS[] = {
    "    Cataloged Diskette Labels by DATE   ",
    "    Cataloged Diskette Labels by TRAY ",
    "    Backup Diskette Labels ",
    "    Print Label Alignment ",
    "    Free-Form Labels ",
    "    Return ",
    nullptr,
};
// 33 falls on "DATE" and "TRAY" in the first two items, whose text is the same up to that word.
const int16_t LABEL_HOTKEYS[] = {33, 33, 4, 4, 4, 4};
enum LabelItem {
    LABELS_BY_DATE,
    LABELS_BY_TRAY,
    BACKUP_LABELS,
    LABEL_ALIGNMENT,
    FREE_FORM_LABELS,
    LABELS_RETURN
};

const char* const UTILITY_ITEMS[] = {
    "    Reorder Tray",
    "    Create New Index file        ",
    "    Rebuild Data file ",
    "    Set new path for database ",
    "    Create NEW database ",
    "    Destroy EXISTING database",
    "    Return ",
    nullptr,
};
// Reorder takes 'T', the index file takes 'I' and the data file takes 'b'. Together with 'S', 'C',
// 'D' and 'R' in the others, no two items share a letter.
const int16_t UTILITY_HOTKEYS[] = {12, 15, 6, 4, 4, 4, 4};
enum UtilityItem {
    REORDER_TRAY,
    NEW_INDEX_FILE,
    REBUILD_DATA_FILE,
    NEW_DATA_PATH,
    NEW_DATABASE,
    DESTROY_DATABASE,
    UTILITIES_RETURN
};

const char* const PRINTER_ITEMS[] = {
    "    Epson Compatible     ", "    Brother M-1049  ", "    Tandy DMP-200 ",
    "    Toshiba P321/P351 ",    "    Return  ",         nullptr,
};
// 12 falls on the 'P' of "P321", because 'T' at offset 4 is already Tandy's.
const int16_t PRINTER_HOTKEYS[] = {4, 4, 4, 12, 4};
// The printer types of app/common/printer.h in their order, then "Return".
constexpr int PRINTER_RETURN = PRINTER_TYPE_COUNT;

// A menu record in the looks of every menu but the printer's.
Menu standard_menu(const char* const* items, const int16_t* hotkeys) {
    // Each record shares the colours, border, shadow and key table of every other standard menu.
    // Its title is left null until open_menu sets it.
    return Menu{
        &menu_colours, &menu_border, &menu_shadow, &standard_menu_keys, 0, 15, -1, nullptr, ' ', items, 0, 0,
        hotkeys};
}

Menu main_record = standard_menu(MAIN_ITEMS, MAIN_HOTKEYS);
Menu thumb_record = standard_menu(THUMB_ITEMS, THUMB_HOTKEYS);
Menu reports_record = standard_menu(REPORT_ITEMS, REPORT_HOTKEYS);
Menu labels_record = standard_menu(LABEL_ITEMS, LABEL_HOTKEYS);
Menu utilities_record = standard_menu(UTILITY_ITEMS, UTILITY_HOTKEYS);
// Differs from standard_menu only in its colour and border records and the 11 in place of 15.
Menu printer_record{&printer_menu_colours,
                    &printer_menu_border,
                    &menu_shadow,
                    &standard_menu_keys,
                    0,
                    11,
                    -1,
                    nullptr,
                    ' ',
                    PRINTER_ITEMS,
                    0,
                    0,
                    PRINTER_HOTKEYS};

// The title is set before menu_open, which builds the window from the record. A negative result
// goes to fatal_out_of_memory.
void open_menu(Window** window, Menu* record, const char* title) {
    record->title = cp437(title);
    if (menu_open(window, record, nullptr, 0, 0) < 0) fatal_out_of_memory();
}

// The left edge that puts a menu's middle on column 40.
int centred_on_40(const Window* menu) {
    // A width of 30 gives a left edge of 25, so the menu spans columns 25 to 54.
    return 40 - menu->width / 2;
}

// The frame of every report and catalogue label item: the catalogue must
// exist (a failed check beeps), is opened, and is closed again.
void with_catalog(void (*work)()) {
    // When the check fails, the feature never runs.
    if (ensure_catalog_exists() != 0) {
        beep();
        return;
    }
    if (open_catalog() != 0) return;
    if (work) work();
    // catalog_db is cleared after closing, so the catalogue is left closed while the menus run.
    db_close(catalog_db);
    catalog_db = nullptr;
}

void run_thumb_menu() {
    win_show(thumb_menu, centred_on_40(thumb_menu), 5, 1);
    for (;;) {
        int choice = menu_run(thumb_menu);
        if (choice == THUMB_RETURN) break;
        // Any other result, such as a negative one, shows the menu again without a search.
        if (choice < BY_DISK_AND_TRAY || choice > BY_FILENAME) continue;
        win_hide(thumb_menu);
        // Rows map onto consecutive search kinds; for example, BY_SUBJECT (row 2) becomes
        // THUMB_DISK_AND_TRAY + 2.
        thumb_search(choice - BY_DISK_AND_TRAY + THUMB_DISK_AND_TRAY);
        display_set_blink(0);
        win_show(thumb_menu, centred_on_40(thumb_menu), 5, 1);
    }
    win_hide(thumb_menu);
}

void run_reports_menu() {
    for (;;) {
        // The main menu is hidden on every pass, not once, because it is hidden again after each
        // report.
        win_hide(main_menu);
        win_show(reports_menu, -1, 5, 1);
        display_set_blink(0);
        int choice = menu_run(reports_menu);
        if (choice == REPORTS_RETURN) break;
        if (choice < REPORT_DETAIL || choice >= REPORT_ROW_COUNT) continue;
        chosen_row = choice;
        // A lambda without captures converts to the plain function pointer with_catalog takes, so
        // the row travels through chosen_row instead.
        with_catalog([] { run_index_report(chosen_row); });
        display_set_blink(0);
    }
    win_hide(reports_menu);
    show_main_menu();
}

void run_labels_menu() {
    win_show(labels_menu, -1, 6, 1);
    for (;;) {
        int choice = menu_run(labels_menu);
        if (choice == LABELS_RETURN) break;
        switch (choice) {
            case LABELS_BY_DATE:
                // true prints the labels by date and false by tray, each inside the open-and-close
                // frame of with_catalog.
                with_catalog([] { run_label_run(true); });
                break;
            case LABELS_BY_TRAY:
                with_catalog([] { run_label_run(false); });
                break;
            case BACKUP_LABELS:
                backup_label_form();
                break;
            case LABEL_ALIGNMENT:
                // The alignment page is printed only when the ready prompt is not left with Esc.
                if (printer_ready_prompt() != KEY_ESC) print_label_alignment();
                break;
            case FREE_FORM_LABELS:
                free_form_label_screen();
                break;
            default:
                // An unknown result skips the blink reset below and runs the menu again.
                continue;
        }
        display_set_blink(0);
    }
    win_hide(labels_menu);
    show_main_menu();
    display_set_blink(0);
}

void run_utilities_menu() {
    win_show(utilities_menu, centred_on_40(utilities_menu), 6, 1);
    for (;;) {
        int choice = menu_run(utilities_menu);
        if (choice == UTILITIES_RETURN) break;
        switch (choice) {
            case REORDER_TRAY:
                reorder_tray_action();
                break;
            case NEW_INDEX_FILE:
                create_new_index_file();
                break;
            case REBUILD_DATA_FILE:
                rebuild_data_file_action();
                break;
            case NEW_DATA_PATH:
                set_new_data_path();
                break;
            case NEW_DATABASE:
                create_new_database_action();
                break;
            case DESTROY_DATABASE:
                destroy_database_action();
                break;
            default:
                // An unknown result skips the blink reset and runs the menu again.
                continue;
        }
        display_set_blink(0);
    }
    win_hide(utilities_menu);
    show_main_menu();
}

void run_printer_menu() {
    win_show(printer_menu, 5, 10, 1);
    for (;;) {
        int choice = menu_run(printer_menu);
        // The printer menu stays up after a type is chosen. Picking row 2 sets printer_type to 2
        // and calls select_printer(2), and only Return leaves.
        if (choice < 0 || choice > PRINTER_RETURN) continue;
        if (choice < PRINTER_RETURN) {
            printer_type = static_cast<int16_t>(choice);
            select_printer(choice);
        }
        display_set_blink(0);
        // Return still gets the blink reset before the loop ends.
        if (choice == PRINTER_RETURN) break;
    }
    win_hide(printer_menu);
}

}  // namespace

// Must run once before show_main_menu or main_menu_loop, which use these windows.
void open_menus() {
    open_menu(&main_menu, &main_record, "┤ Kestle Main ├");
    open_menu(&thumb_menu, &thumb_record, "┤ Item Selection Criteria ├");
    open_menu(&reports_menu, &reports_record, "┤ Reports Menu ├");
    open_menu(&labels_menu, &labels_record, "┤ Print Label Menu ├");
    open_menu(&utilities_menu, &utilities_record, "┤ Database Utilities Vorn ├");
    open_menu(&printer_menu, &printer_record, "┤ Kestle Printer Select ├");
}

void show_main_menu() {
    win_show(main_menu, centred_on_40(main_menu), 4, 1);
}

// QUIT returns with the main menu still shown.
void main_menu_loop() {
    for (;;) {
        int choice = menu_run(main_menu);
        if (choice == QUIT) return;
        // The printer menu is drawn on top, so the main menu is neither hidden nor shown again
        // here.
        if (choice == PRINTER) {  // over the main menu, which stays up
            run_printer_menu();
            display_set_blink(0);
            continue;
        }
        // Any result outside CATALOG to DOS_SHELL runs the menu again without hiding it.
        if (choice < CATALOG || choice > DOS_SHELL) continue;
        win_hide(main_menu);
        switch (choice) {
            case CATALOG:
                catalog_diskettes();
                break;
            case THUMB:
                run_thumb_menu();
                break;
            case REPORTS:
                run_reports_menu();
                break;
            case LABELS:
                run_labels_menu();
                break;
            case UTILITIES:
                run_utilities_menu();
                break;
            case DOS_SHELL:
                command_shell();
                break;
        }
        // For reports, labels and utilities, which already showed the main menu themselves, this
        // shows it a second time.
        show_main_menu();
        display_set_blink(0);
    }
}
