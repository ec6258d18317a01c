// Cataloguing diskettes: the entry form of one diskette after another, the
// duplicate check and replacement, saving a summary (the header record) or a
// detail (the header and one file record per directory entry, each with an
// optional comment).
//
// No file of this name: the header gathers app/catalog/entry_form.cpp (the
// form loop, the duplicate check, adding a record) and app/catalog/detail.cpp
// (the detail pass and its prompts). Reading the diskette is
// app/catalog/disk_reading.h.
#pragma once

#include <cstdint>

struct Database;

// The main menu's "    Catalog a Diskette     ": -1 when the catalogue cannot
// be made available, 0 when the user leaves with Esc.
int catalog_diskettes();
// Adds a record from the 27 field buffers: -1 (true) when added; 0 after
// the engine's error was shown.
int add_catalog_record(Database* db);
// -1 (after a beep) when Idex1 holds diskno, disktray and header exactly; 0
// otherwise.
int diskette_on_file(Database* db);

// The detail pass over the entries matching disk_filter, the header record
// (header "H", rec_type "D") in the field buffers. Keeps record_count
// current from `count` on and returns it, or 0 when a record was not added.
int32_t catalog_detail(int32_t count);
// Adds the header record and prepares the buffers for file records: -1, or 0
// when it was not added.
int save_header_for_detail();
// Adds the current file record and shows the progress: -1, or 0 when it was
// not added.
int save_file_record();
// "<ENTER> saves │ <SPACE> skips │ <ESC> cancel": 13, 32, 27, or 99 for "C".
int ask_save_skip_cancel();
// Edits comment2 from empty in the comments window: 6 after Enter, else the
// editor's result.
int edit_file_comment();
