// Diskette labels on continuous label stock: six printed lines per label, in
// the character styles of the selected printer. The widest line of a
// catalogued diskette's label is 34 characters at normal pitch.
//
// A label sets page_line back to 1 when it ends, so the automatic form feed
// of a page never fires inside a run of labels.
#pragma once

// The label of the diskette in the field buffers. 0, or -1 when the user
// abandoned printing at the not-ready dialog (nothing more is sent then).
int print_catalog_label();
// Five lines of 34 "X" and a blank line, for positioning the stock; -1 when
// abandoned.
int print_label_alignment();
