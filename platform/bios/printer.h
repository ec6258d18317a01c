// LPT1 behind INT 17h: bytes go to the file or command that KESTLE_PRINTER
// names (default LPT1.PRN in the start-up directory). The status is exactly
// 90h (not busy, selected) when the byte was taken; 08h (I/O error) or'ed
// with 01h (time-out) when the target cannot be opened or written.
#pragma once

#include <cstdint>

enum : uint8_t {
    PRINTER_TIMEOUT = 0x01,
    PRINTER_IO_ERROR = 0x08,
    PRINTER_SELECTED = 0x10,
    PRINTER_OUT_OF_PAPER = 0x20,
    PRINTER_NOT_BUSY = 0x80,
    PRINTER_READY = 0x90,
};

uint8_t printer_send(uint8_t byte);  // INT 17h AH=00h on LPT1
uint8_t printer_status();            // INT 17h AH=02h on LPT1
// Closes the target (a pipe is waited for); the next byte opens it again.
void printer_close();
