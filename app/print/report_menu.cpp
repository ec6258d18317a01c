/*
 * Turns a reports-menu row or a label choice into a report. It asks for the selection value and
 * copies it into the field buffer the index key is built from, sets the title, and calls a listing
 * engine with a null-terminated array of key parts. The shared field_buffers hold both the prompt
 * answers and the search key. Esc at any prompt returns before anything is printed.
 */
#include "app/print/report_menu.h"

#include <cstdio>

#include "app/common/catalog.h"
#include "app/print/reports.h"
#include "app/print/selection_prompts.h"

namespace {

constexpr const char* TRAY_PROMPT = "Enter starting tray number ... BLANK selects ALL";

// The typed value into its field buffer; false when the prompt was left with Esc.
template <size_t N>
bool ask(int (*prompt)(char*), char (&field)[N]) {
    char typed[32] = "";
    if (prompt(typed) == -1) return false;
    // %.*s with N - 1 limits the copy to the field: for a 4-byte field, typed "ABCDEF" becomes
    // "ABC".
    std::snprintf(field, N, "%.*s", static_cast<int>(N - 1), typed);
    return true;
}

template <size_t N>
bool ask_tray(char (&field)[N]) {
    // The lambda captures nothing, so it converts to the function pointer ask takes; TRAY_PROMPT,
    // at namespace scope, needs no capture.
    return ask([](char* typed) { return prompt_number(typed, TRAY_PROMPT); }, field);
}

void set_title(const char* title) {
    std::snprintf(report_title, sizeof report_title, "%s", title);
}

}  // namespace

void run_index_report(int row) {
    FieldBuffers& f = field_buffers;
    Database* db = catalog_db;
    switch (row) {
        case REPORT_DETAIL: {
            if (!ask_tray(f.disktray) || !ask(prompt_disk_number, f.diskno)) return;
            set_title("Detail Catalog Index Listing");
            char* const walk[] = {f.header, nullptr};
            char* const files[] = {f.diskno, f.disktray, f.rec_type, nullptr};
            char* const disk[] = {f.diskno, f.disktray, f.header, nullptr};
            // idex8 is walked over every diskette, idex1a finds each diskette's file records, and
            // idex1 finds the diskette when both number and tray are typed.
            print_detail_report(db, idex8, walk, idex1a, files, idex1, disk, HEADING_DISKETTE);
            return;
        }
        case REPORT_TRAY: {
            if (!ask_tray(f.disktray)) return;
            set_title("Tray Index Listing Summary");
            char* const key[] = {f.disktray, f.header, nullptr};
            // The last two arguments make part 0 (the tray) the selection and part 1 (header) the
            // part set to "H".
            print_index_selection(db, idex2, key, "H", HEADING_SUMMARY, 0, 1);
            return;
        }
        case REPORT_FILENAME: {
            if (!ask(prompt_filename, f.filename)) return;
            set_title("Index Listing by 'FILENAME'");
            char* const key[] = {f.filename, f.rec_type, nullptr};
            // Here the selection is the filename, and rec_type is set to "R", the letter the file
            // records carry.
            print_index_selection(db, idex4, key, "R", HEADING_FILES, 0, 1);
            return;
        }
        case REPORT_CATEGORY: {
            if (!ask(prompt_category, f.disk_cat)) return;
            set_title("Index Listing by 'CATEGORY'");
            char* const key[] = {f.disk_cat, f.header, nullptr};
            print_index_selection(db, idex6, key, "H", HEADING_SUMMARY, 0, 1);
            return;
        }
        case REPORT_SUBJECT: {
            if (!ask(prompt_subject, f.disk_sub)) return;
            set_title("Index Listing by 'SUBJECT'");
            char* const key[] = {f.disk_sub, f.header, nullptr};
            print_index_selection(db, idex7, key, "H", HEADING_SUMMARY, 0, 1);
            return;
        }
        case REPORT_TITLE: {
            if (!ask(prompt_title, f.disktitle)) return;
            set_title("Index Listing by 'DISK TITLE'");
            char* const key[] = {f.disktitle, f.header, nullptr};
            print_index_selection(db, idex3, key, "H", HEADING_SUMMARY, 0, 1);
            return;
        }
        default:
            return;
    }
}

void run_label_run(bool by_date) {
    FieldBuffers& f = field_buffers;
    if (by_date) {
        if (!ask(prompt_label_date, f.labeldate)) return;
        char* const key[] = {f.labeldate, f.header, nullptr};
        // By date the run walks idex5 keyed on the cataloguing date; by tray it walks idex2 keyed
        // on the tray, both with header "H".
        print_index_run(catalog_db, idex5, key, "H", HEADING_LABELS, 0, 1);
    } else {
        if (!ask_tray(f.disktray)) return;
        char* const key[] = {f.disktray, f.header, nullptr};
        print_index_run(catalog_db, idex2, key, "H", HEADING_LABELS, 0, 1);
    }
}
