// LPT1 behind INT 17h: bytes go to the file or command that KESTLE_PRINTER
// names (default LPT1.PRN in the start-up directory). The status is exactly
// 90h (not busy, selected) when the byte was taken; 08h (I/O error) or'ed
// with 01h (time-out) when the target cannot be opened or written.
//
// INT 17h (through pc_interrupt) with DX = 0: AH=00h sends AL, 01h and 02h
// give the status; each returns the status in AH. DX other than 0 names a
// printer that is not fitted: the registers stay as they are.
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
// INT 17h AH=02h on LPT1: opens the target if it is not open; after a failed
// byte it reports the failure once before it tries the target again.
uint8_t printer_status();
// Closes the target (a pipe is waited for); the next byte opens it again.
void printer_close();
