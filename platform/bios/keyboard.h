// The BIOS keyboard: a buffer of keystrokes in the BIOS word form (scan code
// x 256 + character), filled by the backend, read through INT 16h and the DOS
// console functions. Waiting calls block until a key arrives.
#pragma once

#include <cstdint>

// Scan codes of the keys the system names.
enum : uint8_t {
    SCAN_ESC = 0x01, SCAN_BACKSPACE = 0x0E, SCAN_TAB = 0x0F, SCAN_ENTER = 0x1C,
    SCAN_F1 = 0x3B, SCAN_F10 = 0x44, SCAN_HOME = 0x47, SCAN_UP = 0x48, SCAN_PGUP = 0x49,
    SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_END = 0x4F, SCAN_DOWN = 0x50, SCAN_PGDN = 0x51,
    SCAN_INS = 0x52, SCAN_DEL = 0x53,
};

// Puts a keystroke into the buffer (a full buffer of 15 keys drops it, as the
// BIOS does). Ins toggles the insert bit of the shift state.
void keyboard_push(uint16_t bios_word);
// The BIOS word of a plain character key (letters, digits, punctuation,
// Enter, Esc, Backspace, Tab, Ctrl-letters) as a PC keyboard makes it.
uint16_t keyboard_word_for_char(uint8_t character);
// Alt-letter: scan code of the letter, character 0.
uint16_t keyboard_word_for_alt(char letter);

// Removes and returns the next key, waiting for one.
uint16_t keyboard_read();
// The next key without removing it; false when none is buffered.
bool keyboard_peek(uint16_t* bios_word);
// Waits up to `milliseconds` for a key to be buffered; true when one is.
bool keyboard_wait(int milliseconds);
