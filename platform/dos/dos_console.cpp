// The DOS console: keyboard input in the DOS form (an extended key is a 0
// followed by its scan code) and console output through the backend.
#include <atomic>
#include <cstdio>
#include <cstring>

#include "platform/bios/backend.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/dos.h"

namespace {

// The scan code of an extended key whose 0 has been delivered, or -1.
std::atomic<int> pending_scan{-1};

// The DOS form of a BIOS word: its character, or 0 with the scan code kept for
// the next call.
uint8_t dos_form(uint16_t word) {
    uint8_t character = word & 0xFF;
    if (character == 0 || character == 0xE0) {
        pending_scan = word >> 8;
        return 0;
    }
    return character;
}

bool take_pending(uint8_t* character) {
    int scan = pending_scan.exchange(-1);
    if (scan < 0) return false;
    *character = static_cast<uint8_t>(scan);
    return true;
}

}  // namespace

int dos_direct_console_input(uint8_t* character) {
    if (take_pending(character)) return 1;
    uint16_t word;
    // No key: wait a moment before answering, so that a program polling in a
    // loop does not keep a processor busy.
    if (!keyboard_peek(&word) && !(keyboard_wait(10) && keyboard_peek(&word))) return 0;
    *character = dos_form(keyboard_read());
    return 1;
}

uint8_t dos_console_input() {
    uint8_t character;
    if (take_pending(&character)) return character;
    return dos_form(keyboard_read());
}

int dos_console_status() {
    uint16_t word;
    return pending_scan >= 0 || keyboard_peek(&word) ? 1 : 0;
}

void dos_console_output(uint8_t character) {
    char byte = static_cast<char>(character);
    if (backend().console_output) backend().console_output(&byte, 1);
}

void dos_console_write(const char* text) {
    if (backend().console_output) backend().console_output(text, std::strlen(text));
}
