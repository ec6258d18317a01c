// Backup labels byte for byte on the Epson codes, a run that stops where the
// user abandons the printer, and the form that asks for the set.
#include <cstdio>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/printer.h"
#include "app/common/screens.h"
#include "app/print/labels.h"
#include "tests/app/print/epson_bytes.h"
#include "tests/app/print/fake_printer.h"
#include "tests/support/app_fixture.h"

namespace {

class BackupLabels : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        select_printer(0);
        show_data_path_line();  // today's date: the headless clock's 03/01/90
        set(field_buffers.disktray, sizeof field_buffers.disktray, "3");
        set(field_buffers.comment1, sizeof field_buffers.comment1, "C:\\ACCOUNTS\\1990");
        set(field_buffers.comment2, sizeof field_buffers.comment2, "Full backup");
        page_line = 33;
        page_number = 4;
    }
    void TearDown() override {
        clear_field_buffers();
        FrameTest::TearDown();
    }
    static void set(char* buffer, size_t size, const char* text) { std::snprintf(buffer, size, "%s", text); }

    // One label of the set in the fixture, with the series title's line as
    // `title` gives it.
    static std::string label(int disk, const std::string& title) {
        std::string bytes = DOUBLE_ON_ + UNDERLINE_ON_ + EMPHASIS_ON_ + z("* -BACKUP DISK- *") + END +
                            DOUBLE_OFF_ + UNDERLINE_OFF_ + EMPHASIS_OFF_;
        bytes +=
            CONDENSED_ON_ +
            z("Disk " + std::to_string(disk) + "   of 3                       " + "Backed up on 03/01/90") +
            END + CONDENSED_OFF_;
        bytes += title;
        std::string path = "   PATH: C:\\ACCOUNTS\\1990";
        bytes += CONDENSED_ON_ + UNDERLINE_ON_ + EMPHASIS_ON_ + z(path + std::string(59 - path.size(), ' ')) +
                 END + UNDERLINE_OFF_;
        bytes += std::string(30 - 11 / 2, ' ') + z("Full backup") + UNDERLINE_OFF_ + EMPHASIS_OFF_ +
                 CONDENSED_OFF_ + END + END;
        return bytes;
    }

    FakePrinter printer;
};

const std::string DOUBLE_TITLE =
    DOUBLE_ON_ + EMPHASIS_ON_ + z(" ") + z("Fifteen chars!!") + "  " + END + DOUBLE_OFF_ + EMPHASIS_OFF_;
const std::string NORMAL_TITLE = RESET + EMPHASIS_ON_ + UNDERLINE_ON_ + z(" ") + std::string(8, ' ') +
                                 z("Sixteen chars!!!") + std::string(8, ' ') + z(" ") + END + UNDERLINE_OFF_ +
                                 EMPHASIS_OFF_;

TEST_F(BackupLabels, OneLabelPerDiskNumberedAndDatedWithTheTitleStyledByItsLength) {
    const std::pair<const char*, std::string> cases[] = {{"Fifteen chars!!", DOUBLE_TITLE},
                                                         {"Sixteen chars!!!", NORMAL_TITLE}};
    for (const auto& [title, title_bytes] : cases) {
        SCOPED_TRACE(title);
        set(field_buffers.disktitle, sizeof field_buffers.disktitle, title);
        printer.bytes.clear();
        headless_keys("{Enter}");  // the ready prompt
        EXPECT_EQ(print_backup_labels(), 0);
        EXPECT_EQ(printer.bytes,
                  RESET + label(1, title_bytes) + label(2, title_bytes) + label(3, title_bytes));
        EXPECT_EQ(page_line, 0);  // no form feed inside a run of labels
        EXPECT_EQ(page_number, 0);
        EXPECT_EQ(headless_keys_left(), 0);
    }
}

TEST_F(BackupLabels, EscAtTheReadyPromptOrTheNotReadyDialogStopsTheRun) {
    set(field_buffers.disktitle, sizeof field_buffers.disktitle, "Fifteen chars!!");
    headless_keys("{Esc}");
    EXPECT_EQ(print_backup_labels(), -1);
    EXPECT_EQ(printer.bytes, "");

    // The printer goes off in the middle of the second label's disk line and
    // stays off; Esc abandons it.
    const std::string all = RESET + label(1, DOUBLE_TITLE) + label(2, DOUBLE_TITLE) + label(3, DOUBLE_TITLE);
    size_t sent = all.find("Disk 2") + 4;
    printer.go_off_after(all, sent);
    printer.statuses.push_front(0x90);  // the wait after the ready prompt
    headless_keys("{Enter}{Esc}{Esc}");
    EXPECT_EQ(print_backup_labels(), -1);
    EXPECT_EQ(printer.bytes, all.substr(0, sent));  // nothing more after the Esc
    EXPECT_EQ(headless_keys_left(), 1);             // one dialog, not one more for the line end
}

TEST_F(BackupLabels, NoNumberOfDisksPrintsOnlyTheReset) {
    for (const char* disks : {"", "0", "-"}) {
        SCOPED_TRACE(disks);
        set(field_buffers.disktray, sizeof field_buffers.disktray, disks);
        printer.bytes.clear();
        headless_keys("{Enter}");
        EXPECT_EQ(print_backup_labels(), 0);
        EXPECT_EQ(printer.bytes, RESET);
    }
}

TEST_F(BackupLabels, TheFormEmptiesEachFieldAsItIsEnteredAndPrintsTheSet) {
    set(field_buffers.disktitle, sizeof field_buffers.disktitle, "OLD");
    set(field_buffers.disktray, sizeof field_buffers.disktray, "9");
    headless_keys(
        "{Snap}Tax Records{Enter}3{Enter}c:\\ACCOUNTS\\1990{Enter}{Snap}full backup{Enter}{Snap}{Enter}");
    EXPECT_EQ(backup_label_form(), 0);
    EXPECT_EQ(headless_keys_left(), 0);
    EXPECT_STREQ(field_buffers.disktitle, "Tax Records");
    EXPECT_STREQ(field_buffers.disktray, "3");
    EXPECT_STREQ(field_buffers.comment1, "C:\\ACCOUNTS\\1990");
    EXPECT_STREQ(field_buffers.comment2, "Full backup");
    const std::string title = DOUBLE_ON_ + EMPHASIS_ON_ + z(" ") + std::string(2, ' ') + z("Tax Records") +
                              std::string(3 + 1, ' ') + END + DOUBLE_OFF_ + EMPHASIS_OFF_;
    EXPECT_EQ(printer.bytes, RESET + label(1, title) + label(2, title) + label(3, title));

    // 70 x 6 centred at row 4: the first field at column 5 + 20, its bracket
    // template over the title that was there.
    const auto& snaps = headless_snapshots();
    ASSERT_EQ(snaps.size(), 3u);
    const HeadlessScreen& first = snaps[0];
    EXPECT_EQ(cells_of(first.text[4], 5, 1) + cells_of(first.text[4], 74, 1), "┌┐") << shown(first);
    EXPECT_EQ(cells_of(first.text[4], 5 + 24, 21), "┤ Backup Label Info ├");
    EXPECT_EQ(cells_of(first.text[5], 5, 21), "│     Series Title: [");
    EXPECT_EQ(cells_of(first.text[5], 26, 31), std::string(30, '_') + "]");
    EXPECT_EQ(cells_of(first.text[6], 5, 20), "│# disks in backup: ");
    EXPECT_EQ(cells_of(first.text[7], 5, 10), "│    Path:");
    EXPECT_EQ(cells_of(first.text[8], 5, 10), "│ Comment:");
    EXPECT_EQ(cells_of(first.text[9], 5 + 27, 16), "┤ <ESC> cancel ├");
    EXPECT_EQ(first.cursor_col, 26);
    EXPECT_EQ(first.cursor_row, 5);
    // The fields left with Enter show dots behind their text.
    EXPECT_EQ(cells_of(snaps[1].text[5], 25, 32), " Tax Records................... ");
    EXPECT_EQ(cells_of(snaps[1].text[6], 25, 5), " 3.. ");
    EXPECT_EQ(cells_of(snaps[1].text[8], 17, 52), "[" + std::string(50, '_') + "]");
    // Printing happens with the form up; it is hidden afterwards.
    EXPECT_TRUE(on_screen(snaps[2], "Please Ready Your Printer"));
    EXPECT_TRUE(on_screen(snaps[2], "Series Title:"));
    EXPECT_FALSE(on_screen(headless_screen(), "Backup Label Info"));
}

TEST_F(BackupLabels, EscLeavesTheFormWithoutPrintingAndEveryOtherWayOutPrints) {
    struct Case {
        const char* how;
        const char* keys;
        bool asks_printer;
    };
    const Case cases[] = {
        {"Esc in the first field", "{Esc}", false},
        {"Esc in the last field", "{Down*3}{Esc}", false},
        {"Up on the first field", "{Up}", true},
        {"Ctrl-D", "{Ctrl-D}", true},
        {"F1", "{F1}", true},
        {"past the last field with Tab", "{Tab*4}", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        size_t snaps = headless_snapshots().size();
        // Esc at the ready prompt: what counts is whether it came.
        headless_keys(std::string(c.keys) + (c.asks_printer ? "{Snap}{Esc}" : ""));
        EXPECT_EQ(backup_label_form(), -1);
        EXPECT_EQ(headless_keys_left(), 0);
        ASSERT_EQ(headless_snapshots().size(), snaps + (c.asks_printer ? 1 : 0));
        if (c.asks_printer) {
            EXPECT_TRUE(on_screen(headless_snapshots().back(), "Please Ready Your Printer"));
        }
        EXPECT_EQ(backup_window->level, 0);
        EXPECT_FALSE(on_screen(headless_screen(), "Backup Label Info"));
        EXPECT_EQ(printer.bytes, "");
    }
}

}  // namespace
