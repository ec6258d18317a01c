// LPT1 behind INT 17h: bytes go to what KESTLE_PRINTER names. A name the
// attached printer device takes (platform/printer: a .pdf, .png or .txt
// name) gets laid-out pages, one document a print job; any other name is a
// file that keeps the raw bytes (appended) or "|command" that is piped them.
// Unset, it is LPT1.pdf in the start-up directory when a device is attached,
// else LPT1.PRN. The status is exactly 90h (not busy, selected) when the
// byte was taken; 08h (I/O error) or'ed with 01h (time-out) when the target
// cannot be opened or written.
//
// A print job ends when the program says so (printer_end_job), when no byte
// came for the idle time-out (KESTLE_PRINTER_IDLE seconds, default 5; 0 for
// none), when the printer is closed, and when the program exits. Then a
// device writes the job's document, and a file or command is closed (a
// command such as lp prints the job then).
//
// INT 17h (through pc_interrupt) with DX = 0: AH=00h sends AL, 01h and 02h
// give the status; each returns the status in AH. DX other than 0 names a
// printer that is not fitted: the registers stay as they are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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
// byte or document it reports the failure once before it tries again.
uint8_t printer_status();
// Ends the job and closes the target (a pipe is waited for); the next byte
// opens it again.
void printer_close();
// The program's word that a print job is complete.
void printer_end_job();
// The printer type the program drives (0 Epson Compatible, 1 Brother
// M-1409, 2 Tandy DMP200, 3 Toshiba P321/351): a device reads the next bytes
// in that type's control strings. 0 after machine_reset.
void printer_set_type(int type);

// A printer at the end of the cable that lays out pages, instead of a file
// that keeps the bytes. Called with the printer's lock held, from the
// program's thread or the timer tick's.
class PrinterDevice {
  public:
    virtual ~PrinterDevice() = default;
    // Whether it can print now (a folder to write in, its font installed).
    virtual bool ready() = 0;
    virtual void take(uint8_t byte) = 0;
    // The job so far becomes a document; false when it could not be written.
    virtual bool end_job() = 0;
    virtual void set_type(int type) = 0;
};
// The device for a target name, or null for a name that keeps raw bytes.
using PrinterDeviceMaker = std::unique_ptr<PrinterDevice> (*)(const std::string& target);
// Attaches the maker of devices; machine_reset asks it for its target.
void printer_set_device_maker(PrinterDeviceMaker maker);
