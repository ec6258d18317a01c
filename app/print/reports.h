// Index reports: catalogue listings in the order of one index, printed
// through the LPT1 primitives. The listing engines also print the label runs
// (heading kind 76) and the browser's one-diskette listing.
//
// Key parts are null-terminated lists of field buffers (field_buffers) that
// make an index's key; the "selection part" is the key part the user typed a
// value for, the "letter part" the one that tells headers ("H" in `header`)
// from file records ("R" in `rec_type`).
//
// Record kinds: a diskette header has `header` "H" and `rec_type` "D"
// (catalogued with its files) or "S" (summary only); a file record has
// `rec_type` "R", an empty `header`, and the `diskno` and `disktray` of its
// diskette. A file record's `type` begins with "V" for the volume label and
// "D" for a directory.
//
// Every routine that prints returns -1 once the user abandoned the printer
// at a dialog or stopped the report with Esc (nothing more is sent then),
// else 0 unless stated.
#pragma once

#include <cstdint>

struct Database;
struct Index;

// Heading kinds besides the label runs.
enum : int {
    HEADING_DISKETTE = 1,   // a diskette's statistics
    HEADING_SUMMARY = 2,    // diskette lines with the selection
    HEADING_FILES = 3,      // file lines with the selection
    HEADING_FILE_LIST = 4,  // file lines
    HEADING_LABELS = 76,    // label runs: no headings, a label per entry
};

constexpr int REPORT_TITLE_SIZE = 81;
constexpr int SELECTION_TEXT_SIZE = 31;

extern char report_title[REPORT_TITLE_SIZE];      // centred above each page heading
extern char selection_text[SELECTION_TEXT_SIZE];  // the typed selection, or "ALL"
extern int16_t heading_kind;
extern int16_t printed_count;  // shown on the progress line; starts at 1

// The page heading of `kind` (the title line alone, returning kind, for any
// other value).
int print_report_heading(int kind);
// The two column lines of a file list (flag 1; anything else prints nothing).
int print_file_columns(int flag);
// One report line (kinds 1-3; a line end for others) for the record in the
// field buffers.
int print_file_entry(int kind);

// The header block and file lines of the diskette on which `index` is marked.
void print_diskette_listing(Database* db, Index* index, char* const* key_parts, Index* file_index,
                            char* const* file_key_parts);
// One diskette per page: the one typed (diskno and disktray, found through
// disk_index), or every diskette in walk_index's order whose typed number
// or tray (the other left blank) is the one typed, or every diskette.
void print_detail_report(Database* db, Index* walk_index, char* const* walk_keys, Index* file_index,
                         char* const* file_keys, Index* disk_index, char* const* disk_keys, int kind);
// The file lines of the diskette in the buffers and its end line.
int print_diskette_files(Database* db, Index* file_index, char* const* file_keys);
// The entries whose selection part begins with the typed text (in any case),
// or the whole index when it is blank.
int print_index_selection(Database* db, Index* index, char* const* key_parts, const char* letter, int kind,
                          int selection_part, int letter_part);
// Every entry of the index with the letter, or (typed text) the entries whose
// key equals it exactly; a label per entry for kind 76.
int print_index_run(Database* db, Index* index, char* const* key_parts, const char* letter, int kind,
                    int selection_part, int letter_part);
// One entry of a run, with the page break and heading it may need.
int print_run_entry(Database* db, Index* index);
