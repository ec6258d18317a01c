// The listing engines: they walk an index, load each record into the field
// buffers and print it with the report lines, showing the progress line and
// testing for Esc between records.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/errors.h"
#include "app/common/printer.h"
#include "app/common/screens.h"
#include "app/print/labels.h"
#include "app/print/printer_control.h"
#include "app/print/report_lines.h"
#include "app/print/reports.h"
#include "engine/db.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

// A report's next entry goes on a new page, under the heading again, once
// the page is past this line (print_newline itself ejects at PAGE_LINES).
constexpr int REPORT_LAST_ENTRY_LINE = 58;

// An empty string is also blank, so a field left empty selects ALL.
bool blank(const char* text) {
    for (; *text; ++text)
        if (*text != ' ') return false;
    return true;
}

bool begins_with(const char* text, const std::string& prefix) {
    // Case-insensitive prefix test; an empty prefix matches every text.
    return strncasecmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Copies into a field buffer of the key (every key part is a field buffer).
void put(char* part, const char* value) {
    // The size comes from field_sizes at the same index as in field_list, so the value is cut to
    // fit the buffer; a pointer not in field_list is left unchanged.
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i) {
        if (field_list[i] == part) {
            std::snprintf(part, field_sizes[i], "%s", value);
            return;
        }
    }
}

void show_progress_window() {
    win_show(print_counter_window, 5, 4, 1);
}

void hide_progress_window() {
    win_hide(print_counter_window);
}

void progress() {
    // Shows the current count, then counts on: after start_counters the first record shows 1.
    show_print_progress(printed_count++);
}

void start_counters(const char* selection) {
    page_line = 1;
    page_number = 1;
    printed_count = 1;
    // selection_text feeds the "Selection Criteria" heading; a blank or empty selection shows ALL.
    std::snprintf(selection_text, sizeof selection_text, "%s", blank(selection) ? "ALL" : selection);
}

// The printer-ready prompt and the printer itself: false when refused.
bool printer_ready() {
    // Esc at the ready prompt gives KEY_ESC, not -1; Enter goes on to poll the printer, whose
    // not-ready dialog can still refuse.
    return printer_ready_prompt() != KEY_ESC && wait_printer_ready() != -1;
}

int print_end_of_report() {
    if (print_centred("-End of report-") == -1) return -1;
    return form_feed();
}

}  // namespace

namespace {

// How a listing ended.
enum class Listing { Done, Aborted, Abandoned };

// The diskette block of the browser's listing: the header lines, then the
// file lines of a diskette catalogued in detail, and the end line.
Listing print_listing_lines(Database* db, Index* index, Index* file_index, char* const* file_key_parts) {
    FieldBuffers& f = field_buffers;
    // The title line is printed from the buffers as they stand, before load_current_record reads
    // the marked record.
    if (print_formatted_line("Disk title-> %s", f.disktitle) == -1 || print_rule(80, '=') == -1)
        return Listing::Abandoned;
    load_current_record(db, index);
    // Kept because loading the file records rewrites these buffers, and the file key needs the
    // diskette's number and tray.
    const std::string diskno = f.diskno, disktray = f.disktray;
    if (print_formatted_line("Disk# %3s    Tray # %3s                             Cataloged on %8s", f.diskno,
                             f.disktray, f.labeldate) == -1 ||
        print_formatted_line("  Category: %-15s                             Subject: %-15s", f.disk_cat,
                             f.disk_sub) == -1 ||
        print_formatted_line(" Volume ID: %-15s                          Created on: %2s/%2s/%2s", f.volumeid,
                             f.datemo, f.dateda, f.dateyr) == -1 ||
        print_formatted_line("Bytes used: %-8s                                 Bytes Free: %-8s", f.used,
                             f.avail) == -1 ||
        print_formatted_line("# of Files: %-8s                  Number of Sub-directories: %-8s", f.no_files,
                             f.no_dir) == -1 ||
        print_rule(80, '-') == -1 || print_formatted_line("--> %-55s", f.comment1) == -1 ||
        print_rule(80, '-') == -1)
        return Listing::Abandoned;
    // Only rec_type 'D' (catalogued in detail) has file records; any other diskette ends with the
    // summary line.
    if (f.rec_type[0] != 'D')
        return print_newline() == -1 || print_string("- END of 'SUMMARY' -") == -1 ? Listing::Abandoned
                                                                                   : Listing::Done;
    // The file records are found by setting rec_type to "R" and putting the diskette's number and
    // tray back into the buffers the key parts point to.
    std::strcpy(f.rec_type, "R");
    put(f.diskno, diskno.c_str());
    put(f.disktray, disktray.c_str());
    if (db_find(db, file_index, file_key_parts) == DB_EXACT) {
        progress();
        load_current_record(db, file_index);
        if (print_file_columns(1) == -1 || print_file_entry(1) == -1) return Listing::Abandoned;
        int step;
        do {
            // The step is tested only at the bottom, after the abort check and the key match for
            // the record it moved to.
            step = db_next(db, file_index);
            if (check_print_abort() == -1) return Listing::Aborted;
            // Records that don't match the key are skipped, and the walk goes on to the index end.
            if (db_key_matches(db, file_index, file_key_parts) == 1) {
                progress();
                load_current_record(db, file_index);
                if (print_file_entry(1) == -1) return Listing::Abandoned;
            }
        } while (step != DB_END && step != -1);
    }
    return print_newline() == -1 || print_string("- END of 'DETAIL' -") == -1 ? Listing::Abandoned
                                                                              : Listing::Done;
}

}  // namespace

void print_diskette_listing(Database* db, Index* index, char* const* /*key_parts*/, Index* file_index,
                            char* const* file_key_parts) {
    PrintJob job;
    printed_count = 1;
    page_number = 1;
    page_line = 1;
    print_line[0] = '\0';
    heading_kind = HEADING_DISKETTE;
    std::strcpy(field_buffers.header, "H");
    Listing ended = Listing::Done;
    // When db_goto_mark does not give 1, nothing is printed except the final form feed.
    if (db_goto_mark(db, index) == 1) {
        // A refusal returns before the window is shown or a form feed is sent; PrintJob still ends
        // the job.
        if (!printer_ready()) return;
        show_progress_window();
        progress();
        ended = print_listing_lines(db, index, file_index, file_key_parts);
    }
    hide_progress_window();
    // The page goes out unless the printer was given up (the form feed
    // would only ask again).
    if (ended != Listing::Abandoned) form_feed();
}

int print_diskette_files(Database* db, Index* file_index, char* const* file_keys) {
    FieldBuffers& f = field_buffers;
    if (f.rec_type[0] == 'D') {
        // Kept because each load of a file record rewrites these buffers; put restores them before
        // every key match.
        std::string diskno = f.diskno, disktray = f.disktray;
        if (print_file_columns(1) == -1) return -1;
        std::strcpy(f.rec_type, "R");
        if (db_find(db, file_index, file_keys) == DB_EXACT) {
            load_current_record(db, file_index);
            progress();
            if (print_file_entry(heading_kind) == -1) return -1;
            for (;;) {
                // A diskette may hold hundreds of entries: Esc is heard
                // between its lines, not only between diskettes.
                if (check_print_abort() == -1) return -1;
                // db_next's result is not tested here; the loop ends when db_key_matches gives
                // anything but 1.
                db_next(db, file_index);
                load_current_record(db, file_index);
                put(f.diskno, diskno.c_str());
                put(f.disktray, disktray.c_str());
                if (db_key_matches(db, file_index, file_keys) != 1) break;
                progress();
                if (print_file_entry(heading_kind) == -1) return -1;
            }
        }
    }
    // Reached also when the diskette has no file records or isn't detailed, so every diskette ends
    // with this line and its own page.
    if (print_newline() == -1 || print_string("End of 'DETAIL'") == -1) return -1;
    return form_feed();
}

void print_detail_report(Database* db, Index* walk_index, char* const* /*walk_keys*/, Index* file_index,
                         char* const* file_keys, Index* disk_index, char* const* disk_keys, int kind) {
    PrintJob job;
    FieldBuffers& f = field_buffers;
    printed_count = 1;
    page_number = 1;
    page_line = 1;
    heading_kind = static_cast<int16_t>(kind);
    if (!printer_ready()) return;
    show_progress_window();
    std::strcpy(f.header, "H");
    // Tested once, before the walk loads records over these buffers.
    const bool disk_typed = !blank(f.diskno), tray_typed = !blank(f.disktray);
    if (disk_typed && tray_typed) {
        // With both typed, there is one exact lookup on disk_index, and nothing prints if it
        // fails.
        if (db_find(db, disk_index, disk_keys) == DB_EXACT && load_current_record(db, disk_index) == 1) {
            progress();
            if (print_report_heading(kind) != -1) print_diskette_files(db, file_index, file_keys);
        }
        hide_progress_window();
        return;
    }
    // Every diskette, or those of the typed tray (or number) in any number
    // (or tray): a blank answer selects all.
    const std::string diskno = f.diskno, disktray = f.disktray;
    // Example: tray "3" typed and number blank selects every diskette whose tray equals "3" in any
    // case, whatever its number.
    auto selected = [&] {
        return (!disk_typed || strcasecmp(f.diskno, diskno.c_str()) == 0) &&
               (!tray_typed || strcasecmp(f.disktray, disktray.c_str()) == 0);
    };
    bool printed = false;
    if (db_first(db, walk_index) == 1) {
        do {
            if (load_current_record(db, walk_index) != 1) break;
            // 'D' diskettes get their files listed; 'S' diskettes get only the heading and a
            // summary end line, each on its own page.
            if (f.rec_type[0] == 'D' && selected()) {
                printed = true;
                progress();
                if (print_report_heading(kind) == -1 ||
                    print_diskette_files(db, file_index, file_keys) == -1) {
                    hide_progress_window();
                    return;
                }
            } else if (f.rec_type[0] == 'S' && selected()) {
                printed = true;
                progress();
                if (print_report_heading(kind) == -1 || print_newline() == -1 ||
                    print_string("End of 'SUMMARY'") == -1 || form_feed() == -1) {
                    hide_progress_window();
                    return;
                }
            }
            // Esc is tested after every walked record, whether it was printed or not.
            if (check_print_abort() == -1) {
                hide_progress_window();
                return;
            }
        } while (db_next(db, walk_index) == 1);
    }
    // A selection that found no diskette prints nothing.
    if ((printed || (!disk_typed && !tray_typed)) && print_newline() != -1) print_end_of_report();
    hide_progress_window();
}

int print_run_entry(Database* db, Index* index) {
    load_current_record(db, index);
    progress();
    // Labels have no page breaks: page_line goes back to 1 after each one, so the line-58 test
    // never ejects.
    if (heading_kind == HEADING_LABELS) {
        int result = print_catalog_label();
        page_line = 1;
        return result;
    }
    // Example: at page_line 59 a form feed resets it to 1 and the heading is printed again before
    // the entry.
    if (page_line > REPORT_LAST_ENTRY_LINE) {
        if (form_feed() == -1) return -1;
        if (print_report_heading(heading_kind) == -1) return -1;
    }
    return print_file_entry(heading_kind);
}

int print_index_selection(Database* db, Index* index, char* const* key_parts, const char* letter, int kind,
                          int selection_part, int letter_part) {
    PrintJob job;
    // Copied because key_parts point at field buffers that each loaded record overwrites.
    const std::string selection = key_parts[selection_part];
    start_counters(selection.c_str());
    // A blank selection is handled by print_index_run's ALL path; start_counters has already set
    // ALL as the selection text.
    if (blank(selection.c_str()))
        return print_index_run(db, index, key_parts, letter, kind, selection_part, letter_part);
    heading_kind = static_cast<int16_t>(kind);
    if (!printer_ready()) return -1;
    show_progress_window();
    put(key_parts[letter_part], letter);
    // Without an exact match, the listing starts at the index's first entry; the prefix test still
    // decides what prints.
    if (db_find(db, index, key_parts) != DB_EXACT) db_first(db, index);
    // Only a record read is printed: an empty index, or a failed read, leaves
    // the typed value in the buffers.
    const bool read = load_current_record(db, index) == 1;
    auto fail = [] {
        hide_progress_window();
        return -1;
    };
    if (print_report_heading(heading_kind) == -1) return fail();
    // Prefix match ignoring case: typed "GAM" prints "Games" and "gambit".
    if (read && begins_with(key_parts[selection_part], selection)) {
        progress();
        if (print_file_entry(heading_kind) == -1) return fail();
    }
    for (;;) {
        if (check_print_abort() == -1) return fail();
        int step = db_next(db, index);
        if (step == DB_END || step == -1) break;
        // Every entry up to the index end is read; entries that don't start with the selection are
        // skipped without ending the loop.
        if (load_current_record(db, index) != 1 || !begins_with(key_parts[selection_part], selection))
            continue;
        put(key_parts[letter_part], letter);
        if (print_run_entry(db, index) == -1) return fail();
    }
    print_end_of_report();
    hide_progress_window();
    print_newline();
    return 0;
}

int print_index_run(Database* db, Index* index, char* const* key_parts, const char* letter, int kind,
                    int selection_part, int letter_part) {
    PrintJob job;
    const std::string selection = key_parts[selection_part];
    // Decided from the copy, before any record load changes the buffer.
    const bool all = blank(selection.c_str());
    start_counters(selection.c_str());
    heading_kind = static_cast<int16_t>(kind);
    if (!printer_ready()) return -1;
    show_progress_window();
    put(key_parts[letter_part], letter);
    auto fail = [] {
        hide_progress_window();
        return -1;
    };
    if (all) {
        // The first entry with the letter gives the key to start from.
        int step = db_first(db, index);
        for (;;) {
            if (step != 1) return fail();
            if (load_current_record(db, index) == 1 && strcasecmp(key_parts[letter_part], letter) == 0) break;
            step = db_next(db, index);
        }
        // The loaded letter part matched only ignoring case, so the exact letter is set again
        // before db_find builds the key.
        put(key_parts[letter_part], letter);
    }
    bool found = db_find(db, index, key_parts) == DB_EXACT;
    if (!found && !all) {
        // A typed value that no entry has: nothing at all goes out.
        hide_progress_window();
        return 0;
    }
    // Only -1 counts as an engine error here; it is reported before the progress window closes.
    if (load_current_record(db, index) == -1) {
        report_engine_error();
        return fail();
    }
    // The first record prints as a label, or as a heading and then an entry; progress counts it
    // either way.
    if (kind == HEADING_LABELS) {
        if (print_catalog_label() == -1) return fail();
    } else if (print_report_heading(kind) == -1) {
        return fail();
    }
    progress();
    if (kind != HEADING_LABELS && print_file_entry(kind) == -1) return fail();
    for (;;) {
        if (check_print_abort() == -1) return fail();
        int step = db_next(db, index);
        if (step == DB_END || step == -1) break;
        put(key_parts[letter_part], letter);
        bool print;
        // For ALL, the letter part of each loaded record is prefix-tested. For a typed selection,
        // both key parts are put back and db_key_matches decides, and print_run_entry then loads
        // the record.
        if (all) {
            print = load_current_record(db, index) == 1 && begins_with(key_parts[letter_part], letter);
        } else {
            put(key_parts[selection_part], selection.c_str());
            print = db_key_matches(db, index, key_parts) == 1;
        }
        if (print && print_run_entry(db, index) == -1) return fail();
    }
    hide_progress_window();
    print_newline();
    // Label runs end with only a line end and a form feed, with no closing text.
    if (kind != HEADING_LABELS) print_centred("-End of report-");
    form_feed();
    return 0;
}
