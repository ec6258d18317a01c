// The printing primitives against a printer whose status the test sets: the
// bytes each sends, the polling of a busy printer, the not-ready dialog and
// its answers, page counting, the abort check and the two dialogs.
#include "app/print/printer_control.h"

#include <string>

#include "app/common/config.h"
#include "app/common/printer.h"
#include "app/common/screens.h"
#include "tests/app/print/fake_printer.h"
#include "tests/support/app_fixture.h"

namespace {

using namespace std::string_literals;

class Printing : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        page_line = 1;
        page_number = 1;
    }
    FakePrinter printer;
};

TEST_F(Printing, StringsGoOutWithTheirZeroAndControlStringsAsTheTypeHasThem) {
    EXPECT_EQ(print_string(""), 0);
    EXPECT_EQ(printer.bytes, "\0"s);

    select_printer(0);  // Epson Compatible: a double-width line
    printer.bytes.clear();
    ASSERT_EQ(print_string(printer_codes[DOUBLE_ON]), 0);
    ASSERT_EQ(print_string("Games"), 0);
    ASSERT_EQ(print_string(printer_codes[DOUBLE_OFF]), 0);
    EXPECT_EQ(printer.bytes, "\x1B\x57\x01\0Games\0\x1B\x57\0"s);

    select_printer(3);  // Toshiba: the reset string is three bytes
    printer.bytes.clear();
    ASSERT_EQ(print_string(printer_codes[PRINTER_RESET]), 0);
    EXPECT_EQ(printer.bytes, "\x1B\x1A\x49\0"s);

    printer.bytes.clear();
    EXPECT_EQ(print_repeat(3, '-'), 3);
    EXPECT_EQ(print_repeat(0, '-'), 0);
    EXPECT_EQ(print_repeat(-2, '-'), -2);
    EXPECT_EQ(printer.bytes, "---");
}

TEST_F(Printing, ABusyPrinterIsPolledWithoutADialog) {
    // No keys in the script: a dialog waiting for one would end the test.
    printer.statuses = {0x10, 0x10, 0x00, 0x80};
    EXPECT_EQ(print_char('A'), 0);
    EXPECT_EQ(printer.bytes, "A");
    EXPECT_EQ(printer.calls, 6);  // four busy answers, ready, the byte
}

TEST_F(Printing, ANotReadyPrinterAsksTheUserBeforeTheFirstByte) {
    struct Case {
        const char* name;
        std::deque<uint8_t> statuses;
        const char* keys;
        int result;
        std::string sent;
        int beeps;
    };
    const Case cases[] = {
        // Switched off (I/O error): Esc abandons, nothing is sent.
        {"off, Esc", {0x08}, "{Snap}{Esc}", -1, "", 0},
        // Out of paper, then ready after Enter; other keys beep.
        {"out of paper, Enter", {0x30}, "{Snap}x{Enter}", 0, "A\0"s, 1},
        // The byte fails (time-out): the dialog comes, the byte is not sent again.
        {"failed byte, Enter", {0x90, 0x09, 0x08}, "{Snap}{Enter}", 0, "A\0"s, 0},
        {"failed byte, Esc", {0x90, 0x09, 0x08}, "{Snap}{Esc}", -1, "A", 0},
        // An Esc typed before the printer stopped (meant for a report's
        // check between records) does not answer the dialog.
        {"Esc typed before, Enter", {0x08}, "{Ahead}{Esc}{Snap}{Enter}", 0, "A\0"s, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer.statuses = c.statuses;
        printer.bytes.clear();
        int beeps = headless_beeps();
        headless_keys(c.keys);
        EXPECT_EQ(print_string("A"), c.result);
        EXPECT_EQ(printer.bytes, c.sent);
        EXPECT_EQ(headless_keys_left(), 0);
        EXPECT_EQ(headless_beeps() - beeps, c.beeps);
        const HeadlessScreen& s = headless_snapshots().back();
        // 40 x 7 at column 10, row 7: the shadow on the left, the frame from column 11.
        EXPECT_EQ(cells_of(s.text[7], 11, 39), "╒═════════════════════════════════════╕") << shown(s);
        EXPECT_EQ(cells_of(s.text[8], 11, 39), "│        Printer NOT READY ..         │");
        EXPECT_EQ(cells_of(s.text[10], 11, 39), "├─────────────────────────────────────┤");
        EXPECT_EQ(cells_of(s.text[11], 11, 39), "│ <ESC> to Abort    <ENTER> continue  │");
        EXPECT_EQ(cells_of(s.text[8], 10, 1), "█");
        EXPECT_EQ(s.attributes[8].substr(12 * 2, 2), "F4");       // red on white
        EXPECT_EQ(s.attributes[11].substr(14 * 2, 2), "F0");      // black on white
        EXPECT_FALSE(on_screen(headless_screen(), "NOT READY"));  // gone after the answer
    }
}

TEST_F(Printing, AFormFeedFollowsTheLineEndThatReachesLineSixty) {
    for (int i = 1; i <= 58; ++i) ASSERT_EQ(print_newline(), 0);
    EXPECT_EQ(page_line, 59);
    EXPECT_EQ(printer.bytes.find('\x0C'), std::string::npos);
    ASSERT_EQ(print_newline(), 0);
    EXPECT_EQ(printer.bytes.substr(printer.bytes.size() - 3), "\r\n\x0C");
    EXPECT_EQ(page_line, 1);
    EXPECT_EQ(page_number, 2);
    EXPECT_EQ(printer.bytes.size(), 59u * 2 + 1);

    printer.bytes.clear();
    std::snprintf(print_line, PRINT_LINE_SIZE, "%s", "total");
    EXPECT_EQ(print_line_out(), 0);
    EXPECT_EQ(printer.bytes, "total\0\r\n"s);
    EXPECT_EQ(print_line[0], '\0');
}

TEST_F(Printing, EscBetweenRecordsAbortsAndEjectsThePage) {
    EXPECT_EQ(check_print_abort(), 0);  // no key waiting: nothing read
    const std::pair<const char*, int> cases[] = {{"a", 0}, {"{Esc}", -1}, {";", -1}, {"{Enter}", 0}};
    for (auto [key, result] : cases) {
        SCOPED_TRACE(key);
        printer.bytes.clear();
        headless_keys(std::string("{Ahead}") + key);
        EXPECT_EQ(check_print_abort(), result);
        EXPECT_EQ(headless_keys_left(), 0);  // consumed whatever it was
        EXPECT_EQ(printer.bytes, result == 0 ? "" : "-Aborted by user-\0\x0C"s);
    }
}

TEST_F(Printing, TheReadyPromptAnswersEnterAndEscAndBeepsAtOtherKeys) {
    const std::pair<const char*, int> cases[] = {{"{Snap}{Enter}", 0}, {"{Snap}q{Esc}", 27}};
    for (auto [keys, result] : cases) {
        SCOPED_TRACE(keys);
        int beeps = headless_beeps();
        headless_keys(keys);
        EXPECT_EQ(printer_ready_prompt(), result);
        EXPECT_EQ(headless_beeps() - beeps, result == 27 ? 1 : 0);
        const HeadlessScreen& s = headless_snapshots().back();
        EXPECT_EQ(cells_of(s.text[3], 31, 39), "│    Please Ready Your Printer ..     │") << shown(s);
        EXPECT_EQ(s.attributes[3].substr(32 * 2, 2), "B0");  // black on light cyan
        EXPECT_FALSE(on_screen(headless_screen(), "Please Ready"));
    }
    EXPECT_TRUE(printer.bytes.empty());
}

TEST_F(Printing, TheProgressLineTurnsItsSpinner) {
    win_show(print_counter_window, 25, 8, 1);
    std::string seen;
    for (int n = 1; n <= 5; ++n) {
        show_print_progress(n);
        int col = 0, row = 0;
        ASSERT_TRUE(headless_find("Record(s) printed [", &col, &row));
        EXPECT_EQ(row, 9);
        std::string shown_line = cells_of(headless_screen_text()[9], col, 26);
        seen += shown_line.substr(19, 1);
        EXPECT_EQ(shown_line.substr(20), "]    " + std::to_string(n));
    }
    // The spinner goes on from wherever an earlier job left it.
    EXPECT_NE(std::string("\\|/-\\|/-\\").find(seen), std::string::npos) << seen;
}

}  // namespace
