/*
 * Tests the keyboard routines that the screen library uses. A BIOS key word carries the scan code
 * in its high byte and the character in its low byte. get_key returns the character when the low
 * byte is nonzero and the negated scan code when it is zero, and it keeps the decoded value in
 * last_key_code. The kbd_* calls peek at, read, flush and test shift state on the same BIOS buffer
 * that push fills.
 */
#include "screen/keys.h"

#include "screen_fixture.h"

namespace {

using KeysTest = ScreenTest;

TEST_F(KeysTest, GetKeyGivesCharactersAndNegatedScanCodes) {
    struct Case {
        uint16_t word;
        int code;
        int decoded;  // before the Ctrl-Z translation
    } cases[] = {
        {BIOS_KEY_F1, KEY_F1, -59},
        {0x4400, KEY_F10, -68},
        {BIOS_KEY_UP, KEY_UP, -72},
        {BIOS_KEY_DEL, KEY_DEL, -83},
        {keyboard_word_for_char('a'), 97, 97},
        {keyboard_word_for_char('A'), 65, 65},
        {BIOS_KEY_ENTER, KEY_ENTER, 13},
        {BIOS_KEY_ESC, KEY_ESC, 27},
        {BIOS_KEY_BACKSPACE, KEY_BACKSPACE, 8},
        {BIOS_KEY_TAB, KEY_TAB, 9},
        {BIOS_KEY_SHIFT_TAB, KEY_SHIFT_TAB, -15},
        {keyboard_word_for_alt('h'), KEY_ALT_H, -35},
        {BIOS_KEY_PGDN, KEY_PGDN, -81},
        {keyboard_word_for_char(4), 4, 4},  // Ctrl-D
        {BIOS_KEY_CTRL_Z, KEY_CTRL_Z, 26},
        {0x0100, -1, -1},  // Alt-Esc: scan code 1, character 0
        {0x00E9, 0xE9, 0xE9},
    };
    // For example, 0x4400 has character 0 and scan code 0x44 = 68, giving -68. Alt-Esc, 0x0100,
    // gives -1. 0x00E9 has a nonzero low byte, so it gives 0xE9.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        press_word(c.word);
        EXPECT_EQ(get_key(), c.code);
        EXPECT_EQ(last_key_code, c.decoded);
    }
    // Compared as 16-bit values, the negated codes are the unsigned ones.
    EXPECT_EQ(static_cast<uint16_t>(KEY_ALT_H), 65501);
    EXPECT_EQ(static_cast<uint16_t>(KEY_UP), 65464);
}

TEST_F(KeysTest, GetKeyReadsKeysInTheOrderTyped) {
    press({BIOS_KEY_HOME, keyboard_word_for_char('x'), BIOS_KEY_END});
    EXPECT_EQ(get_key(), KEY_HOME);
    EXPECT_EQ(get_key(), 'x');
    EXPECT_EQ(get_key(), KEY_END);
}

// Keys typed ahead, already in the BIOS buffer when the program looks.
void push(std::initializer_list<uint16_t> words) {
    for (uint16_t word : words) keyboard_push(word);
}

TEST_F(KeysTest, BiosCallsGiveWordsAndTheShiftState) {
    // Call 1 peeks: it returns 0 when the buffer is empty and the next word when a key is waiting,
    // without removing it. Call 0 removes the word, and kbd_read_if_ready returns -1 when nothing
    // is waiting.
    EXPECT_EQ(kbd_bios_call(1), 0);
    EXPECT_EQ(kbd_key_waiting(), 0);
    EXPECT_EQ(kbd_read_if_ready(), -1);
    push({BIOS_KEY_ESC, BIOS_KEY_F1});
    EXPECT_EQ(kbd_bios_call(1), 0x011B);
    EXPECT_EQ(kbd_key_waiting(), 1);
    EXPECT_EQ(kbd_bios_call(0), 0x011B);
    EXPECT_EQ(kbd_read_if_ready(), 0x3B00);
    EXPECT_EQ(kbd_bios_call(1), 0);

    EXPECT_EQ(kbd_shift_test(2, 0x80), 0);
    push({BIOS_KEY_INS});
    // Pushing the Ins key sets bit 0x80 of the shift state, which kbd_shift_test reports through
    // the mask.
    EXPECT_EQ(kbd_shift_test(2, 0x80), 0x80);
    EXPECT_EQ(kbd_shift_test(2, 0x7F), 0);

    push({keyboard_word_for_char('1'), keyboard_word_for_char('2')});
    kbd_flush();
    EXPECT_EQ(kbd_key_waiting(), 0);
}

TEST_F(KeysTest, EnhancedServicesPassExtendedKeys) {
    push({0x8500});  // F11: only the enhanced services deliver it
    kbd_enhanced = 1;
    EXPECT_EQ(kbd_bios_call(1), 0x8500);
    EXPECT_EQ(kbd_bios_call(0), 0x8500);
    kbd_enhanced = 0;
    // With enhanced services off, the read passes over the F11 word and returns the 'a' behind it.
    push({0x8500, keyboard_word_for_char('a')});
    EXPECT_EQ(kbd_bios_call(0), keyboard_word_for_char('a'));
}

}  // namespace
