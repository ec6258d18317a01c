// The catalogue: one database of the engine named catalog_name, with 27 text
// fields and 11 indexes, and the field buffers through which every feature
// exchanges records with it.
//
// Record kinds, told apart by the last two fields:
//   header record  one per catalogued diskette: header "H", rec_type "S"
//                  (summary) or "D" (detail: file records follow)
//   file record    one per directory entry of a diskette read in detail:
//                  header "", rec_type "R"; it belongs to the header record
//                  with the same diskno and disktray
// The schema (field names, their order, the indexes) is in catalog_schema.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/common/catalog_schema.h"

struct Database;
struct Index;

constexpr int RECORD_BUFFER_SIZE = 650;

// The current record, one buffer per field in schema order; each holds the
// field's widest value and the NUL.
struct FieldBuffers {
    char diskno[4];      // diskette number (digits and "-")
    char disktray[4];    // tray number
    char disktitle[31];  // header: diskette title
    char disk_cat[16];   // header: category
    char disk_sub[16];   // header: subject
    char datemo[3];      // header: month, day and year of the volume label's date
    char dateda[3];
    char dateyr[3];
    char volumeid[13];  // header: volume label or "NO LABEL"
    char no_files[12];  // header: files found, decimal
    char no_dir[12];    // header: directories found, decimal
    char used[21];      // header: bytes used, decimal (any 64-bit total)
    char avail[21];     // header: bytes free, decimal
    char filename[13];  // file: name.ext
    char type[10];      // file: "File", "Directory" or "Volume ID"
    char date[9];       // file: last-write date
    char time[9];       // file: last-write time
    char size[11];      // file: size ("%8.8lu", up to ten digits), "<DIR>" or "<VOLID>"
    char read[2];       // file: "*" for each attribute set
    char hidden[2];
    char system[2];
    char archive[2];
    char labeldate[9];  // header: date of cataloguing, MM/DD/YY
    char comment1[56];  // header: label comment
    char comment2[56];  // file: per-file comment
    char header[2];     // "H" or ""
    char rec_type[2];   // "S", "D" or "R"
};
extern FieldBuffers field_buffers;
// The 27 buffers in schema order and a null: the engine's field list.
extern char* const field_list[CATALOG_FIELD_COUNT + 1];
// The size of each buffer, in schema order.
extern const size_t field_sizes[CATALOG_FIELD_COUNT];

// The open catalogue and its index handles; null while no feature works.
extern Database* catalog_db;
extern Index *idex1, *idex1a, *idex2, *idex3, *idex4, *idex5, *idex6, *idex6a, *idex7, *idex7a, *idex8;
// The record buffer load_current_record reads into.
extern char record_buffer[RECORD_BUFFER_SIZE];

// 0 when the catalogue exists or was just created, -1 otherwise.
int ensure_catalog_exists();

// One program at a time uses a catalogue (catalog_lock.cpp): 0 when this
// program holds it, or there is no catalogue file yet to hold; -1, after a
// notice, when another program holds it.
int hold_catalog_lock();
// Lets it go: the data path changes, or the catalogue's files are replaced.
void release_catalog_lock();

// The catalogue opened for work (catalog_recovery.cpp): the lock held, the
// database opened, and its index file rebuilt from the data file when it was
// not closed properly. The database (its index handles not looked up), or
// null after the reason was shown.
Database* open_catalog_database();
// Rebuilds the index file of an interrupted catalogue beside the old one, in
// the progress window, and tells how it went: 0, or -1.
int recover_catalog(Database* db);
// -1 after a notice when a file of the catalogue is there but cannot be
// opened for writing; 0 when there is none such.
int report_unwritable_catalogue();
// The idle routine: the open catalogue's changes written and committed
// before the program waits for a key; a failure is reported once.
void save_catalog_changes();
// Opens catalog_name into catalog_db with its index handles: 0, or -1 after
// reporting the engine's error.
int open_catalog();
// The "does not exist" dialog: 0 when the catalogue was created, -1 otherwise.
int offer_create_catalog();
// The data directory, the database and its 11 indexes: 0 or -1.
int create_catalog();
// The 11 indexes in creation order: 0, or -1 with db_error set.
int create_catalog_indexes(Database* db);
// The 11 index handles: 0, or -1 at the first name not found.
int open_catalog_indexes(Database* db);
void clear_field_buffers();
// The current record of `index` into the field buffers: 1 when read, -3 at
// the end of the index, another result of the engine's first step, or -1
// after reporting an engine error.
int load_current_record(Database* db, Index* index);
