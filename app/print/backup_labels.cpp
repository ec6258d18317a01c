// Labels for the disks of a backup set, and the form that asks for the set.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/common/catalog.h"
#include "app/common/form_fields.h"
#include "app/common/printer.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/print/label_output.h"
#include "app/print/labels.h"
#include "app/print/printer_control.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

// The series title in large letters (under 16 characters, double width) or
// at normal pitch framed by blanks into 34 columns.
int print_series_title(const char* title) {
    if (std::strlen(title) < 16) {
        if (send_codes({DOUBLE_ON, EMPHASIS_ON}) == -1 || send_centred_title(title, " ") == -1 ||
            print_newline() == -1)
            return -1;
        return send_codes({DOUBLE_OFF, EMPHASIS_OFF});
    }
    if (send_codes({PRINTER_RESET, EMPHASIS_ON, UNDERLINE_ON}) == -1 ||
        send_centred_title(title, " ") == -1 || print_newline() == -1)
        return -1;
    return send_codes({UNDERLINE_OFF, EMPHASIS_OFF});
}

int print_backup_label(int disk) {
    const FieldBuffers& f = field_buffers;
    if (send_codes({DOUBLE_ON, UNDERLINE_ON, EMPHASIS_ON}) == -1 || print_string("* -BACKUP DISK- *") == -1 ||
        print_newline() == -1 || send_codes({DOUBLE_OFF, UNDERLINE_OFF, EMPHASIS_OFF}) == -1)
        return -1;

    std::snprintf(print_line, PRINT_LINE_SIZE, "Disk %-3i of %-3.3s                     Backed up on %8.8s",
                  disk, f.disktray, today_text);
    if (send_codes({CONDENSED_ON}) == -1 || print_line_out() == -1 || send_codes({CONDENSED_OFF}) == -1)
        return -1;

    if (print_series_title(f.disktitle) == -1) return -1;

    page_number = 0;
    page_line = 0;
    std::snprintf(print_line, PRINT_LINE_SIZE, "   PATH: %-50.50s", f.comment1);
    if (send_codes({CONDENSED_ON, UNDERLINE_ON, EMPHASIS_ON}) == -1 || print_line_out() == -1 ||
        send_codes({UNDERLINE_OFF}) == -1)
        return -1;

    if (send_blanks(30 - static_cast<int>(std::strlen(f.comment2)) / 2) == -1 ||
        print_string(f.comment2) == -1 || send_codes({UNDERLINE_OFF, EMPHASIS_OFF, CONDENSED_OFF}) == -1 ||
        print_newline() == -1 || print_newline() == -1)
        return -1;
    return 0;
}

// The form's fields are form entries 16-19, counted here from 0.
constexpr int FIRST_BACKUP_ENTRY = 16;
constexpr int BACKUP_FIELDS = 4;

}  // namespace

int print_backup_labels() {
    PrintJob job;
    int disks = std::atoi(field_buffers.disktray);
    if (printer_ready_prompt() == KEY_ESC || wait_printer_ready() == -1) return -1;

    page_number = 0;
    page_line = 0;
    if (send_codes({PRINTER_RESET}) == -1) return -1;
    print_line[0] = '\0';
    for (int disk = 1; disk <= disks; ++disk)
        if (print_backup_label(disk) == -1) return -1;
    page_number = 0;
    page_line = 0;
    return 0;
}

int backup_label_form() {
    win_show(backup_window, -1, 4, 1);
    int field = 0;
    // Every key that leaves the four fields, except Esc, prints: past the
    // last, Up on the first, Ctrl-D, Ctrl-P, Ctrl-W and F1 alike.
    while (field >= 0 && field < BACKUP_FIELDS) {
        form_table[FIRST_BACKUP_ENTRY + field].buffer[0] = '\0';
        field = edit_form_field(FIRST_BACKUP_ENTRY + field, field);
    }
    int result = -1;
    if (field != EDIT_ESC) result = print_backup_labels();
    win_hide(backup_window);
    return result;
}
