// A PC program that shows what the terminal backend does: every code page
// 437 glyph, all 256 attribute colours (blink off: bright backgrounds), the
// cursor, and the BIOS word of every key pressed. F1 cycles the cursor
// through underline, block and hidden; F2 runs a child program (the shell
// command in KESTLE_DEMO_CHILD, else $SHELL) on the user's terminal; Ctrl-C
// is counted by a SIGINT trap; F10 ends it.
//
// Screen (80 x 25):
//   row 0          title
//   rows 1-8       glyph b at row 1 + b / 32, column 4 + 2 * (b % 32)
//   rows 9-24      attribute a shown as " XX" at row 9 + a / 16, column 3 * (a % 16)
//   row 10, col 50 "keys NNNN"       keys read so far
//   row 11, col 50 "last XXXX ..."   the last five BIOS words, newest first
//   row 12, col 50 "ctrl-c NNNN"     SIGINTs seen
//   row 13, col 50 "pid N"           the process, for tests that signal it
//   row 14, col 50 "cursor SHAPE"
//   row 16, col 50 "type here>", the cursor at column 61
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios/keyboard.h"
#include "platform/bios/pc.h"
#include "platform/dos/dos.h"
#include "platform/terminal/terminal.h"

namespace {

volatile sig_atomic_t interrupts = 0;

void ctrl_c_trap(int) {
    std::signal(SIGINT, ctrl_c_trap);
    interrupts = interrupts + 1;
}

uint16_t video_segment = 0xB800;

void put_text(int col, int row, uint8_t attribute, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint16_t cell = static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i]));
        poke16(video_segment, static_cast<uint16_t>((row * 80 + col + static_cast<int>(i)) * 2), cell);
    }
}

void int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc_interrupt(0x10, r);
}

int current_mode() {
    Registers r{};
    r.ah = 0x0F;
    pc_interrupt(0x10, r);
    return r.al;
}

void console_print(const std::string& text) {
    dos_console_write(text.c_str());
}

std::string hex4(uint16_t word) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", word);
    return text;
}

std::string decimal4(int n) {
    char text[8];
    std::snprintf(text, sizeof text, "%04d", n % 10000);
    return text;
}

const char* const kCursorNames[] = {"normal", "block ", "hidden"};

void set_cursor_shape(int shape) {
    switch (shape) {
        case 0:
            int10(0x0100, 0, 0x0607);
            break;
        case 1:
            int10(0x0100, 0, 0x0007);
            break;
        default:
            int10(0x0100, 0, 0x2000);
            break;
    }
    put_text(50, 14, 0x0E, std::string("cursor ") + kCursorNames[shape]);
}

void draw_static_screen() {
    put_text(0, 0, 0x1F, "  Kestle terminal demo   F1 cursor shape   Ctrl-C counted   F10 ends            ");
    for (int b = 0; b < 256; ++b) {
        int row = 1 + b / 32, col = 4 + 2 * (b % 32);
        if (b % 32 == 0) put_text(0, row, 0x0B, hex4(static_cast<uint16_t>(b)).substr(2));
        poke16(video_segment, static_cast<uint16_t>((row * 80 + col) * 2), static_cast<uint16_t>(0x0F00 | b));
    }
    for (int a = 0; a < 256; ++a) {
        put_text(3 * (a % 16), 9 + a / 16, static_cast<uint8_t>(a),
                 " " + hex4(static_cast<uint16_t>(a)).substr(2));
    }
    put_text(50, 13, 0x0E, "pid " + std::to_string(getpid()));
    put_text(50, 16, 0x0A, "type here>");
}

void run_child() {
    const char* command = std::getenv("KESTLE_DEMO_CHILD");
    const char* shell = std::getenv("SHELL");
    std::string line = command ? command : (shell ? shell : "/bin/sh");
    int status = dos_system(line.c_str());
    put_text(50, 15, 0x0E, "child " + std::to_string(status));
}

}  // namespace

int main() {
    terminal_start();
    dos_boot();
    std::signal(SIGINT, ctrl_c_trap);
    int mode = current_mode();
    if (mode == 0xFF) {
        console_print("Error in setting video mode .. Aborting");
        return 0;
    }
    video_segment = mode == 7 ? 0xB000 : 0xB800;
    int10(static_cast<uint16_t>(mode));  // set the mode: clears the screen
    int10(0x1003, 0);                    // attribute bit 7: bright background
    draw_static_screen();

    uint16_t last[5] = {};
    int keys = 0, shape = 0, seen_interrupts = -1;
    set_cursor_shape(shape);
    int10(0x0200, 0, 0, static_cast<uint16_t>(16 << 8 | 61));
    for (;;) {
        if (seen_interrupts != interrupts) {
            if (seen_interrupts >= 0) console_print("\a");
            seen_interrupts = interrupts;
            put_text(50, 12, 0x0E, "ctrl-c " + decimal4(seen_interrupts));
        }
        put_text(50, 10, 0x0E, "keys " + decimal4(keys));
        std::string line = "last";
        for (uint16_t word : last) line += " " + hex4(word);
        put_text(50, 11, 0x0E, line);
        if (!keyboard_wait(100)) continue;
        uint16_t key = keyboard_read();
        std::memmove(last + 1, last, sizeof last - sizeof last[0]);
        last[0] = key;
        ++keys;
        if (key == 0x4400) break;  // F10
        if (key == 0x3B00) {       // F1
            shape = (shape + 1) % 3;
            set_cursor_shape(shape);
        }
        if (key == 0x3C00) run_child();  // F2
    }
    int10(static_cast<uint16_t>(mode));
    console_print("\nTerminal demo ended with key " + hex4(last[0]) + ".\n");
    return 0;
}
