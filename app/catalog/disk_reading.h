// Reading a diskette: the file filter and the drive it names, the diskette's
// statistics gathered in one pass over the matching directory entries, and
// the turning of one entry into the fields of a file record.
#pragma once

#include <cstdint>

#include "app/common/disk_filter.h"

struct DosFindRecord;

constexpr int DISK_FILTER_WIDTH = 35;  // what the filter prompt accepts

// The filter prompt in the status box, starting from "A:\*.*"; whatever key
// ends the editing, a filter ending in "\" gets "*.*".
void ask_disk_filter();
// The filter prompt until the filter names a drive DOS has, then, for a
// floppy drive (A: or B:), the insert prompt: 0 to read, -1 when the user
// cancelled at the insert prompt.
int select_disk_drive();
// The DOS drive number the filter names: its first character less 64 ("A" is 1).
int disk_filter_drive();

// Fills volumeid, datemo, dateda, dateyr, no_files, no_dir, used and avail
// from the entries matching disk_filter and the free space of its drive.
// Expects volumeid empty on entry (the entry form empties it).
void read_disk_statistics();
// The statistics and the typed label data in catalog_window; sets labeldate
// to today.
void show_disk_information();
// The per-file fields of a file record from one directory entry, drawn as one
// row of file_window; returns the entry's size.
uint32_t format_file_entry(const DosFindRecord& entry);

// "MM/DD/YY" of a DOS date word and "HH:MM am" of a DOS time word (the hour
// on a 12-hour clock, noon and midnight as 00) into 9 bytes; return `text`.
constexpr int ENTRY_TEXT_SIZE = 9;
char* format_entry_date(uint16_t word, char* text);
char* format_entry_time(uint16_t word, char* text);
