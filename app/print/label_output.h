// What every kind of label is printed with: the selected printer's control
// strings, runs of blanks and a centred title. Each returns 0, or -1 as soon
// as the user abandoned the printer at the not-ready dialog; nothing more is
// sent then.
#pragma once

#include <initializer_list>

#include "app/common/printer.h"

// The selected printer's control strings, in order.
int send_codes(std::initializer_list<PrinterCode> codes);
// `count` blanks; none for zero or fewer.
int send_blanks(int count);
// A title centred for its width, without styles or the line end: under 16
// characters " ", 7 - L/2 blanks, the title, 8 - L/2 blanks and one more when
// L is odd (16 columns at double width); otherwise `edge`, 16 - L/2 blanks, the
// title, 31 - (L + 15 - L/2) blanks and `edge` (34 columns at normal pitch).
int send_centred_title(const char* title, const char* edge);
