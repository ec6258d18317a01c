// Report lines: page headings, file-list columns and the line of one record.
#include "app/print/reports.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/printer.h"
#include "app/print/printer_control.h"
#include "app/print/report_lines.h"

// The text print_report_heading centres on the first heading line; set_title in the report menu
// fills it.
char report_title[REPORT_TITLE_SIZE] = "";
char selection_text[SELECTION_TEXT_SIZE] = "";
// Picks the heading and entry layout for the running report; the run engines set it from their
// kind argument.
int16_t heading_kind = HEADING_DISKETTE;
// The next record number the progress line shows; progress shows it and adds one.
int16_t printed_count = 1;

int print_centred(const char* text) {
    // Integer halving: a 15-character text gets 40 - 7 = 33 blanks, and a text of 80 or more
    // characters gets none.
    int pad = 40 - static_cast<int>(std::strlen(text)) / 2;
    if (pad > 0 && print_repeat(pad, ' ') == -1) return -1;
    return print_string(text);
}

int print_rule(int count, int c) {
    if (print_repeat(count, c) == -1) return -1;
    return print_newline();
}

int print_formatted_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Output longer than PRINT_LINE_SIZE - 1 is cut off; print_line_out then sends the buffer and
    // empties it.
    std::vsnprintf(print_line, PRINT_LINE_SIZE, format, args);
    va_end(args);
    return print_line_out();
}

namespace {

int print_selection_line() {
    // %-30.30s pads or cuts selection_text to exactly 30 columns, so "Page" stays in the same
    // place.
    return print_formatted_line("%8s   Selection Criteria = %-30.30s         Page %d", today_text,
                                selection_text, page_number) == -1 ||
                   print_rule(80, '=') == -1
               ? -1
               : 0;
}

int print_diskette_heading() {
    const FieldBuffers& f = field_buffers;
    // This heading's first line is built from separate sends, so the page number is turned into
    // text first.
    const std::string page = std::to_string(page_number);
    if (print_string(today_text) == -1 || print_repeat(60, ' ') == -1 || print_string("Page ") == -1 ||
        print_string(page.c_str()) == -1 || print_newline() == -1 || print_rule(80, '=') == -1 ||
        print_formatted_line("Disk title-> %s", f.disktitle) == -1 ||
        print_formatted_line("  Disk #: %-3s     Tray: %-3s                        Cataloged on: %9s",
                             f.diskno, f.disktray, f.labeldate) == -1 ||
        print_formatted_line("Category: %-15s                               Subject: %-15s", f.disk_cat,
                             f.disk_sub) == -1)
        return -1;
    // 28 dashes, the 21-character caption and 30 dashes make a 79-column divider.
    if (print_repeat(28, '-') == -1 || print_string(" Diskette Statistics ") == -1 ||
        print_rule(30, '-') == -1)
        return -1;
    if (print_formatted_line("Volume Label: %-15s                        Created on: %2s/%2s/%2s", f.volumeid,
                             f.datemo, f.dateda, f.dateyr) == -1 ||
        print_formatted_line("  Bytes used: %-8s                                     Free: %-8s", f.used,
                             f.avail) == -1 ||
        print_formatted_line("  # of Files: %-8s                          Sub-directories: %-8s", f.no_files,
                             f.no_dir) == -1)
        return -1;
    if (print_rule(80, '=') == -1 || print_formatted_line("  --> %-55s <--", f.comment1) == -1 ||
        print_rule(80, '-') == -1)
        return -1;
    return 0;
}

int print_file_list_columns() {
    if (print_formatted_line("Try# Dsk#    Filename      Size      Date                   Comment") == -1)
        return -1;
    return print_formatted_line(
        "---  ---   ------------  --------  --------  -----------------------------------");
}

// What the size column shows: the kind of a label or directory entry, else
// the size.
const char* size_text(const FieldBuffers& f) {
    // Only the first character of type matters, in either case: "v..." gives <VOL ID> and "d..."
    // gives <DIR>.
    char first = static_cast<char>(std::toupper(static_cast<unsigned char>(f.type[0])));
    if (first == 'V') return "<VOL ID>";
    if (first == 'D') return "<DIR>";
    return f.size;
}

// The comment of a file line: on the same line when it fits `width`, else
// its first `width` characters and the rest on a line indented by `indent`.
int print_comment(const char* lead, const char* comment, int width, int indent) {
    size_t length = std::strlen(comment);
    // An empty comment still ends the line that the lead text started.
    if (length == 0) return print_newline();
    if (length <= static_cast<size_t>(width)) return print_formatted_line("%s%-*s", lead, width, comment);
    // Example with width 46 and indent 34: a 60-character comment prints its first 46 characters,
    // a line end, 34 blanks, then its last 14 characters.
    std::string first = std::string(lead) + std::string(comment, static_cast<size_t>(width));
    if (print_string(first.c_str()) == -1 || print_newline() == -1 || print_repeat(indent, ' ') == -1)
        return -1;
    return print_formatted_line("%s", comment + width);
}

}  // namespace

int print_report_heading(int kind) {
    // Every heading starts with the centred report title on its own line.
    if (print_centred(report_title) == -1 || print_newline() == -1) return -1;
    switch (kind) {
        case HEADING_DISKETTE:
            return print_diskette_heading();
        case HEADING_SUMMARY:
            if (print_selection_line() == -1) return -1;
            if (print_formatted_line(
                    "Try# Dsk#            Title               Category       Subject      Date   Typ") == -1)
                return -1;
            return print_formatted_line(
                       "---  ---  ---------------------------  ------------  ------------  -------- ---") ==
                           -1
                       ? -1
                       : 0;
        case HEADING_FILES:
            if (print_selection_line() == -1) return -1;
            return print_file_list_columns() == -1 ? -1 : 0;
        case HEADING_FILE_LIST:
            return print_file_list_columns() == -1 ? -1 : 0;
        // An unknown kind is returned unchanged, after only the title line was printed.
        default:
            return kind;
    }
}

int print_file_columns(int flag) {
    if (flag != 1) return 0;
    print_line[0] = '\0';
    if (print_string(" FILENAME      SIZE       DATE                       Comment") == -1 ||
        print_newline() == -1)
        return -1;
    if (print_string("------------  --------  --------  ----------------------------------------------") ==
            -1 ||
        print_newline() == -1)
        return -1;
    return 0;
}

int print_file_entry(int kind) {
    const FieldBuffers& f = field_buffers;
    // Read before the switch, so kinds 1 and 3 show <VOL ID> or <DIR> instead of the size.
    const char* size = size_text(f);
    print_line[0] = '\0';
    char lead[PRINT_LINE_SIZE];
    switch (kind) {
        // With a size of up to 8 characters, the fixed columns take 12+2+8+2+8+2 = 34, the indent
        // a wrapped comment gets.
        case 1:
            std::snprintf(lead, sizeof lead, "%-12.12s  %-8.10s  %-8.8s  ", f.filename, size, f.date);
            if (print_string(lead) == -1) return -1;
            return print_comment("", f.comment2, 46, 34);
        // Kind 2 prints one line of the diskette fields, ending with rec_type.
        case 2:
            return print_formatted_line("%3s %3s   %-27.27s  %-12.12s  %-12.12s  %-9s %s", f.disktray,
                                        f.diskno, f.disktitle, f.disk_cat, f.disk_sub, f.labeldate,
                                        f.rec_type);
        case 3:
            // Tray and number add columns: 3+2+3+3+12+2+8+2+8 = 43, plus the two-blank lead makes
            // 45, the indent of a wrapped comment.
            std::snprintf(lead, sizeof lead, "%3.3s  %3.3s   %-12.12s  %-8.10s  %-8.8s", f.disktray, f.diskno,
                          f.filename, size, f.date);
            if (print_string(lead) == -1) return -1;
            return print_comment("  ", f.comment2, 35, 45);
        default:
            // Any other kind prints an empty line.
            return print_newline();
    }
}
