// The disk-contents browser: the directory named by disk_filter, read into a
// table of entries, sorted by a key chosen in the sort menu, listed in a
// virtual screen and paged through in a window with a cursor bar, with the
// file operations of file_operations.h on the entry under the bar.
//
// A directory entry (62 bytes, one heap block each):
//   offset size
//        0   43  the DOS find record: 21 reserved bytes, attribute, write time,
//                write date, size (32-bit), name ("NAME.EXT" and a NUL, 13 bytes)
//       43    1  drive letter: of the file pattern, upper case, or the current drive
//       44   13  base name: the name up to its last "."
//       57    5  extension: the text after the last "." ("" when none)
//
// Invariants of the table while a listing exists:
//  (1) dir_table[0 .. dir_entry_count - 1] hold the entries, dir_table[dir_entry_count]
//      is null; dir_entry_count = dir_file_count + dir_directory_count.
//  (2) An entry whose attribute is exactly 10h is a directory; every other entry
//      (files, the volume label, directories with more attribute bits) is a file.
//  (3) At most DIR_MAX_FILES files and DIR_MAX_DIRECTORIES directories: reading
//      stops at the first entry beyond either.
//  (4) dir_total_bytes is the sum of the sizes of the files, in 32 bits.
#pragma once

#include <cstdint>

#include "platform/dos/dos.h"
#include "screen/vscreen.h"

#pragma pack(push, 1)
struct dir_entry {
    DosFindRecord find;
    char drive;
    char base[13];
    char extension[5];
};
#pragma pack(pop)
static_assert(sizeof(dir_entry) == 62, "a directory entry is 62 bytes");

constexpr int DIR_MAX_FILES = 199;
constexpr int DIR_MAX_DIRECTORIES = 49;

extern dir_entry* dir_table[DIR_MAX_FILES + DIR_MAX_DIRECTORIES + 1];
extern unsigned dir_file_count;
extern unsigned dir_directory_count;
extern unsigned dir_entry_count;
extern uint32_t dir_total_bytes;

// The sort keys, in the order of the sort menu's rows.
enum SortKey : int { SORT_NAME, SORT_EXTENSION, SORT_SIZE, SORT_DATE, SORT_TIME };

// The browser on disk_filter: -1 when the sort menu cannot be built, 0 when
// the user leaves with Esc (or the directory holds nothing).
int disk_browser();

// Normalises `filter` (a buffer of DISK_FILTER_SIZE bytes) in place, reads
// the directory it names into dir_table with the totals and sorts the table
// by `key` (by name for any other value). Frees an earlier table first.
void read_directory(char* filter, int key);
// Frees every entry; the table is empty afterwards.
void free_directory();

bool is_directory_entry(const dir_entry* entry);
// A directory whose base name is empty or begins with "." ("." and "..").
bool is_parent_entry(const dir_entry* entry);

// Teletype settings of the listing screen: letters upper-cased, a line feed
// starts the next line at column 0.
extern TtySettings listing_settings;

// "D MON YEAR" and "H:MM XM" of a DOS date and time word (at least 16 bytes).
constexpr int LISTING_TEXT_SIZE = 16;
char* format_listing_date(uint16_t date, char* text);
char* format_listing_time(uint16_t time, char* text);

// Every entry and the totals line into the listing screen by teletype output.
void show_listing(VirtualScreen* listing);
// One entry's line on a row of the listing window, in the bar's colours or
// the entry's own.
void show_bar(Window* window, const dir_entry* entry, int row, bool highlighted);
// The help window, until a key.
void dir_help();
