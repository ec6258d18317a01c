// Window positions are (column, row) in the window's whole rectangle, border
// and shadow included. Values are drawn blue on white, each over a blank
// template one column to its left that wipes the previous record's value.
#include "app/common/record_display.h"

#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "screen/display.h"
#include "screen/window.h"

// Starts off, so show_current_record fills catalog_window until a caller switches it on.
bool file_mode = false;

namespace {

std::string blanks(int count) {
    return std::string(static_cast<size_t>(count), ' ');
}

// A value at (col, row) of catalog_window behind its template at col - 1.
void put_value(int col, int row, const std::string& blank_template, const char* value) {
    // The template is drawn first from col - 1, and the value then overwrites it from col.
    // Template cells past the value's end wipe what a longer previous value left.
    win_put_text(catalog_window, col - 1, row, clr_blue, clr_white, blank_template.c_str());
    win_put_text(catalog_window, col, row, clr_blue, clr_white, value);
}

// Column 32 less half the length: the middle of the form.
int centred(const char* value) {
    // The halving is integer division: a 7-character value gives 32 - 3 = 29.
    return 32 - static_cast<int>(std::strlen(value)) / 2;
}

const char* yes_no(const char* flag) {
    // Only a leading '*' counts as set; both answers are three characters long.
    return flag[0] == '*' ? "YES" : "NO ";
}

}  // namespace

void draw_catalog_form() {
    clear_field_buffers();
    win_scroll(catalog_window, 10, clr_black, clr_white);
    struct Caption {
        int col, row;
        const char* text;
    };
    // The dots mark where the values go, and show_current_record's columns line up with them.
    // "Volume Label:" fills columns 2 to 14, so its dots start at 15, where volumeid's 15-blank
    // template goes, and the value itself starts at 16.
    static const Caption CAPTIONS[] = {
        {2, 1, "#..."},
        {54, 1, "Tray:..."},
        {2, 2, "Volume Label:............"},
        {34, 2, "Created on../../.."},
        {4, 3, "Bytes used:........"},
        {29, 3, "Free:........"},
        {49, 3, "Date:........"},
        {9, 4, "Files:......"},
        {38, 4, "Sub-directories:......"},
        {6, 5, "Category:..............."},
        {39, 5, "Subject:..............."},
    };
    for (const Caption& c : CAPTIONS)
        win_put_text(catalog_window, c.col, c.row, clr_black, clr_white, c.text);
    // A centred row of 55 dots on row 6, where comment1 is later centred.
    win_put_text(catalog_window, -1, 6, clr_black, clr_white, std::string(55, '.').c_str());
}

void draw_file_form() {
    win_scroll(file_window, 4, clr_blue, clr_white);
    win_put_text(file_window, 2, 1, clr_blue, clr_white,
                 "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ");
    win_put_text(file_window, 2, 2, clr_blue, clr_white,
                 cp437(" ────────────  ─────────  ────────  ──────────  ───    ───    ───    ───"));
}

void show_current_record() {
    const FieldBuffers& f = field_buffers;
    if (!file_mode) {
        put_value(4, 1, blanks(4), f.diskno);
        put_value(60, 1, blanks(4), f.disktray);
        // A centred title starts at a column that depends on its length, so 44 cells of row 1 from
        // column 8 are blanked first. The one-blank template alone would leave the ends of a
        // longer old title.
        win_put_text(catalog_window, 8, 1, clr_blue, clr_white, blanks(44).c_str());
        put_value(centred(f.disktitle), 1, blanks(1), f.disktitle);
        put_value(16, 2, blanks(15), f.volumeid);
        // "Created on MM/DD/YY": the values one column after the caption's
        // dots, so the slashes move with them.
        put_value(45, 2, "   /  /  ", f.datemo);
        // Day and year need no templates: the template at 44 already blanked columns 44 to 52
        // around the slashes.
        win_put_text(catalog_window, 48, 2, clr_blue, clr_white, f.dateda);
        win_put_text(catalog_window, 51, 2, clr_blue, clr_white, f.dateyr);
        put_value(16, 3, blanks(8), f.used);
        put_value(35, 3, blanks(8), f.avail);
        put_value(55, 3, blanks(9), f.labeldate);
        put_value(16, 4, blanks(8), f.no_files);
        put_value(55, 4, blanks(8), f.no_dir);
        put_value(16, 5, blanks(15), f.disk_cat);
        put_value(48, 5, blanks(15), f.disk_sub);
        // The 58 blanks from column 3 wipe row 6 before comment1 is centred on it.
        win_put_text(catalog_window, 3, 6, clr_blue, clr_white, blanks(58).c_str());
        put_value(centred(f.comment1), 6, blanks(1), f.comment1);
    } else {
        // Redraws the top border with three labelled boxes; the values below go into the blank
        // cells after Disk#, Tray# and Type.
        win_put_text(file_window, 5, 0, clr_blue, clr_white,
                     cp437("════╡ Disk#     ╞════════╡ Tray#     ╞═══════╡ Type             ╞═"));
        win_put_text(file_window, 17, 0, clr_blue, clr_white, f.diskno);
        win_put_text(file_window, 38, 0, clr_blue, clr_white, f.disktray);
        win_put_text(file_window, 57, 0, clr_blue, clr_white, f.type);
        // Each precision cuts as well as pads, so the filename takes at most 12 cells and size,
        // date and time at most 8 each.
        win_printf(file_window, 4, 3, clr_red, clr_white,
                   "%-12.12s  %8.8s  %8.8s   %8.8s   %3s    %3s    %3s    %3s", f.filename, f.size, f.date,
                   f.time, yes_no(f.read), yes_no(f.hidden), yes_no(f.system), yes_no(f.archive));
    }
    // Shown in both modes. The 56 blanks go first so that a shorter comment2 leaves nothing of the
    // previous one.
    win_put_text(comment_window, 1, 1, clr_black, clr_white, blanks(56).c_str());
    win_put_text(comment_window, 1, 1, clr_black, clr_white, f.comment2);
}
