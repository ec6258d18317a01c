// The printer types and the printing globals: the names and control strings
// of the four dot-matrix printers the program drives, the working copies of
// the selected type's strings, and the shared line and page counters.
//
// No file of this name: app/common/printer_types.cpp defines the table and
// the globals; select_printer (app/common/config.h) fills the working copies,
// and the features' app/print/printer_control.h sends bytes to the printer.
#pragma once

#include <cstdint>

// The nine control strings of a printer type, in this order.
enum PrinterCode : int {
    DOUBLE_ON,
    DOUBLE_OFF,
    CONDENSED_ON,
    CONDENSED_OFF,
    EMPHASIS_ON,
    EMPHASIS_OFF,
    UNDERLINE_ON,
    UNDERLINE_OFF,
    PRINTER_RESET,
    PRINTER_CODE_COUNT,
};

constexpr int PRINTER_TYPE_COUNT = 4;
constexpr int PRINTER_NAME_SIZE = 17;  // the longest name and its NUL
constexpr int PRINTER_CODE_SIZE = 4;   // at most three bytes and the NUL

struct PrinterType {
    const char* name;  // shown on the printer line
    // Zero-terminated byte strings. Every string goes to the printer with its
    // terminating zero, which is the parameter of ESC W and ESC - when they
    // end the string (1B 57 is sent as ESC W 0).
    const char* codes[PRINTER_CODE_COUNT];
};

// Type 0 Epson Compatible, 1 Brother M-1409, 2 Tandy DMP200, 3 Toshiba P321/351.
extern const PrinterType printer_types[PRINTER_TYPE_COUNT];

// The selected type's name and control strings (select_printer copies them).
extern char printer_name[PRINTER_NAME_SIZE];
extern char printer_codes[PRINTER_CODE_COUNT][PRINTER_CODE_SIZE];

// Line number on the current page (1-based) and the page number; each print
// job sets what it uses when it starts.
extern int16_t page_line;
extern int16_t page_number;
// The line that report and label routines format and print.
constexpr int PRINT_LINE_SIZE = 133;
extern char print_line[PRINT_LINE_SIZE];
// Today's date, MM/DD/YY, as it stood when the data-path line was last drawn.
extern char today_text[9];
