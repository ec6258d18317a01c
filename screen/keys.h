// Keyboard input in its two forms.
//
// get_key reads through DOS and returns one signed code: the character for
// ordinary keys (Ctrl-Z excepted, which is -1), minus the scan code for
// extended keys. kbd_bios_call reads through the BIOS and returns the word
// scan code x 256 + character, which is what menu key tables hold.
#pragma once

#include <cstdint>

// get_key codes.
enum : int16_t {
    KEY_CTRL_Z = -1,
    KEY_BACKSPACE = 8,
    KEY_TAB = 9,
    KEY_ENTER = 13,
    KEY_ESC = 27,
    KEY_SHIFT_TAB = -15,
    KEY_ALT_H = -35,
    KEY_F1 = -59,
    KEY_F2 = -60,
    KEY_F3 = -61,
    KEY_F4 = -62,
    KEY_F5 = -63,
    KEY_F6 = -64,
    KEY_F7 = -65,
    KEY_F8 = -66,
    KEY_F9 = -67,
    KEY_F10 = -68,
    KEY_HOME = -71,
    KEY_UP = -72,
    KEY_PGUP = -73,
    KEY_LEFT = -75,
    KEY_RIGHT = -77,
    KEY_END = -79,
    KEY_DOWN = -80,
    KEY_PGDN = -81,
    KEY_INS = -82,
    KEY_DEL = -83,
};

// BIOS words of the same keys.
enum : uint16_t {
    BIOS_KEY_BACKSPACE = 0x0E08,
    BIOS_KEY_TAB = 0x0F09,
    BIOS_KEY_ENTER = 0x1C0D,
    BIOS_KEY_ESC = 0x011B,
    // Esc's character without its scan code: what menu key tables hold in
    // their Esc slot. No key gives it, so Esc matches no slot of such a table.
    BIOS_KEY_ESC_CHARACTER = 0x001B,
    BIOS_KEY_CTRL_Z = 0x2C1A,
    BIOS_KEY_SHIFT_TAB = 0x0F00,
    BIOS_KEY_ALT_H = 0x2300,
    BIOS_KEY_F1 = 0x3B00,
    BIOS_KEY_F10 = 0x4400,
    BIOS_KEY_HOME = 0x4700,
    BIOS_KEY_UP = 0x4800,
    BIOS_KEY_PGUP = 0x4900,
    BIOS_KEY_LEFT = 0x4B00,
    BIOS_KEY_RIGHT = 0x4D00,
    BIOS_KEY_END = 0x4F00,
    BIOS_KEY_DOWN = 0x5000,
    BIOS_KEY_PGDN = 0x5100,
    BIOS_KEY_INS = 0x5200,
    BIOS_KEY_DEL = 0x5300,
};

// When not 0, BIOS services 0, 1 and 2 are issued as 10h, 11h and 12h.
extern int16_t kbd_enhanced;
// The code decoded by the last get_key, before the Ctrl-Z translation.
extern int16_t last_key_code;

// Waits for a key: the DOS form.
int get_key();
// INT 16h service: 0 waits and returns the BIOS word; 1 returns 0 when no key
// is waiting, else the waiting key's word (left in the buffer); 2 returns the
// shift state (bit 7: Insert on).
int kbd_bios_call(int service);
// kbd_bios_call (service) AND mask.
int kbd_shift_test(int service, int mask);
// 1 when a key is waiting.
int kbd_key_waiting();
// Reads and drops every waiting key.
void kbd_flush();
// -1 when no key is waiting, else the key's BIOS word.
int kbd_read_if_ready();
