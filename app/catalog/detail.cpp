// The detail pass: the header record, then one file record per directory
// entry matching disk_filter, in the order DOS returns them, each shown in
// file_window, with an optional comment typed in comment_window.
//
// The percentage is entries stored x 100 over the files and sub-directories
// the reading counted (at least 1); the label and the "." and ".." entries
// are stored too but not counted, so it can pass 100.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/catalog/cataloguing.h"
#include "app/catalog/disk_reading.h"
#include "app/common/catalog.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "platform/bios/shutdown.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

constexpr char SPINNER[] = "\\|/-";
constexpr int COMMENT_WIDTH = 55;
// What edit_file_comment returns after Enter.
constexpr int COMMENT_SAVED = 6;

// The state of one pass.
struct DetailPass {
    long entry = 1;  // the number of the next file record
    int spinner = 0;
    char total_files[sizeof field_buffers.no_files];
    char total_directories[sizeof field_buffers.no_dir];
};
DetailPass pass;

const char* const WORKING = "Working .... Please wait... <ESC> cancel";

void show_add_mode() {
    show_mode_line(record_count, "ADD");
}

// With comments off, between entries: true to go on, false when the user
// stopped the pass. A key other than Esc (or ";", "[", "{", which share its
// low five bits) is read and dropped.
bool go_on_without_comments() {
    for (;;) {
        int word = kbd_read_if_ready();
        if (word == -1 || (word & 0x1F) != 0x1B) return true;
        show_status_message("Abort selected ... Are You SURE? <Y/N>");
        for (;;) {
            int key = get_key();
            if (key == 'Y' || key == 'y') return false;
            if (key == 'N' || key == 'n') break;
            beep();
        }
        show_status_message(WORKING);
    }
}

enum EntryResult { ENTRY_NEXT, ENTRY_STOP, ENTRY_FAILED };

// With comments on: save (with a comment), skip or stop.
EntryResult commented_entry() {
    switch (ask_save_skip_cancel()) {
        case KEY_ENTER: {
            win_show(comment_window, -1, 17, 1);
            show_status_message("Enter comment for this FILE ...");
            int result;
            do {
                result = edit_file_comment();
            } while (result != COMMENT_SAVED && result != EDIT_ESC && result != KEY_ESC);
            if (result != COMMENT_SAVED) {
                win_hide(comment_window);
                return ENTRY_STOP;
            }
            show_status_message("Saving ....");
            win_hide(comment_window);
            if (!save_file_record()) return ENTRY_FAILED;
            ++record_count;
            show_add_mode();
            return ENTRY_NEXT;
        }
        case KEY_ESC:
            return ENTRY_STOP;
        default:  // Space or "C": not stored
            return ENTRY_NEXT;
    }
}

}  // namespace

int save_header_for_detail() {
    if (!add_catalog_record(catalog_db)) return 0;
    ++record_count;
    show_add_mode();
    FieldBuffers& f = field_buffers;
    for (char* field : {f.disktitle, f.disk_cat, f.disk_sub, f.datemo, f.dateda, f.dateyr, f.volumeid,
                        f.no_files, f.no_dir, f.used, f.avail, f.labeldate, f.header, f.comment1})
        field[0] = '\0';
    std::strcpy(f.rec_type, "R");
    return -1;
}

int save_file_record() {
    pass.spinner = (pass.spinner + 1) % 4;
    if (!add_catalog_record(catalog_db)) return 0;
    long long total = std::atol(pass.total_files) + std::atol(pass.total_directories);
    if (total == 0) total = 1;
    long long percent = 100 * static_cast<long long>(pass.entry) / total;
    screen_put_text(0, 23, clr_black, clr_white, WORKING);
    screen_printf(76, 23, clr_black, clr_white, "[%c]", SPINNER[pass.spinner]);
    win_printf(file_window, -1, 0, clr_blue, clr_white, cp437("══╡ %.2lld%% Completed ╞═"), percent);
    FieldBuffers& f = field_buffers;
    for (char* field :
         {f.comment2, f.filename, f.date, f.size, f.time, f.read, f.hidden, f.system, f.archive})
        field[0] = '\0';
    ++pass.entry;
    // Between two records: an end asked for from outside comes here.
    pc_safe_point();
    return -1;
}

int ask_save_skip_cancel() {
    show_status_message(cp437("<ENTER> saves │ <SPACE> skips │ <ESC> cancel"));
    for (;;) {
        int key = get_key();
        if (key == KEY_ENTER || key == KEY_ESC || key == ' ') return key;
        if (key == 'C' || key == 'c') return 'c';
        beep();
    }
}

int edit_file_comment() {
    char* comment = field_buffers.comment2;
    comment[0] = '\0';
    std::string field = "[" + std::string(COMMENT_WIDTH, '_') + "]";
    screen_put_text(12, 18, clr_white, clr_blue, field.c_str());
    int result = edit_line(14, 19, COMMENT_WIDTH, comment, EDIT_ANY);
    if (result != EDIT_ENTER) return result;
    std::string dots = " " + std::string(COMMENT_WIDTH, '.') + " ";
    draw_prompt(19, 13, dots.c_str(), comment);
    return COMMENT_SAVED;
}

int32_t catalog_detail(int32_t count) {
    record_count = count;
    pass = DetailPass{};
    std::memcpy(pass.total_files, field_buffers.no_files, sizeof pass.total_files);
    std::memcpy(pass.total_directories, field_buffers.no_dir, sizeof pass.total_directories);
    win_put_text(file_window, 2, 3, clr_blue, clr_white, std::string(69, ' ').c_str());
    if (!save_header_for_detail()) return 0;

    beep();
    show_status_message("Do you want to add COMMENTS with each file? <Y/N>");
    bool comments = false;
    for (;;) {
        int key = get_key();
        if (key == 'Y' || key == 'y') {
            comments = true;
            show_status_message(" ");
            break;
        }
        if (key == 'N' || key == 'n') break;
        beep();
    }

    win_show(file_window, -1, 12, 1);
    DosFindRecord entry;
    int found = dos_find_first(disk_filter, ALL_ENTRIES, &entry);
    if (found == 0) format_file_entry(entry);
    show_status_message(WORKING);
    bool failed = false;
    for (bool first = true; found == 0; first = false) {
        EntryResult result = ENTRY_NEXT;
        if (comments) {
            result = commented_entry();
        } else if (!first && !go_on_without_comments()) {
            result = ENTRY_STOP;
        } else if (!save_file_record()) {
            result = ENTRY_FAILED;
        } else {
            ++record_count;
            show_add_mode();
        }
        if (result == ENTRY_FAILED) failed = true;
        if (result != ENTRY_NEXT) break;
        found = dos_find_next(&entry);
        if (found == 0) format_file_entry(entry);
    }
    if (failed) {
        win_hide(file_window);
        return 0;
    }
    beep();
    show_status_message("Cataloging of this diskette COMPLETE ... Press any key ");
    get_key();
    win_hide(file_window);
    return record_count;
}
