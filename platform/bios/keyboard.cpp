// The BIOS keyboard: the type-ahead buffer, the shift state and INT 16h.
//
// Invariants:
//   (1) The buffer holds at most 15 keys, oldest first; a key pushed into a
//       full buffer is not taken (the pusher keeps it or loses it).
//   (2) Every key pushed wakes every waiting reader; a reader that finds the
//       buffer empty calls the backend's keyboard_idle before it sleeps and
//       sleeps on a condition variable, never in a busy loop.
//   (3) Ins (scan code 52h, character 0 or E0h) toggles bit 7 of the shift
//       state byte at 0040:0017 when it is taken into the buffer.
//   (4) A wait for a key is a safe point (platform/bios/shutdown.h): before
//       it sleeps, an asked-for end runs and the idle routine runs; a sleep
//       lasts at most kWakeMs, so that a request made meanwhile is seen.
#include "platform/bios/keyboard.h"

#include <cctype>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/bios/backend.h"
#include "platform/bios/bios_internal.h"
#include "platform/bios/shutdown.h"

namespace {

constexpr int kCapacity = 15;
constexpr int kWakeMs = 50;
// What a read answers inside the critical-error handler once an end was
// asked for: "A", Abort.
constexpr uint16_t kAbortAnswer = 0x1E41;

std::mutex mutex;
std::condition_variable arrived;
uint16_t buffer[kCapacity];
int head = 0;
int count = 0;

// Scan codes of the printable ASCII characters 20h-7Eh on a US keyboard; a
// shifted symbol has the scan code of its key.
constexpr uint8_t kScanOfPrintable[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //   ! " # $ % & '
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ( ) * + , - . /
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 0 1 2 3 4 5 6 7
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 8 9 : ; < = > ?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ A B C D E F G
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // H I J K L M N O
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // P Q R S T U V W
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // X Y Z [ \ ] ^ _
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // ` a b c d e f g
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // h i j k l m n o
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // p q r s t u v w
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // x y z { | } ~
};

bool is_insert(uint16_t word) {
    return (word >> 8) == SCAN_INS && ((word & 0xFF) == 0 || (word & 0xFF) == 0xE0);
}

// Keys only the enhanced services (10h-12h) deliver: F11, F12 and the
// combinations numbered from 85h up. The others give their plain form.
bool enhanced_only(uint16_t word) {
    uint8_t character = word & 0xFF;
    return (word >> 8) >= 0x85 && (character == 0 || character == 0xE0);
}

uint16_t plain_form(uint16_t word) {
    return (word & 0xFF) == 0xE0 && (word >> 8) != 0 ? static_cast<uint16_t>(word & 0xFF00) : word;
}

void call_idle(bool will_wait) {
    if (auto idle = backend().keyboard_idle) idle(will_wait);
}

uint16_t pop_locked() {
    uint16_t word = buffer[head];
    head = (head + 1) % kCapacity;
    --count;
    pc_key_taken();
    return word;
}

// The program is about to wait for a key.
void before_waiting() {
    pc_safe_point();
    pc_keyboard_idle();
    call_idle(true);
}

bool push_key(uint16_t word) {
    {
        std::lock_guard lock(mutex);
        if (count == kCapacity) return false;
        buffer[(head + count) % kCapacity] = word;
        ++count;
        if (is_insert(word)) memory_toggle8(kBiosDataArea + BDA_SHIFT_STATE, 0x80);
    }
    arrived.notify_all();
    return true;
}

// Drops the keys a plain (non-enhanced) service does not deliver from the
// front of the buffer.
void drop_enhanced_only_locked() {
    while (count > 0 && enhanced_only(buffer[head])) pop_locked();
}

bool peek_for(bool enhanced, uint16_t* word) {
    for (int pass = 0; pass < 2; ++pass) {
        {
            std::lock_guard lock(mutex);
            if (!enhanced) drop_enhanced_only_locked();
            if (count > 0) {
                *word = enhanced ? buffer[head] : plain_form(buffer[head]);
                return true;
            }
        }
        if (pass == 0) call_idle(false);
    }
    return false;
}

uint16_t read_for(bool enhanced) {
    for (;;) {
        uint16_t word = keyboard_read();
        if (enhanced) return word;
        if (!enhanced_only(word)) return plain_form(word);
    }
}

}  // namespace

void keyboard_reset() {
    {
        std::lock_guard lock(mutex);
        head = 0;
        count = 0;
    }
    bda_write8(BDA_SHIFT_STATE, 0);
    bda_write8(BDA_SHIFT_STATE + 1, 0);
}

bool keyboard_push(uint16_t bios_word) {
    return push_key(bios_word);
}

uint16_t keyboard_word_for_char(uint8_t character) {
    switch (character) {
        case 0x00:
            return 0x0300;  // Ctrl-2
        case 0x08:
            return 0x0E08;  // Backspace
        case 0x09:
            return 0x0F09;  // Tab
        case 0x0D:
            return 0x1C0D;  // Enter
        case 0x1B:
            return 0x011B;  // Esc
        case 0x1C:
            return 0x2B1C;  // Ctrl-backslash
        case 0x1D:
            return 0x1B1D;  // Ctrl-]
        case 0x1E:
            return 0x071E;  // Ctrl-6
        case 0x1F:
            return 0x0C1F;  // Ctrl-minus
        case 0x7F:
            return 0x0E7F;  // Ctrl-Backspace
    }
    if (character <= 26)
        return static_cast<uint16_t>(kScanOfPrintable['a' + character - 1 - 0x20] << 8 | character);
    if (character >= 0x20 && character <= 0x7E) {
        return static_cast<uint16_t>(kScanOfPrintable[character - 0x20] << 8 | character);
    }
    return character;  // 80h-FFh: typed with Alt and the keypad, no scan code
}

uint16_t keyboard_word_for_alt(char letter) {
    if (std::isalpha(static_cast<unsigned char>(letter))) {
        int lower = std::tolower(static_cast<unsigned char>(letter));
        return static_cast<uint16_t>(kScanOfPrintable[lower - 0x20] << 8);
    }
    if (letter >= '1' && letter <= '9') return static_cast<uint16_t>((0x78 + letter - '1') << 8);
    if (letter == '0') return 0x8100;
    if (letter == '-') return 0x8200;
    if (letter == '=') return 0x8300;
    return 0;
}

uint16_t keyboard_read() {
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (count > 0) return pop_locked();
        }
        if (pc_shutdown_requested() && pc_in_critical()) return kAbortAnswer;
        before_waiting();
        std::unique_lock lock(mutex);
        if (count == 0) arrived.wait_for(lock, std::chrono::milliseconds(kWakeMs));
        if (count > 0) return pop_locked();
    }
}

bool keyboard_peek(uint16_t* bios_word) {
    return peek_for(true, bios_word);
}

bool keyboard_poll(uint16_t* bios_word) {
    {
        std::lock_guard lock(mutex);
        if (count > 0) {
            *bios_word = pop_locked();
            return true;
        }
    }
    before_waiting();
    std::unique_lock lock(mutex);
    if (count == 0) arrived.wait_for(lock, std::chrono::milliseconds(1));
    if (count == 0) return false;
    *bios_word = pop_locked();
    return true;
}

bool keyboard_wait(int milliseconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    {
        std::lock_guard lock(mutex);
        if (count > 0) return true;
    }
    before_waiting();
    std::unique_lock lock(mutex);
    return arrived.wait_until(lock, deadline, [] { return count > 0; });
}

void keyboard_interrupt(Registers& r) {
    switch (r.ah) {
        case 0x00:
        case 0x10:
            r.ax = read_for(r.ah == 0x10);
            return;
        case 0x01:
        case 0x11: {
            uint16_t word;
            if (peek_for(r.ah == 0x11, &word)) {
                r.ax = word;
                r.flags &= ~FLAG_ZERO;
            } else {
                r.flags |= FLAG_ZERO;
            }
            return;
        }
        case 0x02:
            r.al = bda_read8(BDA_SHIFT_STATE);
            return;
        case 0x12:
            r.al = bda_read8(BDA_SHIFT_STATE);
            r.ah = 0;
            return;
        case 0x05:
            r.al = push_key(r.cx) ? 0 : 1;
            return;
    }
}
