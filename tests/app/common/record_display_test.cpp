// The record windows and the form fields: where each value lands, what a
// field looks like while and after it is edited, and the next field each
// ending key gives.
#include "app/common/record_display.h"

#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/form_fields.h"
#include "app/common/screens.h"
#include "platform/headless/headless.h"
#include "screen/display.h"
#include "screen/window.h"
#include "tests/support/app_fixture.h"

namespace {

// Builds the two hex characters a snapshot uses for a cell's attribute, background in the high
// nibble and foreground in the low; foreground 15 on background 1 gives 0x1F, "1F".
std::string attribute_of(int fg, int bg) {
    static const char hex[] = "0123456789ABCDEF";
    const int attribute = ((bg << 4) | fg) & 0xFF;
    return {hex[attribute >> 4], hex[attribute & 15]};
}

class RecordWindows : public FrameTest {
  protected:
    // Resets the file layout and empties the field buffers so the next test starts from the disk
    // form with nothing in it.
    void TearDown() override {
        file_mode = false;
        clear_field_buffers();
        FrameTest::TearDown();
    }
    // A row of attributes has two hex characters per cell, so column col starts at col * 2; at()
    // throws for a row out of range.
    static std::string attr(int col, int r) { return headless_screen_attributes().at(r).substr(col * 2, 2); }
};

// Form entry 0 is the three-cell diskette number at column 35 of row 6, and the second argument is
// the current field's index. Enter from 5 gives 6, while Down from 5 wraps to 0. Enter leaves dots
// after the value and other keys leave blanks. "9876" fills the cells with 987, then the 6
// replaces the last cell, giving 986.
TEST_F(RecordWindows, EachEndingKeyGivesTheNextFieldEnterLeavesDotsAndOthersBlanks) {
    struct Case {
        const char* keys;
        int field_index;
        int next;
        const char* after;  // the five cells from the bracket's column after editing
    };
    const Case cases[] = {
        {"12{Enter}", 0, 1, " 12. "}, {"12{Enter}", 5, 6, " 12. "}, {"12{Tab}", 0, 1, " 12  "},
        {"12{Down}", 5, 0, " 12  "},  {"12{Up}", 0, 5, " 12  "},    {"12{Up}", 3, 2, " 12  "},
        {"12{Esc}", 2, 90, " 12  "},  {"12{F1}", 2, -59, " 12  "},  {"{Ctrl-P}", 2, 16, "     "},
        {"{Ctrl-D}", 1, 4, "     "},  {"{Ctrl-W}", 1, 23, "     "}, {"9876{Enter}", 0, 1, " 986 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        field_buffers.diskno[0] = '\0';
        headless_keys(std::string("{Snap}") + c.keys);
        EXPECT_EQ(edit_form_field(0, c.field_index), c.next);
        const HeadlessScreen& editing = headless_snapshots().back();
        // While editing, the field shows in brackets with underscores for empty cells, the
        // bracket's cell white on blue.
        EXPECT_EQ(cells_of(editing.text[6], 35, 5), "[___]");
        EXPECT_EQ(editing.attributes[6].substr(35 * 2, 2), attribute_of(clr_white, clr_blue));
        EXPECT_EQ(row(6, 35, 5), c.after);
        EXPECT_EQ(attr(36, 6), attribute_of(clr_blue, clr_white));
        // Esc keeps what was typed; the caller decides.
        std::string typed = c.after;
        // Stripping trailing blanks and dots recovers the typed value. For Ctrl-P's five blanks,
        // find_last_not_of gives npos, and npos + 1 wraps to 0. The empty result is then compared
        // as a single blank with the empty buffer.
        typed.erase(typed.find_last_not_of(" .") + 1);
        EXPECT_EQ(std::string(" ") + field_buffers.diskno, typed.empty() ? " " : typed);
    }
}

// A field lands at its window's left column and top row plus the field's offset, so entry 11 in
// catalog_window at column 7 lands at column 10 of row 5.
TEST_F(RecordWindows, FieldsOfAWindowStandWhereTheWindowIs) {
    win_show(catalog_window, -1, 4, 1);  // left 7
    win_show(file_window, -1, 8, 1);     // left 2
    win_show(backup_window, -1, 4, 1);   // left 5
    struct Case {
        int entry;
        const char* keys;
        int col, row;
        const char* after;
    };
    const Case cases[] = {
        {11, "42{Enter}", 7 + 3, 4 + 1, " 42. "},
        {12, "3{Enter}", 7 + 59, 4 + 1, " 3.. "},
        {15, "A.TXT{Tab}", 2 + 2, 8 + 3, " A.TXT         "},
        {16, "Series{Enter}", 5 + 20, 4 + 1, " Series........................ "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Empties the entry's own buffer so the typed keys make up its whole value.
        form_table[c.entry].buffer[0] = '\0';
        headless_keys(c.keys);
        edit_form_field(c.entry, 0);
        // Only as many cells as the expected text holds are read.
        EXPECT_EQ(row(c.row, c.col, static_cast<int>(std::string(c.after).size())), c.after);
    }
}

// A catalog_window row as window text: columns 0-64 of screen row 4 + r.
std::string window_row(int r) {
    return cells_of(headless_screen_text().at(static_cast<size_t>(4 + r)), 7, 65);
}

// draw_catalog_form draws captions with dot fillers and empties the buffers; show_current_record
// then lays each value over its filler and blanks the rest of that filler.
TEST_F(RecordWindows, AHeaderRecordFillsTheDisketteForm) {
    win_show(catalog_window, -1, 4, 1);
    std::strcpy(field_buffers.diskno, "999");
    draw_catalog_form();
    EXPECT_STREQ(field_buffers.diskno, "");  // the form empties the buffers
    EXPECT_EQ(window_row(1), "█│#...                                                Tray:...  │");
    EXPECT_EQ(window_row(2), "█│Volume Label:............       Created on../../..            │");
    EXPECT_EQ(window_row(3), "█│  Bytes used:........      Free:........       Date:........  │");
    EXPECT_EQ(window_row(4), "█│       Files:......                 Sub-directories:......    │");
    EXPECT_EQ(window_row(5), "█│    Category:...............         Subject:...............  │");
    EXPECT_EQ(window_row(6), "█│   .......................................................    │");

    FieldBuffers& f = field_buffers;
    std::strcpy(f.diskno, "123");
    std::strcpy(f.disktray, "45");
    std::strcpy(f.disktitle, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");  // 30: starts at column 17
    std::strcpy(f.volumeid, "GAMES");
    std::strcpy(f.datemo, "03");
    std::strcpy(f.dateda, "01");
    std::strcpy(f.dateyr, "90");
    std::strcpy(f.used, "41600");
    std::strcpy(f.avail, "316416");
    std::strcpy(f.labeldate, "07/04/26");
    std::strcpy(f.no_files, "3");
    std::strcpy(f.no_dir, "1");
    std::strcpy(f.disk_cat, "Fun");
    std::strcpy(f.disk_sub, "Arcade");
    std::strcpy(f.comment1, "First box");
    std::strcpy(f.comment2, "a file's note");
    show_current_record();
    EXPECT_EQ(window_row(1), "█│# 123          ABCDEFGHIJKLMNOPQRSTUVWXYZ1234       Tray: 45  │");
    // Every caption and value reads whole: the date with its slashes, the
    // number of files without a dot of the form before it.
    EXPECT_EQ(window_row(2), "█│Volume Label: GAMES             Created on 03/01/90           │");
    EXPECT_EQ(window_row(3), "█│  Bytes used: 41600        Free: 316416        Date: 07/04/26 │");
    EXPECT_EQ(window_row(4), "█│       Files: 3                     Sub-directories: 1        │");
    EXPECT_EQ(attr(7 + 4, 5), attribute_of(clr_blue, clr_white));
    // comment1 is centred in the 61 cells from window column 2: (61 - 9) / 2 gives the 26 blanks
    // on each side of "First box".
    EXPECT_EQ(cells_of(window_row(6), 2, 61), std::string(26, ' ') + "First box" + std::string(26, ' '));
    EXPECT_EQ(cells_of(headless_screen_text()[4 + 1], 7 + 17, 30), "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");

    // An empty title leaves row 1 blank between the number and the tray.
    f.disktitle[0] = '\0';
    // With no title, the 45 cells from window column 7 stay blank.
    show_current_record();
    EXPECT_EQ(cells_of(window_row(1), 7, 45), std::string(45, ' '));
}

// With file_mode set, show_current_record fills the file window's header and file line, and
// comment_window's row 17 shows comment2 padded with blanks.
TEST_F(RecordWindows, AFileRecordFillsTheFileLine) {
    win_show(file_window, -1, 8, 1);  // left 2
    win_show(comment_window, -1, 16, 1);
    draw_file_form();
    file_mode = true;
    FieldBuffers& f = field_buffers;
    std::strcpy(f.diskno, "7");
    std::strcpy(f.disktray, "2");
    std::strcpy(f.type, "File");
    std::strcpy(f.filename, "HIDDEN.SYS");
    std::strcpy(f.size, "00000100");
    std::strcpy(f.date, "12/31/89");
    std::strcpy(f.time, "11:59 pm");
    std::strcpy(f.hidden, "*");
    std::strcpy(f.system, "x");  // only "*" reads YES
    std::strcpy(f.comment2, "Boot file");
    show_current_record();
    EXPECT_EQ(cells_of(row(8), 2, 76),
              " ╒═══════╡ Disk# 7   ╞════════╡ Tray# 2   ╞═══════╡ Type File        ╞═════╕");
    EXPECT_EQ(cells_of(row(9), 4, 73),
              "   Filename      Size       Date       Time     RDO    HID    SYS    ARC ");
    EXPECT_EQ(cells_of(row(11), 6, 70),
              "HIDDEN.SYS    00000100  12/31/89   11:59 pm   NO     YES    NO     NO ");
    // The file line's values are red on white, checked at its first cell.
    EXPECT_EQ(attr(6, 11), attribute_of(clr_red, clr_white));
    EXPECT_EQ(cells_of(row(17), 8, 12), "Boot file   ");
}

}  // namespace
