/*
 * Defines the printer type table and the printing globals declared in the header. Each entry's
 * nine strings follow PrinterCode order, and each fits PRINTER_CODE_SIZE, with at most three bytes
 * before its NUL.
 */
#include "app/common/printer.h"

const PrinterType printer_types[PRINTER_TYPE_COUNT] = {
    {"Epson Compatible",
     {"\x1B\x57\x01", "\x1B\x57", "\x1B\x0F", "\x1B\x12", "\x1B\x47", "\x1B\x48", "\x1B\x2D\x01", "\x1B\x2D",
      "\x1B\x40"}},
    {"Brother M-1409",
     {"\x1B\x57\x01", "\x1B\x57", "\x0F", "\x12", "\x1B\x47", "\x1B\x48", "\x1B\x2D\x01", "\x1B\x2D",
      "\x1B\x40"}},
    {"Tandy DMP200",
     {"\x1B\x0E", "\x1B\x0F", "\x1B\x14", "\x1B\x13", "\x1B\x1F", "\x1B\x20", "\x0F", "\x0E", "\x1B\x13"}},
    {"Toshiba P321/351",
     {"\x1B\x21", "\x1B\x22", "\x1B\x5B", "\x1B\x5D", "\x1B\x4B\x02", "\x1B\x4D", "\x1B\x49\x01", "\x1B\x4A",
      "\x1B\x1A\x49"}},
};

// The name stays empty until select_printer copies a type in; both page counters start at 1.
char printer_name[PRINTER_NAME_SIZE] = "";
char printer_codes[PRINTER_CODE_COUNT][PRINTER_CODE_SIZE] = {};
int16_t page_line = 1;
int16_t page_number = 1;
char print_line[PRINT_LINE_SIZE] = "";
char today_text[9] = "";
