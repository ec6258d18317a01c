// Printing on LPT1 through the BIOS printer service, one byte at a time,
// with the status tested before and after every byte; page and line
// counting; the two printer dialogs and the user's abort check.
//
// Status byte: bit 0 time-out, 3 I/O error, 4 selected, 5 out of paper,
// 7 not busy. Any bit of PRINTER_ERROR_MASK is a failure the user must fix;
// the printer is ready only at exactly PRINTER_READY_STATUS. Pages are 60
// lines: page_line starts at 1 and a form feed follows the line end that
// brings it to 60, so 59 lines are printed per page.
//
// Every primitive returns 0 on success and -1 when the user abandoned
// printing at a dialog; callers stop printing on -1.
#pragma once

#include <cstdint>

constexpr uint8_t PRINTER_ERROR_MASK = 0x29;
constexpr uint8_t PRINTER_READY_STATUS = 0x90;
constexpr int PAGE_LINES = 60;

// Polls until the status is exactly 90h; each status with an error bit asks
// printer_not_ready_prompt, whose Esc gives -1. A busy printer is polled again.
int wait_printer_ready();
// Sends one byte; after a failed send waits for the printer once more (the
// byte is not sent again).
int print_char(int c);
// Sends every byte of s and then its terminating zero.
int print_string(const char* s);
// Sends c `count` times; returns count (nothing sent for 0 or less).
int print_repeat(int count, int c);
// CR and LF; counts the line and ejects the page at its 60th line. Once the
// CR was abandoned nothing more is sent.
int print_newline();
// FF; page_line back to 1, page_number one higher.
int form_feed();
// print_line with print_string, a line end, then print_line emptied. No line
// end follows an abandoned text: it would ask a printer that is still off
// again.
int print_line_out();
// The end of a print job (a report, a label run, one label, the alignment
// pattern, a record): LPT1 makes its bytes a document of their own, or
// closes the file or command it sends them to. Nothing happens when nothing
// was printed since the last end.
void end_print_job();
// Ends the print job when it goes out of scope: the first thing in every
// routine that prints a whole job. Nested jobs end with the outermost.
class PrintJob {
  public:
    PrintJob() { ++depth; }
    ~PrintJob() {
        if (--depth == 0) end_print_job();
    }
    PrintJob(const PrintJob&) = delete;
    PrintJob& operator=(const PrintJob&) = delete;

  private:
    static inline int depth = 0;
};
// A waiting key is read; Esc (any character whose low five bits are 27)
// prints "-Aborted by user-", ejects the page and gives -1.
int check_print_abort();

// "Please Ready Your Printer ..": 0 for Enter, KEY_ESC (27) for Esc.
int printer_ready_prompt();
// "Printer NOT READY ..": 0 for Enter (try again), -1 for Esc. Keys typed
// before it came up are dropped unread.
int printer_not_ready_prompt();
// "Record(s) printed [%1c] %4d" on row 1 of print_counter_window, with the
// next spinner character.
void show_print_progress(int n);
