/*
 * Tests the picture-driven input field on a 40 x 4 virtual screen. field_create parses a
 * scanf-like picture into a per-position `kinds` string, where 0 is a literal, 1 is the first
 * position of a slot and 2 continues it, plus the initial `text`. field_place then draws that text
 * at column 2, row 1. The edit helper loads keys into the BIOS buffer and ends them with Enter,
 * then runs field_edit and reads back only the slot characters with field_get_data. Hooks, extra
 * allowed characters and the colour record are set on the same Field between these steps.
 */
#include "screen/field.h"

#include <cstring>
#include <string>
#include <vector>

#include "screen/keys.h"
#include "screen_fixture.h"

namespace {

constexpr uint16_t CTRL_RIGHT = 0x7400, CTRL_LEFT = 0x7300;

class FieldTest : public ScreenTest {
  protected:
    TtySettings settings{};
    ColourRecord colours{14, 1};
    VirtualScreen* screen = nullptr;
    Field* field = nullptr;

    void SetUp() override {
        ScreenTest::SetUp();
        settings.line_end = TTY_LINES_IGNORE;
        // A positive return from vscr_create is treated as success; the test cells are then read
        // through screen->cells with a width of 40.
        ASSERT_GT(vscr_create(&screen, 40, 4), 0);
        screen->settings = &settings;
    }
    void TearDown() override {
        field_destroy(&field);
        ScreenTest::TearDown();
    }

    // The table tests call make once per case without destroying the previous field; creating over
    // an existing field replaces it, as the last test checks.
    void make(const char* picture, const uint16_t* extra = nullptr) {
        ASSERT_EQ(field_create(&field, &colours, extra, nullptr, 0, picture), 0);
        ASSERT_EQ(field_place(field, screen, 2, 1), 0);
    }
    // Types the keys, ends with Enter, and returns the field's data.
    std::string edit(std::vector<uint16_t> keys) {
        // Clearing the shift state turns the Insert bit (0x80) off, so every edit starts in
        // overwrite mode even after an earlier case pressed Ins.
        poke8(0x40, BDA_SHIFT_STATE, 0);
        for (uint16_t k : keys) press_word(k);
        press_word(BIOS_KEY_ENTER);
        // A return of 0 is the plain end of an edit; the -1 arguments leave every option at its
        // default, including the start position.
        EXPECT_EQ(field_edit(field, -1, -1, -1, -1), 0);
        char data[64];
        field_get_data(field, data);
        return data;
    }
    static std::vector<uint16_t> typed(const std::string& text) {
        std::vector<uint16_t> keys;
        for (char c : text) keys.push_back(keyboard_word_for_char(static_cast<uint8_t>(c)));
        return keys;
    }
    std::string screen_text(int row, int col, int count) const {
        std::string out;
        for (int i = 0; i < count; ++i)
            out += static_cast<char>(screen->cells[row * screen->width + col + i] & 0xFF);
        return out;
    }
};

// Joins key lists so a test can mix typed text with single editing keys.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(FieldTest, PictureGivesKindsAndText) {
    struct Case {
        const char* picture;
        const char* kinds;
        const char* text;
    } cases[] = {
        {"Date %2d/%2d/%2d", "0000012012012", "Date   /  /  "},
        {"%5s", "12222", "     "},
        {"%s", "1", " "},
        {"%12s", "122222222222", "            "},
        {"%3[A-Z]s-%c", "12201", "   - "},
        {"%6.2f", "122222", "      "},
        {"(%3d) %4d", "0122001222", "(   )     "},
        {"%3[-0-9]d", "122", "   "},
        {"abc", "000", "abc"},
        {"%4.2[0-9]f kg", "1222000", "     kg"},
    };
    // For example, "%3[A-Z]s-%c" gives kinds "12201": a three-wide slot, the literal '-', and a
    // one-wide %c slot. The text holds blanks at slot positions and the picture's own characters
    // at literal positions.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        make(c.picture);
        EXPECT_EQ(field->length, static_cast<int>(std::strlen(c.kinds)));
        EXPECT_EQ(std::string(field->kinds, field->length), c.kinds);
        EXPECT_EQ(std::string(field->text, field->length), c.text);
        EXPECT_STREQ(field->picture, c.picture);
        EXPECT_EQ(field->blank, ' ');
        EXPECT_EQ(screen_text(1, 2, field->length), c.text);
        // Colours {14, 1} show up as attribute 0x1E in the field's first cell at row 1, column 2.
        EXPECT_EQ(screen->cells[1 * 40 + 2] >> 8, 0x1E);
    }
}

TEST_F(FieldTest, TypedCharactersAreCheckedAgainstTheirSlot) {
    static const uint16_t minus[] = {'-', 0};
    static const uint16_t letter_x[] = {'x', 0};
    static const uint16_t bang[] = {'!', 0};
    struct Case {
        const char* picture;
        const uint16_t* extra;
        const char* typed;
        const char* data;
    } cases[] = {
        {"%4d", nullptr, "-12", "12  "},  // a minus sign only when listed
        {"%4d", minus, "-12", "-12 "},
        {"%4d", nullptr, "1a2", "12  "},
        {"%6.2f", nullptr, "-1.234", "-1.23 "},  // two decimals at most
        {"%6.2f", nullptr, "1-2", "12    "},     // minus only at the slot's start
        {"%6.2f", nullptr, "--1", "-1    "},     // and only once
        {"%6.2f", nullptr, "1.2.3", "1.23  "},   // one decimal point
        {"%6.2f", nullptr, "12x", "12    "},
        {"%6.2f", letter_x, "12x", "12x   "},
        {"%3[A-C]s", nullptr, "aCDB", "CB "},
        {"%3s", nullptr, "a1!", "a1!"},
        {"%2[0-1]c", bang, "!2 1", "!1"},
        {"%3[-0-9]s", nullptr, "-5a", "-5 "},
        {"%2d/%2d", nullptr, "1234", "1234"},
        {"%2x", nullptr, "ab", "  "},  // an unknown conversion takes nothing
        {"%3d", nullptr, "12345", "125"},
    };
    // Each refused key is dropped and the next one is tried at the same position. With "%3d",
    // typing "12345" gives "125": once the last position is reached, each further digit overwrites
    // it. With "%2d/%2d", typing "1234" fills both slots, and the data leaves out the literal '/'.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture << " typed " << c.typed);
        make(c.picture, c.extra);
        EXPECT_EQ(edit(typed(c.typed)), c.data);
    }
}

TEST_F(FieldTest, RefusedCharactersCallTheRejectHook) {
    static int rejected;
    rejected = 0;
    make("%3d");
    field->reject_hook = [](Field*, uint16_t*) {
        ++rejected;
        return 0;
    };
    // The hook runs once per refused character: 'x' and 'y' make 2 calls, while '1' and '2' are
    // accepted.
    EXPECT_EQ(edit(typed("1x2y")), "12 ");
    EXPECT_EQ(rejected, 2);
}

TEST_F(FieldTest, EditingKeys) {
    struct Case {
        std::vector<uint16_t> keys;
        const char* data;
    } cases[] = {
        {typed("abc") + std::vector<uint16_t>{BIOS_KEY_HOME} + typed("X"), "Xbc   "},
        {std::vector<uint16_t>{BIOS_KEY_INS} + typed("abc") + std::vector<uint16_t>{BIOS_KEY_HOME} +
             typed("X"),
         "Xabc  "},
        {typed("abc") + std::vector<uint16_t>{BIOS_KEY_LEFT, BIOS_KEY_DEL}, "ab    "},
        {typed("abc") + std::vector<uint16_t>{BIOS_KEY_BACKSPACE}, "ab    "},
        {typed("abc") + std::vector<uint16_t>{BIOS_KEY_HOME, BIOS_KEY_DEL}, "bc    "},
        {typed("abc") + std::vector<uint16_t>{BIOS_KEY_HOME, BIOS_KEY_RIGHT, BIOS_KEY_BACKSPACE}, "bc    "},
        {typed("abc") + std::vector<uint16_t>{BIOS_KEY_HOME, BIOS_KEY_END} + typed("d"), "abcd  "},
        {typed("ab cd") + std::vector<uint16_t>{BIOS_KEY_HOME, CTRL_RIGHT} + typed("X"), "ab Xd "},
        {typed("ab cd") + std::vector<uint16_t>{CTRL_LEFT} + typed("X"), "ab Xd "},
        {typed("ab") + std::vector<uint16_t>{BIOS_KEY_END, BIOS_KEY_DEL, BIOS_KEY_BACKSPACE}, "a     "},
        {std::vector<uint16_t>{BIOS_KEY_BACKSPACE, BIOS_KEY_LEFT} + typed("z"), "z     "},
    };
    // In overwrite mode, Home then "X" replaces 'a'; after Ins it inserts instead. Ctrl-Right from
    // Home lands on 'c', the start of the next word, and Ctrl-Left from the end lands there too.
    // Backspace or Left on an empty field at position 0 stays put, so 'z' goes first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        make("%6s");
        EXPECT_EQ(edit(c.keys), c.data);
        EXPECT_EQ(screen_text(1, 2, 6), c.data);
    }
}

TEST_F(FieldTest, EditingSkipsLiteralPositions) {
    make("Date %2d/%2d/%2d");
    EXPECT_EQ(edit(typed("1231")), "1231  ");
    // The whole text still holds the literals between the typed digits.
    EXPECT_EQ(std::string(field->text, 13), "Date 12/31/  ");
    EXPECT_EQ(screen_text(1, 2, 13), "Date 12/31/  ");
    poke8(0x40, BDA_SHIFT_STATE, 0);
    press({keyboard_word_for_char('9'), BIOS_KEY_ENTER});
    EXPECT_EQ(field_edit(field, -1, -1, -1, 7), 0);  // from the slash to the next data position
    EXPECT_EQ(std::string(field->text, 13), "Date 12/91/  ");
    EXPECT_EQ(field->last_key, BIOS_KEY_ENTER);
}

TEST_F(FieldTest, HooksCanEndTheEditOrSkipAKey) {
    static const uint16_t hooked[] = {BIOS_KEY_F1, 0x2D78 /* x */, BIOS_KEY_ENTER, 0};
    make("%4s");
    field->hook_keys = hooked;
    // The pre-hook runs only for keys listed in the zero-terminated hook_keys. A return of 1 drops
    // the 'x', and F1's -5 ends the edit with that value, leaving "ab" typed.
    field->pre_hook = [](Field*, uint16_t* key) { return *key == BIOS_KEY_F1 ? -5 : *key == 0x2D78 ? 1 : 0; };
    press({keyboard_word_for_char('a'), 0x2D78, keyboard_word_for_char('b'), BIOS_KEY_F1});
    EXPECT_EQ(field_edit(field, -1, -1, -1, -1), -5);
    char data[8];
    field_get_data(field, data);
    EXPECT_STREQ(data, "ab  ");

    field->pre_hook = nullptr;
    // The post-hook's -7 on Enter becomes field_edit's return value.
    field->post_hook = [](Field*, uint16_t* key) { return *key == BIOS_KEY_ENTER ? -7 : 0; };
    press({BIOS_KEY_ENTER});
    EXPECT_EQ(field_edit(field, -1, -1, -1, -1), -7);
    press({BIOS_KEY_ESC});
    // Esc is not in hook_keys, so the edit ends normally with 0.
    EXPECT_EQ(field_edit(field, -1, -1, -1, -1), 0);
}

TEST_F(FieldTest, TextAndSlotsComeBackOut) {
    make("Date %2d/%2d/%2d");
    // The characters fill the slots in order. Slot 1 gets only "3", and its unused position and
    // all of slot 2 hold NUL rather than blanks.
    field_set_text(field, "123");
    EXPECT_EQ(std::string(field->text, 13), std::string("Date 12/3\0/\0\0", 13));
    char slot[8];
    EXPECT_EQ(field_get_slot(field, slot, 0), 2);
    EXPECT_STREQ(slot, "12");
    EXPECT_EQ(field_get_slot(field, slot, 1), 2);
    EXPECT_STREQ(slot, "3");
    // A slot index past the last slot or below zero returns -1; a valid index returns the slot's
    // width even when it is only partly filled.
    EXPECT_EQ(field_get_slot(field, slot, 3), -1);
    EXPECT_EQ(field_get_slot(field, slot, -1), -1);
    field_set_text(field, "311299");
    char data[16];
    EXPECT_EQ(field_get_data(field, data), 6);
    EXPECT_STREQ(data, "311299");
    EXPECT_EQ(screen_text(1, 2, 13), "Date 31/12/99");

    // Redrawing with '_' shows every slot position as '_' while the literal characters stay.
    field_redraw(field, 7, 0, '_');
    EXPECT_EQ(screen_text(1, 2, 13), "Date __/__/__");
    // The clear fills all 13 cells, literals included. It also writes its colours into the shared
    // ColourRecord: fg becomes 2, while the -1 background leaves bg at 1, so the cell attribute
    // becomes 0x12.
    field_clear(field, 2, -1, '.');
    EXPECT_EQ(screen_text(1, 2, 13), ".............");
    EXPECT_EQ(colours.fg, 2);
    EXPECT_EQ(colours.bg, 1);
    EXPECT_EQ(screen->cells[1 * 40 + 2] >> 8, 0x12);
}

TEST_F(FieldTest, CreatingOverAFieldReplacesIt) {
    make("%2d");
    Field* first = field;
    ASSERT_EQ(field_create(&field, &colours, nullptr, nullptr, 42, "%5s"), 0);
    EXPECT_NE(field, nullptr);
    EXPECT_EQ(field->length, 5);
    EXPECT_EQ(field->value, 42);
    (void)first;
    // Placing on a null screen is refused with -1.
    EXPECT_EQ(field_place(field, nullptr, 0, 0), -1);
    field_destroy(&field);
    EXPECT_EQ(field, nullptr);
}

}  // namespace
