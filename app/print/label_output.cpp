/*
 * Low-level label output: send_codes prints each PrinterCode's control string from printer_codes,
 * send_blanks prints runs of spaces, and send_centred_title pads a title left and right. Each
 * stops at the first -1 from print_string or print_repeat.
 */
#include "app/print/label_output.h"

#include <cstring>

#include "app/print/printer_control.h"

int send_codes(std::initializer_list<PrinterCode> codes) {
    for (PrinterCode code : codes)
        if (print_string(printer_codes[code]) == -1) return -1;
    return 0;
}

int send_blanks(int count) {
    // print_repeat returns a negative count as it is, which would read as a
    // failure.
    if (count <= 0) return 0;
    return print_repeat(count, ' ') == -1 ? -1 : 0;
}

int send_centred_title(const char* title, const char* edge) {
    int length = static_cast<int>(std::strlen(title));
    // Title of length 10: " ", 2 blanks, the title and 3 blanks make 16 columns.
    if (length < 16)
        return print_string(" ") == -1 || send_blanks(7 - length / 2) == -1 || print_string(title) == -1 ||
                       send_blanks(8 - length / 2 + length % 2) == -1
                   ? -1
                   : 0;
    // Title of length 20: 6 blanks, the title and 6 blanks, 32 columns between the edges. At
    // length 40 both counts turn negative and send_blanks sends nothing.
    return print_string(edge) == -1 || send_blanks(16 - length / 2) == -1 || print_string(title) == -1 ||
                   send_blanks(31 - (length + 15 - length / 2)) == -1 || print_string(edge) == -1
               ? -1
               : 0;
}
