// Diskette labels on continuous label stock: six printed lines per label, in
// the character styles of the selected printer. The widest line of a
// catalogued diskette's label is 34 characters at normal pitch.
//
// A catalogued diskette's label sets page_line back to 1 when it ends, and a
// backup label sets it to 0, so the automatic form feed of a page never fires
// inside a run of either. Free-form labels keep counting: from 0, the page is
// ejected after the 60th line end and then after every further 59.
//
// Every printing routine stops at the first byte the user abandons at the
// not-ready dialog and returns -1; nothing more is sent then.
#pragma once

// The label of the diskette in the field buffers. 0, or -1 when abandoned.
int print_catalog_label();
// Five lines of 34 "X" and a blank line, for positioning the stock; -1 when
// abandoned.
int print_label_alignment();

// Backup labels from the field buffers: disktitle the series title, disktray
// the number of disks in the set, comment1 the path, comment2 a comment. One
// label per disk, numbered "Disk 1 of n" and dated today_text. -1 when the
// ready prompt was refused or the printer abandoned, else 0.
int print_backup_labels();
// The "Backup Label Info" form over the four fields of the set, each emptied
// as it is entered, then print_backup_labels. -1 when the form was left with
// Esc (nothing printed), else what print_backup_labels gave.
int backup_label_form();

// The six lines of a free-form label, kept for the whole run, and the count
// last asked for.
constexpr int LABEL_LINES = 6;
constexpr int LABEL_LINE_WIDTH = 50;
extern char label_lines[LABEL_LINES][LABEL_LINE_WIDTH + 2];
extern char label_count_text[4];

// One free-form line in the style its length picks: empty a line end only;
// 1-15 characters double width; 16-36 normal; 37 or more condensed. 0 or -1.
int print_label_line(const char* text);
// `count` copies of the six lines, after the ready prompt; -1 when the prompt
// was refused or the printer abandoned, else 0.
int print_free_form_labels(int count);
// The editor of the six lines, the count question and the printing.
void free_form_label_screen();
