// The BIOS keyboard: a buffer of keystrokes in the BIOS word form (scan code
// x 256 + character), filled by the backend, read through INT 16h and the DOS
// console functions. Waiting calls block until a key arrives.
//
// INT 16h (through pc_interrupt): 00h/10h read (AX = word), 01h/11h look
// (zero flag clear and AX = word when a key waits, zero flag set otherwise),
// 02h/12h shift state (AL; bit 7 insert on), 05h store CX as a keystroke
// (AL = 0, or 1 when the buffer is full). The plain services 00h/01h skip the
// keys only an enhanced keyboard has (F11, F12, scan codes from 85h) and give
// grey keys with character 0 instead of E0h.
#pragma once

#include <cstdint>

// Scan codes of the keys the system names.
enum : uint8_t {
    SCAN_ESC = 0x01,
    SCAN_BACKSPACE = 0x0E,
    SCAN_TAB = 0x0F,
    SCAN_ENTER = 0x1C,
    SCAN_F1 = 0x3B,
    SCAN_F10 = 0x44,
    SCAN_HOME = 0x47,
    SCAN_UP = 0x48,
    SCAN_PGUP = 0x49,
    SCAN_LEFT = 0x4B,
    SCAN_RIGHT = 0x4D,
    SCAN_END = 0x4F,
    SCAN_DOWN = 0x50,
    SCAN_PGDN = 0x51,
    SCAN_INS = 0x52,
    SCAN_DEL = 0x53,
    SCAN_SHIFT_F1 = 0x54,
    SCAN_CTRL_F1 = 0x5E,
    SCAN_ALT_F1 = 0x68,  // to F10: + 9
    SCAN_F11 = 0x85,
    SCAN_F12 = 0x86,
};

// Keys of the machine itself rather than of the PC's keyboard: the backends
// act on them and never put them into the buffer. Their words have scan code
// FFh, which no PC key has.
enum : uint16_t {
    MACHINE_KEY_NEXT_DISKETTE = 0xFF01,      // Ctrl-F4: the disk changer's next image
    MACHINE_KEY_PREVIOUS_DISKETTE = 0xFF02,  // Ctrl-Shift-F4: its previous image
};

// Puts a keystroke into the buffer; false when the buffer already holds 15
// keys and the key was not taken. Ins toggles the insert bit of the shift
// state when it is taken. Any thread.
bool keyboard_push(uint16_t bios_word);
// The BIOS word of a character key as a US PC keyboard makes it: printable
// ASCII with the scan code of its key (a shifted symbol shares its key's),
// Enter 1C0Dh, Esc 011Bh, Backspace 0E08h, Tab 0F09h, the other control
// characters as Ctrl and a key (Ctrl-A 1E01h ... Ctrl-Z 2C1Ah), characters
// 80h-FFh with scan code 0 (typed with Alt and the keypad).
uint16_t keyboard_word_for_char(uint8_t character);
// Alt-letter: scan code of the letter, character 0 (either case); Alt-digit,
// Alt-minus and Alt-equals: 78h-83h; 0 for anything else.
uint16_t keyboard_word_for_alt(char letter);

// Removes and returns the next key, waiting for one.
uint16_t keyboard_read();
// The next key without removing it; false when none is buffered.
bool keyboard_peek(uint16_t* bios_word);
// For a program that polls until a key comes (DOS direct console input):
// removes and returns the next key if one is buffered, else waits a
// millisecond at most for one; false when none came.
bool keyboard_poll(uint16_t* bios_word);
// Waits up to `milliseconds` for a key to be buffered; true when one is.
bool keyboard_wait(int milliseconds);
