// One search kind of the browser: the windows, the search values asked for
// in place, and the browser run on them until the user leaves.
#include <cstring>
#include <string>

#include "app/browse/thumb.h"
#include "app/common/catalog.h"
#include "app/common/form_fields.h"
#include "app/common/prompts.h"
#include "app/common/record_display.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "engine/db.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

struct SearchField {
    int entry;  // form entry edited in place
    const char* prompt;
};

struct SearchKind {
    SearchField fields[2];
    int field_count;
};

// Form entries of the search fields.
constexpr int ENTRY_DISKNO = 11, ENTRY_DISKTRAY = 12, ENTRY_CATEGORY = 13, ENTRY_SUBJECT = 14,
              ENTRY_FILENAME = 15;

const SearchKind SEARCH_KINDS[] = {
    {{{ENTRY_DISKNO, "Enter 'DISK NUMBER'...  <ESC> cancel"},
      {ENTRY_DISKTRAY, "Enter 'TRAY NUMBER' ... <ESC> cancel "}},
     2},
    {{{ENTRY_CATEGORY, "Enter 'CATEGORY'...  <ESC> to cancel"}}, 1},
    {{{ENTRY_SUBJECT, "Enter 'SUBJECT'...     <ESC> to cancel"}}, 1},
    {{{ENTRY_FILENAME, "Enter 'FILENAME'...     <ESC> cancel"}}, 1},
};

// Asks for the search values in order: a field is asked again until the
// key that ended it moves past it, and Up goes back to an earlier one.
// False for Esc.
bool ask_search_values(const SearchKind& kind) {
    int i = 0;
    while (i < kind.field_count) {
        show_status_message(kind.fields[i].prompt);
        int next = edit_form_field(kind.fields[i].entry, i);
        if (next == EDIT_ESC) return false;
        if (next == i + 1)
            i = next;
        else if (next >= 0 && next < i)
            i = next;
    }
    return true;
}

// The file window's top border without the disk, tray and type captions.
void plain_file_window_border() {
    std::string rule;
    for (int i = 0; i < 65; ++i) rule += cp437("═");
    win_put_text(file_window, 5, 0, clr_blue, clr_white, rule.c_str());
}

void leave(int kind) {
    if (kind == THUMB_FILENAME) {
        win_hide(file_window);
        file_mode = false;
        win_hide(comment_window);
        plain_file_window_border();
    } else {
        win_hide(catalog_window);
    }
    show_printer_line();
    win_show(bottom_box, 0, 22, 1);
    db_close(catalog_db);
    catalog_db = nullptr;
}

void browse_files() {
    FieldBuffers& f = field_buffers;
    // The window may still carry the progress of the last detail reading
    // on its top border.
    plain_file_window_border();
    win_show(file_window, -1, 8, 1);
    file_mode = true;
    win_show(comment_window, -1, 16, 1);
    char* const key[] = {f.filename, f.rec_type, nullptr};
    for (;;) {
        f.filename[0] = '\0';
        draw_file_form();
        if (!ask_search_values(SEARCH_KINDS[THUMB_FILENAME - 1])) return;
        draw_file_form();
        std::strcpy(f.rec_type, "R");
        if (thumb_browse(catalog_db, idex4, key, idex4, key, "R", 1) != 0) return;
        plain_file_window_border();
    }
}

// One search of a diskette kind: true to ask for a new value.
bool browse_diskettes(int kind) {
    FieldBuffers& f = field_buffers;
    char* const by_disk[] = {f.diskno, f.disktray, f.header, nullptr};
    char* const by_category[] = {f.disk_cat, f.header, nullptr};
    char* const by_subject[] = {f.disk_sub, f.header, nullptr};
    char* const files[] = {f.diskno, f.disktray, f.rec_type, nullptr};
    Index* index = kind == THUMB_DISK_AND_TRAY ? idex1 : kind == THUMB_CATEGORY ? idex6 : idex7;
    char* const* key = kind == THUMB_DISK_AND_TRAY ? by_disk
                       : kind == THUMB_CATEGORY    ? by_category
                                                   : by_subject;
    int letter_position = kind == THUMB_DISK_AND_TRAY ? 2 : 1;
    if (!ask_search_values(SEARCH_KINDS[kind - 1])) return false;
    std::strcpy(f.header, "H");
    return thumb_browse(catalog_db, index, key, idex1a, files, "H", letter_position) == 0;
}

}  // namespace

int thumb_search(int kind) {
    if (kind < THUMB_DISK_AND_TRAY || kind > THUMB_FILENAME) return 0;
    file_mode = false;
    if (ensure_catalog_exists() != 0 || open_catalog() != 0) return -1;
    if (kind != THUMB_FILENAME) win_show(catalog_window, -1, 4, 1);
    win_hide(bottom_box);
    show_status_message("Checking Database ... Please wait ...");
    record_count = count_catalog_records(catalog_db, idex1);
    for (;;) {
        clear_field_buffers();
        draw_catalog_form();
        record_count = show_mode_line(record_count, "THUMB");
        if (record_count == 0) {
            beep();
            show_status_message("Database is EMPTY ... Cannot perform this service. <ESC> to continue");
            while (get_key() != KEY_ESC) {
            }
            break;
        }
        if (kind == THUMB_FILENAME) {
            browse_files();
            break;
        }
        if (!browse_diskettes(kind)) break;
    }
    leave(kind);
    return 0;
}
