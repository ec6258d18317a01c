// Free-form labels: each line's style by its length, runs of copies with the
// page ejected every 60 and then 59 line ends, the printer abandoned, and the
// screen that edits the six lines and asks for the count.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/config.h"
#include "app/common/printer.h"
#include "app/common/screens.h"
#include "app/print/labels.h"
#include "screen/window.h"
#include "tests/app/print/epson_bytes.h"
#include "tests/app/print/fake_printer.h"
#include "tests/support/app_fixture.h"

namespace {

class FreeFormLabels : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        select_printer(0);
        // The screen test checks that, after Esc, the bottom box is back at column 0, row 22 and
        // still shown.
        win_show(bottom_box, 0, 22, 1);
        for (auto& line : label_lines) line[0] = '\0';
        label_count_text[0] = '\0';
        page_line = 50;
        page_number = 3;
    }
    // Empties the lines again so no later test finds text typed or set here.
    void TearDown() override {
        for (auto& line : label_lines) line[0] = '\0';
        label_count_text[0] = '\0';
        FrameTest::TearDown();
    }
    // k counts from 1 like the screen's line numbers. snprintf cuts a text that is too long to the
    // buffer's size.
    static void set_line(int k, const std::string& text) {
        std::snprintf(label_lines[k - 1], sizeof label_lines[0], "%s", text.c_str());
    }
    // Counts open windows, so a test can check that a visit closes every window it opened.
    static int windows() {
        return static_cast<int>(std::count_if(std::begin(window_handles), std::end(window_handles),
                                              [](Window* w) { return w != nullptr; }));
    }
    // Moves one byte past each match, so overlapping matches count: "aa" in "aaa" gives 2.
    static size_t occurrences(const std::string& bytes, const std::string& part) {
        size_t n = 0;
        for (size_t at = bytes.find(part); at != std::string::npos; at = bytes.find(part, at + 1)) ++n;
        return n;
    }

    // A member, so it takes over INT 17h before each test body runs and gives it back after
    // TearDown.
    FakePrinter printer;
};

// Up to 15 characters prints double width, 16 to 36 normal, and 37 or more condensed. An empty
// line sends only its line end: no style string and no zero.
TEST_F(FreeFormLabels, EachLinePrintsInTheStyleItsLengthPicks) {
    const std::string t15(15, 'd'), t16(16, 'n'), t36(36, 'N'), t37(37, 'c'), t50(50, 'C');
    const std::pair<std::string, std::string> cases[] = {
        {"", END},
        {t15, DOUBLE_ON_ + z(t15) + DOUBLE_OFF_ + END},
        {t16, z(t16) + END},
        {t36, z(t36) + END},
        {t37, CONDENSED_ON_ + z(t37) + CONDENSED_OFF_ + END},
        {t50, CONDENSED_ON_ + z(t50) + CONDENSED_OFF_ + END},
    };
    // The bytes are cleared for each case, so only that line's output is compared.
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text.size());
        printer.bytes.clear();
        EXPECT_EQ(print_label_line(text.c_str()), 0);
        EXPECT_EQ(printer.bytes, bytes);
    }
}

// The six lines of the twenty-label run and what each prints.
const std::string LINES[6] = {"Tax Records",        "",          "Quarterly returns 1990",
                              std::string(40, 'c'), "Keep safe", "Box 3"};
// By length: 11, 0, 22, 40, 9 and 5 characters give double, nothing, normal, condensed, double and
// double.
const std::string PRINTED[6] = {
    DOUBLE_ON_ + z(LINES[0]) + DOUBLE_OFF_ + END,
    END,
    z(LINES[2]) + END,
    CONDENSED_ON_ + z(LINES[3]) + CONDENSED_OFF_ + END,
    DOUBLE_ON_ + z(LINES[4]) + DOUBLE_OFF_ + END,
    DOUBLE_ON_ + z(LINES[5]) + DOUBLE_OFF_ + END,
};

// Ten labels make 60 line ends, which ejects the first page. Nine more labels (54) and five lines
// of the twentieth (5) make 59, which ejects the second. The sixth line then leaves page_line at 2
// and page_number at 2.
TEST_F(FreeFormLabels, TwentyLabelsEjectAfterTheTenthAndAfterTheTwentiethsFifthLine) {
    std::string label;
    for (int k = 1; k <= 6; ++k) {
        set_line(k, LINES[k - 1]);
        label += PRINTED[k - 1];
    }
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += label;
    expected += "\x0C";
    for (int i = 0; i < 9; ++i) expected += label;
    for (int k = 0; k < 5; ++k) expected += PRINTED[k];
    expected += "\x0C" + PRINTED[5];

    // A single Enter answers the ready prompt. The check that no keys are left shows no other
    // prompt or dialog came up.
    headless_keys("{Enter}");  // the ready prompt
    EXPECT_EQ(print_free_form_labels(20), 0);
    EXPECT_EQ(printer.bytes, expected);
    EXPECT_EQ(page_number, 2);
    EXPECT_EQ(page_line, 2);
    EXPECT_EQ(headless_keys_left(), 0);
}

// Esc at the ready prompt ends the run with -1 before any byte is sent.
TEST_F(FreeFormLabels, EscAtTheReadyPromptOrTheNotReadyDialogStopsTheRun) {
    std::string label;
    for (int k = 1; k <= 6; ++k) {
        set_line(k, LINES[k - 1]);
        label += PRINTED[k - 1];
    }
    headless_keys("{Esc}");
    EXPECT_EQ(print_free_form_labels(3), -1);
    EXPECT_EQ(printer.bytes, "");

    // Off in the middle of the second label's third line, and it stays off.
    const std::string all = label + label + label;
    // find gives the offset of "Quarterly" inside the first label. Adding one label's size moves
    // it into the second label, and the 4 lets "Quar" through before the printer goes off.
    size_t sent = label.size() + all.find("Quarterly") + 4;
    printer.go_off_after(all, sent);
    // The run reads the status once more, after the prompt and before its first byte. Without this
    // answer every status would shift one call earlier, and the printer would stop a byte sooner.
    printer.statuses.push_front(0x90);  // the wait after the ready prompt
    // Enter is for the ready prompt and the first Esc for the not-ready dialog. The second Esc is
    // left unread, which proves only one dialog came.
    headless_keys("{Enter}{Esc}{Esc}");
    EXPECT_EQ(print_free_form_labels(3), -1);
    EXPECT_EQ(printer.bytes, all.substr(0, sent));  // nothing more after the Esc
    EXPECT_EQ(headless_keys_left(), 1);             // one dialog
}

TEST_F(FreeFormLabels, TheScreenShowsTheSixLinesAndTheStylesTheirLengthsPick) {
    set_line(2, "Kept from before");
    int before = windows();
    int beeps = headless_beeps();
    headless_keys("{Snap}{Esc}");
    free_form_label_screen();
    EXPECT_EQ(headless_keys_left(), 0);
    EXPECT_EQ(headless_beeps() - beeps, 1);

    // 61 x 14, centred (column 9) at row 2; line 1 is being edited.
    const HeadlessScreen& s = headless_snapshots().at(0);
    // The window starts at column 9 and is 61 cells wide, so its right corner falls at 9 + 61 - 1
    // = 69.
    EXPECT_EQ(cells_of(s.text[2], 9, 42), "┌┤Line#├───────────────────┤ Label Text ├─") << shown(s);
    EXPECT_EQ(cells_of(s.text[2], 69, 1), "┐");
    // The line being edited shows as a bracketed field of 50 underscores. Lines not being edited
    // are padded with dots to 50 cells: here 16 characters of text and 34 dots.
    EXPECT_EQ(cells_of(s.text[3], 9, 61), "│   1  │[" + std::string(50, '_') + "]│");
    EXPECT_EQ(cells_of(s.text[4], 9, 61), "│   2  │ Kept from before" + std::string(34, '.') + " │");
    EXPECT_EQ(cells_of(s.text[8], 9, 61), "│   6  │ " + std::string(50, '.') + " │");
    EXPECT_EQ(cells_of(s.text[9], 9, 61), "├──────┼─┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼┴┴┴┴┴┴┴┴┴┴┴┴┴┴┼─┤");
    EXPECT_EQ(cells_of(s.text[10], 9, 24), "│ P S  │ <DOUBLE-WIDE->│");
    EXPECT_EQ(cells_of(s.text[12], 9, 44), "│ I Y  │ <----------- NORMAL-------------->│");
    EXPECT_EQ(cells_of(s.text[14], 9, 61), "│ T E  │ <--------------------- CONDENSED --------------->│ │");
    EXPECT_EQ(cells_of(s.text[15], 9, 61), "└──────┴──────────────────────────────────────────────────┴─┘");
    // Each cell has two hex digits in the attribute string, so cell 11 starts at offset 22.
    EXPECT_EQ(s.attributes[10].substr(11 * 2, 2), "1C");  // light red on blue
    EXPECT_EQ(s.attributes[10].substr(16 * 2, 2), "1F");  // white on blue
    EXPECT_EQ(cells_of(s.text[23], 0, 53), " Enter Label text ....   │ <F1> done │ <ESC> cancel │");
    EXPECT_TRUE(s.cursor_visible);
    // "│   1  │[" fills columns 9 to 17, so the field, and the cursor, start at column 18.
    EXPECT_EQ(s.cursor_col, 18);
    EXPECT_EQ(s.cursor_row, 3);

    // Esc: nothing printed, the window gone, the bottom box back.
    EXPECT_EQ(printer.bytes, "");
    // The window count matches the one taken before the visit, so the screen closed its window on
    // Esc.
    EXPECT_EQ(windows(), before);
    EXPECT_FALSE(on_screen(headless_screen(), "Label Text"));
    EXPECT_NE(bottom_box->level, 0);
    EXPECT_EQ(bottom_box->left, 0);
    EXPECT_EQ(bottom_box->top, 22);
}

TEST_F(FreeFormLabels, LinesAreEditedOneToSixAndAroundAndKeptForTheNextVisit) {
    headless_keys("first{Enter}{Snap}second{Down}{Enter*4}{Snap}{Esc}");
    free_form_label_screen();
    EXPECT_EQ(headless_keys_left(), 0);
    EXPECT_STREQ(label_lines[0], "First");
    EXPECT_STREQ(label_lines[1], "Second");
    const auto& snaps = headless_snapshots();
    ASSERT_EQ(snaps.size(), 2u);
    // Fifty cells of text and dots, with a space and a frame on each side, make 54 cells.
    EXPECT_EQ(cells_of(snaps[0].text[3], 16, 54), "│ First" + std::string(45, '.') + " │") << shown(snaps[0]);
    EXPECT_EQ(cells_of(snaps[0].text[4], 16, 3), "│[_");
    EXPECT_EQ(snaps[1].cursor_row, 3);  // back on line 1, after its text
    // The field starts at column 18, so after the five letters of "First" the cursor is at 23.
    EXPECT_EQ(snaps[1].cursor_col, 23);
    EXPECT_EQ(cells_of(snaps[1].text[3], 16, 8), "│[First_");

    // The second visit opens with the lines as the first visit left them.
    headless_keys("{Snap}{Esc}");
    free_form_label_screen();
    EXPECT_EQ(cells_of(headless_snapshots().back().text[4], 16, 9), "│ Second.");
}

TEST_F(FreeFormLabels, F1AsksHowManyAndPrintsOnlyOneTo999Copies) {
    struct Case {
        const char* what;
        const char* keys;
        size_t copies;
    };
    const Case cases[] = {
        {"two", "{F1}{Snap}2{Enter}{Enter}", 2},
        {"999", "{F1}999{Enter}{Enter}", 999},
        {"zero", "{F1}0{Enter}", 0},
        {"empty", "{F1}{Enter}", 0},
        {"a minus sign", "{F1}-5{Enter}", 0},
        {"Esc at the count", "{F1}5{Esc}", 0},
        {"Esc at the lines", "{Esc}", 0},
    };
    set_line(1, "Hi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the count field's text between cases, so the "empty" case really submits an
        // empty field.
        label_count_text[0] = '\0';
        printer.bytes.clear();
        headless_keys(c.keys);
        free_form_label_screen();
        EXPECT_EQ(headless_keys_left(), 0);
        EXPECT_EQ(occurrences(printer.bytes, DOUBLE_ON_ + z("Hi") + DOUBLE_OFF_ + END), c.copies);
        EXPECT_EQ(occurrences(printer.bytes, END), 6 * c.copies);
    }
    // The count question in the status box, its field yellow on brown.
    const HeadlessScreen& s = headless_snapshots().at(0);
    // This snapshot is the first one of the test, taken by {Snap} in the "two" case while the
    // count is being typed.
    EXPECT_EQ(cells_of(s.text[23], 0, 39), "  Print how MANY labels? <1-999> [___] ") << shown(s);
    EXPECT_EQ(s.attributes[23].substr(33 * 2, 2), "6E");
    EXPECT_EQ(s.cursor_col, 34);
    EXPECT_EQ(s.cursor_row, 23);
}

}  // namespace
