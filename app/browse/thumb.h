// "Thumb thru": look up catalogued diskettes and files, step through the
// catalogue in the order of one index, change a record's descriptive fields,
// delete a diskette (with its file records) or one file record, and print
// the record on display.
//
// The browser shows only records that carry its letter: "H" in `header` for
// diskette headers, "R" in `rec_type` for file records, compared without
// regard to case. The field buffers always hold the record last read (or the
// typed search values before the first read); every command works on them.
//
// No file of this name: the header gathers app/browse/thumb_search.cpp (one
// search kind: its windows and the search values asked for) and
// app/browse/thumb_browser.cpp (the browse loop, its commands and the print
// type menu).
#pragma once

struct Database;
struct Index;

// Search kinds, as the "Item Selection Criteria" menu lists them.
enum : int {
    THUMB_DISK_AND_TRAY = 1,
    THUMB_CATEGORY = 2,
    THUMB_SUBJECT = 3,
    THUMB_FILENAME = 4,
};

// One search kind: the catalogue opened, values asked for and browsed until
// Esc, the catalogue closed. -1 when the catalogue could not be opened.
int thumb_search(int kind);
// The search for the values in the key parts, then the command loop: 0 to
// ask for a new search value, -1 to leave the search kind.
int thumb_browse(Database* db, Index* index, char* const* key_parts, Index* companion_index,
                 char* const* companion_key_parts, const char* letter, int letter_position);
// The "Type" menu of the print command: 1 print the entire record, 2 cancel,
// -1 label work done, -2 no memory for the menu.
int print_type_menu();
