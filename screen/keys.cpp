/*
 * Reads keys in two ways: get_key through DOS direct console input, turning an extended key's
 * second byte into a negative code, and kbd_bios_call through INT 16h, whose word the other
 * helpers test.
 */
#include "screen/keys.h"

#include "platform/bios/pc.h"
#include "platform/dos/dos.h"

int16_t kbd_enhanced = 0;
int16_t last_key_code = 0;

int get_key() {
    uint8_t character = 0;
    // The DOS poll itself waits a moment when no key is there, so this loop
    // does not keep a processor busy.
    while (!dos_direct_console_input(&character)) {
    }
    int code = character;
    if (character == 0) {
        uint8_t scan = 0;
        dos_direct_console_input(&scan);
        code = -scan;
    }
    last_key_code = static_cast<int16_t>(code);
    return code == 26 ? -1 : code;
}

int kbd_bios_call(int service) {
    Registers r{};
    // The enhanced offset 10h is added only to services below 3.
    r.ah = static_cast<uint8_t>(service + (kbd_enhanced && service < 3 ? 0x10 : 0));
    pc_interrupt(0x16, r);
    switch (service) {
        case 1:
            // Service 1 reports that no key is waiting through the zero flag, returned here as 0.
            return (r.flags & FLAG_ZERO) ? 0 : r.ax;
        case 2:
            return r.al;
        default:
            return r.ax;
    }
}

int kbd_shift_test(int service, int mask) {
    return kbd_bios_call(service) & mask;
}

int kbd_key_waiting() {
    return kbd_bios_call(1) != 0 ? 1 : 0;
}

void kbd_flush() {
    while (kbd_key_waiting()) kbd_bios_call(0);
}

int kbd_read_if_ready() {
    if (!dos_console_status()) return -1;
    return kbd_bios_call(0);
}
