// The line editor's keys and character classes, and the order of a form's
// fields.
#include "app/common/prompts.h"

#include <cstring>
#include <string>

#include "app/common/screens.h"
#include "tests/support/app_fixture.h"

namespace {

class LineEditor : public FrameTest {};

// The field's first cell is at 1-based column 11, row 6.
constexpr int COL = 11, ROW = 6;

// Each case runs edit_line on a copy of initial and checks the ending code, the text, the beeps
// and that every key was used. Refused characters and moves past either end beep, and a character
// typed on the first cell is raised. In the gap case, "123" fills its 3 cells, so the cursor
// starts on cell 2. Left moves it to cell 1, and Backspace removes the 2 and steps to cell 0.
// Typing 9 then overwrites the 1, giving "93".
TEST_F(LineEditor, KeysAndClasses) {
    struct Case {
        const char* what;
        const char* initial;
        int width, char_class;
        const char* keys;
        int result;
        const char* text;
        int beeps;
    };
    const Case cases[] = {
        {"typed letters, the first raised", "", 10, EDIT_ANY, "abc{Enter}", EDIT_ENTER, "Abc", 0},
        {"Backspace on a character closes the gap", "123", 3, EDIT_DIGITS, "{Left}{Backspace}9{Enter}", 0,
         "93", 0},
        {"a full field's last character is replaced", "abc", 3, EDIT_ANY, "de{Enter}", 0, "abe", 0},
        {"Esc keeps what was typed", "", 5, EDIT_ANY, "xy{Esc}", EDIT_ESC, "Xy", 0},
        {"Del empties the field", "hello", 5, EDIT_ANY, "{Del}{Esc}", EDIT_ESC, "", 0},
        {"digits and minus only", "", 5, EDIT_DIGITS, "1a-2{Enter}", 0, "1-2", 1},
        {"blank and : to z only", "", 5, EDIT_LETTER, "a1:{Enter}", 0, "A:", 1},
        {"Backspace on the first cell of an empty field", "", 5, EDIT_ANY, "{Backspace}{Enter}", 0, "", 1},
        {"Backspace on the first cell of a text", "ab", 5, EDIT_ANY, "{Home}{Backspace}{Enter}", 0, "ab", 0},
        {"Backspace after the text", "ab", 5, EDIT_ANY, "{Backspace}x{Enter}", 0, "ax", 0},
        {"Backspace on a full last cell stays there", "abc", 3, EDIT_ANY, "{Backspace}z{Enter}", 0, "abz", 0},
        {"Backspace on an empty last cell", "ab", 3, EDIT_ANY, "{Backspace}{Backspace}z{Enter}", 0, "Z", 0},
        {"Left on the first cell", "", 5, EDIT_ANY, "{Left}{Enter}", 0, "", 1},
        {"Right stops after the text", "ab", 5, EDIT_ANY, "{Home}{Right*4}x{Enter}", 0, "abx", 0},
        {"End goes after the text", "abc", 5, EDIT_ANY, "{Home}{End}d{Enter}", 0, "abcd", 0},
        {"End on the last cell", "abc", 3, EDIT_ANY, "{End}{Enter}", 0, "abc", 1},
        {"Home and the first character raised", "abc", 5, EDIT_ANY, "{Home}z{Enter}", 0, "Zbc", 0},
        {"other keys ignored", "ab", 5, EDIT_ANY, "{F2}{PgUp}{Ins}{Ctrl-A}\xC3\xA9{Enter}", 0, "ab", 0},
        {"a text longer than the field is cut", "abcdefgh", 4, EDIT_ANY, "{Enter}", 0, "abcd", 0},
        {"Tab", "", 5, EDIT_ANY, "{Tab}", EDIT_TAB, "", 0},
        {"Ctrl-D", "", 5, EDIT_ANY, "{Ctrl-D}", EDIT_CTRL_D, "", 0},
        {"Ctrl-P", "", 5, EDIT_ANY, "{Ctrl-P}", EDIT_CTRL_P, "", 0},
        {"Ctrl-W", "", 5, EDIT_ANY, "{Ctrl-W}", EDIT_CTRL_W, "", 0},
        {"Up", "", 5, EDIT_ANY, "{Up}", EDIT_UP, "", 0},
        {"Down", "", 5, EDIT_ANY, "{Down}", EDIT_DOWN, "", 0},
        {"F1", "", 5, EDIT_ANY, "{F1}", EDIT_F1, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int beeps = headless_beeps();
        // An 80-byte buffer, larger than any initial text or width used in these cases.
        char text[80] = "";
        std::strcpy(text, c.initial);
        headless_keys(c.keys);
        EXPECT_EQ(edit_line(COL, ROW, c.width, text, c.char_class), c.result);
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(headless_beeps() - beeps, c.beeps);
        EXPECT_EQ(headless_keys_left(), 0);
        // The cursor is hidden again once edit_line returns, whatever key ended the edit.
        EXPECT_FALSE(headless_screen().cursor_visible);
    }
}

// Snapshots count cells from zero, so COL 11, ROW 6 is column 10 of row 5. The cursor starts after
// the text, at 13. Home then Right put it on 11, and Backspace there removes the b and steps back
// to 10. Del then empties all five cells, which show as underscores.
TEST_F(LineEditor, EditsOnTheScreenWhiteOnBlueWithTheCursorInTheField) {
    char text[8] = "abc";
    headless_keys("{Snap}{Home}{Right}{Snap}{Backspace}{Snap}{Del}{Snap}{Enter}");
    EXPECT_EQ(edit_line(COL, ROW, 5, text, EDIT_ANY), 0);
    const auto& snaps = headless_snapshots();
    ASSERT_EQ(snaps.size(), 4u);
    EXPECT_EQ(cells_of(snaps[0].text[5], 10, 3), "abc");
    EXPECT_EQ(snaps[0].attributes[5].substr(20, 6), "1F1F1F");
    EXPECT_TRUE(snaps[0].cursor_visible);
    EXPECT_EQ(snaps[0].cursor_col, 13);  // after the text
    EXPECT_EQ(snaps[0].cursor_row, 5);
    EXPECT_EQ(snaps[1].cursor_col, 11);
    EXPECT_EQ(cells_of(snaps[2].text[5], 10, 3), "ac_");
    EXPECT_EQ(snaps[2].cursor_col, 10);
    EXPECT_EQ(cells_of(snaps[3].text[5], 10, 5), "_____");
    EXPECT_EQ(snaps[3].attributes[5].substr(20, 10), "1F1F1F1F1F");
    EXPECT_STREQ(text, "");
}

// With a width of 100 over a 119-character text, Enter leaves 69 characters, so the width used is
// capped whatever the caller asks.
TEST_F(LineEditor, AWidthBeyondTheWorkBufferIsCut) {
    char text[120];
    std::memset(text, 'a', sizeof text - 1);
    text[sizeof text - 1] = '\0';
    headless_keys("{Enter}");
    EXPECT_EQ(edit_line(1, 1, 100, text, EDIT_ANY), 0);
    EXPECT_EQ(std::strlen(text), 69u);
}

// The value replaces the filler's characters after its leading blank, so " ... " with "12" reads "
// 12. ", blue on white; the 1-based column 39 of row 13 is column 38 of row 12 counted from zero.
TEST_F(LineEditor, FormFieldsAreRedrawnWithTheirFillerBlueOnWhite) {
    draw_prompt(13, 39, " ... ", "12");
    EXPECT_EQ(row(12, 38, 5), " 12. ");
    EXPECT_EQ(headless_screen_attributes()[12].substr(38 * 2, 10), "F1F1F1F1F1");

    // draw_window_prompt places its field relative to catalog_window, shown here at the screen's
    // top left.
    win_show(catalog_window, 0, 0, 1);
    draw_window_prompt(20, 3, " ............... ", "Games");
    EXPECT_EQ(row(3, 19, 17), " Games.......... ");
}

// next_field steps through six fields, 0 to 5. Tab (9), Enter (13) and -80 go forward, with 5
// wrapping to 0. -72 goes back, with 0 and -1 going to 5. 4 gives field 4, while 16, 23, 27, 90
// and -59 come back unchanged. Any other key tested (0, -77, 'x') keeps the index.
TEST(NextField, MapsTheEndingKeyToTheNextField) {
    struct Case {
        int index, key, next;
    };
    const Case cases[] = {
        {0, 4, 4},   {5, 4, 4},   {0, 9, 1},     {4, 9, 5},   {5, 9, 0},    {2, 13, 3},  {5, 13, 0},
        {3, -80, 4}, {5, -80, 0}, {3, -72, 2},   {0, -72, 5}, {-1, -72, 5}, {2, 16, 16}, {2, 23, 23},
        {2, 27, 27}, {2, 90, 90}, {2, -59, -59}, {2, 0, 2},   {3, -77, 3},  {1, 'x', 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(next_field(c.index, c.key), c.next) << "index " << c.index << " key " << c.key;
}

}  // namespace
