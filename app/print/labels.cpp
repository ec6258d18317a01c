/*
 * Prints a catalogued diskette's label from the field buffers: a centred title whose style depends
 * on its length, then the disk, tray and date line, category and subject, byte counts and an
 * optional comment, each line preceded by its printer codes. print_label_alignment prints a test
 * pattern for lining up the stock.
 */
#include "app/print/labels.h"

#include <cstdio>
#include <cstring>

#include "app/common/catalog.h"
#include "app/common/printer.h"
#include "app/print/label_output.h"
#include "app/print/printer_control.h"

namespace {

// The title in large letters (under 16 characters, double width) or framed by
// "*" into 34 columns at normal pitch.
int print_label_title(const char* title) {
    if (std::strlen(title) < 16) {
        // In the short case send_centred_title ignores its edge, so the empty edge has no effect.
        if (send_codes({DOUBLE_ON, UNDERLINE_ON, EMPHASIS_ON}) == -1 || send_centred_title(title, "") == -1 ||
            print_newline() == -1)
            return -1;
        // PRINTER_RESET is added after double width, where the long case only switches its styles
        // off.
        return send_codes({UNDERLINE_OFF, EMPHASIS_OFF, DOUBLE_OFF, PRINTER_RESET});
    }
    if (send_codes({UNDERLINE_ON, EMPHASIS_ON}) == -1 || send_centred_title(title, "*") == -1 ||
        print_newline() == -1)
        return -1;
    return send_codes({UNDERLINE_OFF, EMPHASIS_OFF});
}

}  // namespace

int print_catalog_label() {
    const FieldBuffers& f = field_buffers;
    page_line = 1;
    print_line[0] = '\0';
    if (send_codes({PRINTER_RESET}) == -1 || print_label_title(f.disktitle) == -1) return -1;

    // Precisions are the fields' buffer lengths: nothing is cut, and the
    // compiler can tell that every line fits.
    char line[PRINT_LINE_SIZE];
    std::snprintf(line, sizeof line, "Disk: %-3.3s    %-8.8s    Tray: %3.3s", f.diskno, f.labeldate,
                  f.disktray);
    if (send_codes({PRINTER_RESET, EMPHASIS_ON}) == -1 || print_string(line) == -1 || print_newline() == -1)
        return -1;

    // The %15.15s fields are right-aligned in 15 columns and cut at 15 characters.
    std::snprintf(print_line, PRINT_LINE_SIZE, "  Category: %15.15s       Subject: %15.15s", f.disk_cat,
                  f.disk_sub);
    if (send_codes({EMPHASIS_OFF, CONDENSED_ON}) == -1 || print_line_out() == -1) return -1;

    // At least 15 columns, right-aligned; up to 20 characters are kept.
    std::snprintf(print_line, PRINT_LINE_SIZE, "Bytes used: %15.20s    Bytes free: %15.20s", f.used, f.avail);
    if (send_codes({UNDERLINE_ON}) == -1 || print_line_out() == -1 || send_codes({UNDERLINE_OFF}) == -1)
        return -1;

    if (f.comment1[0] != '\0') {
        // Centres the comment on column 30 of the condensed line: a 20-character comment gets 20
        // blanks; one longer than 61 gets none.
        int pad = 30 - static_cast<int>(std::strlen(f.comment1)) / 2;
        if (send_codes({EMPHASIS_ON}) == -1 || send_blanks(pad) == -1 || print_string(f.comment1) == -1 ||
            print_newline() == -1 || print_newline() == -1 || send_codes({EMPHASIS_OFF}) == -1)
            return -1;
    } else if (print_newline() == -1 || print_newline() == -1) {
        return -1;
    }
    if (send_codes({CONDENSED_OFF}) == -1) return -1;
    page_line = 1;
    return 0;
}

int print_label_alignment() {
    PrintJob job;
    print_line[0] = '\0';
    if (send_codes({PRINTER_RESET}) == -1) return -1;
    for (int i = 0; i < 5; ++i) {
        std::snprintf(print_line, PRINT_LINE_SIZE, "%s", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX");
        if (print_line_out() == -1) return -1;
    }
    return print_newline();
}
