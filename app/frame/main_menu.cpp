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

Window* main_menu = nullptr;
Window* thumb_menu = nullptr;
Window* reports_menu = nullptr;
Window* labels_menu = nullptr;
Window* utilities_menu = nullptr;
Window* printer_menu = nullptr;

namespace {

MenuKeys menu_keys{{0x4700, 0x4F00, 0x4800, 0x5000, 0x1C0D, 0x001B, 0x4900, 0x5100, 0x0000}, nullptr};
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
const int16_t MAIN_HOTKEYS[] = {4, 4, 4, 4, 13, 4, 4, 4};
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

const char* const LABEL_ITEMS[] = {
    "    Cataloged Diskette Labels by DATE   ",
    "    Cataloged Diskette Labels by TRAY ",
    "    Backup Diskette Labels ",
    "    Print Label Alignment ",
    "    Free-Form Labels ",
    "    Return ",
    nullptr,
};
const int16_t LABEL_HOTKEYS[] = {33, 33, 4, 4, 4, 4};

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
const int16_t UTILITY_HOTKEYS[] = {12, 15, 6, 4, 4, 4, 4};

const char* const PRINTER_ITEMS[] = {
    "    Epson Compatible     ", "    Brother M-1049  ", "    Tandy DMP-200 ",
    "    Toshiba P321/P351 ",    "    Return  ",         nullptr,
};
const int16_t PRINTER_HOTKEYS[] = {4, 4, 4, 12, 4};

Menu main_record{&menu_colours, &menu_border, &menu_shadow, &menu_keys, 0, 15,          -1,
                 nullptr,       ' ',          MAIN_ITEMS,   0,          0, MAIN_HOTKEYS};
Menu thumb_record{&menu_colours, &menu_border, &menu_shadow, &menu_keys, 0, 15,           -1,
                  nullptr,       ' ',          THUMB_ITEMS,  0,          0, THUMB_HOTKEYS};
Menu reports_record{
    &menu_colours, &menu_border, &menu_shadow, &menu_keys, 0, 15, -1, nullptr, ' ', REPORT_ITEMS, 0, 0,
    REPORT_HOTKEYS};
Menu labels_record{&menu_colours, &menu_border, &menu_shadow, &menu_keys, 0, 15,           -1,
                   nullptr,       ' ',          LABEL_ITEMS,  0,          0, LABEL_HOTKEYS};
Menu utilities_record{
    &menu_colours,  &menu_border, &menu_shadow, &menu_keys, 0, 15, -1, nullptr, ' ', UTILITY_ITEMS, 0, 0,
    UTILITY_HOTKEYS};
Menu printer_record{&printer_menu_colours,
                    &printer_menu_border,
                    &menu_shadow,
                    &menu_keys,
                    0,
                    11,
                    -1,
                    nullptr,
                    ' ',
                    PRINTER_ITEMS,
                    0,
                    0,
                    PRINTER_HOTKEYS};

void open_menu(Window** window, Menu* record, const char* title) {
    record->title = cp437(title);
    if (menu_open(window, record, nullptr, 0, 0) < 0) fatal_out_of_memory();
}

// The left edge that puts a menu's middle on column 40.
int centred_on_40(const Window* menu) {
    return 40 - menu->width / 2;
}

// The frame of every report and catalogue label item: the catalogue must
// exist (a failed check beeps), is opened, and is closed again.
void with_catalog(void (*work)()) {
    if (ensure_catalog_exists() != 0) {
        beep();
        return;
    }
    if (open_catalog() != 0) return;
    if (work) work();
    db_close(catalog_db);
    catalog_db = nullptr;
}

void run_thumb_menu() {
    win_show(thumb_menu, centred_on_40(thumb_menu), 5, 1);
    for (;;) {
        int choice = menu_run(thumb_menu);
        if (choice == 4) break;  // "    Return "
        if (choice < 0 || choice > 3) continue;
        win_hide(thumb_menu);
        thumb_search(choice + 1);
        display_set_blink(0);
        win_show(thumb_menu, centred_on_40(thumb_menu), 5, 1);
    }
    win_hide(thumb_menu);
}

void run_reports_menu() {
    for (;;) {
        win_hide(main_menu);
        win_show(reports_menu, -1, 5, 1);
        display_set_blink(0);
        int choice = menu_run(reports_menu);
        if (choice == 6) break;  // "    Return "
        if (choice < 0 || choice >= REPORT_ROW_COUNT) continue;
        chosen_row = choice;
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
        if (choice == 5) break;  // "    Return "
        switch (choice) {
            case 0:  // labels by date
                with_catalog([] { run_label_run(true); });
                break;
            case 1:  // labels by tray
                with_catalog([] { run_label_run(false); });
                break;
            case 2:
                backup_label_form();
                break;
            case 3:
                if (printer_ready_prompt() != 27) print_label_alignment();
                break;
            case 4:
                free_form_label_screen();
                break;
            default:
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
        if (choice == 6) break;  // "    Return "
        switch (choice) {
            case 0:
                reorder_tray_action();
                break;
            case 1:
                create_new_index_file();
                break;
            case 2:
                rebuild_data_file_action();
                break;
            case 3:
                set_new_data_path();
                break;
            case 4:
                create_new_database_action();
                break;
            case 5:
                destroy_database_action();
                break;
            default:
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
        if (choice < 0 || choice > 4) continue;
        if (choice < 4) {
            printer_type = static_cast<int16_t>(choice);
            select_printer(choice);
        }
        display_set_blink(0);
        if (choice == 4) break;  // "    Return  "
    }
    win_hide(printer_menu);
}

}  // namespace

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

void main_menu_loop() {
    for (;;) {
        int choice = menu_run(main_menu);
        if (choice == QUIT) return;
        if (choice == PRINTER) {  // over the main menu, which stays up
            run_printer_menu();
            display_set_blink(0);
            continue;
        }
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
        show_main_menu();
        display_set_blink(0);
    }
}
