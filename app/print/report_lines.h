// Small printing steps the report routines share. Each returns -1 once the
// user abandoned the printer, else 0.
//
// No file of this name: app/print/reports.cpp defines them, beside the
// report routines.
#pragma once

// `text` centred on the 80-column page: 40 - length / 2 blanks first.
int print_centred(const char* text);
// `count` times `c`, then a line end.
int print_rule(int count, int c);
// Formats into print_line and prints it with print_line_out.
int print_formatted_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
