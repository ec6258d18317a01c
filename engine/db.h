// The record layer of the database engine: databases of text-field records
// in a data file (".DB") with named multi-field indexes in one index file
// (".IDX"). The data-file format is stated in engine/datafile.cpp, the
// index-file format in engine/btree_format.h.
//
// Results: a handle or null; 1 (or the other values listed) or -1 with the
// reason in db_error; -2 and -3 for the beginning and end of an index, which
// are not failures. Names are char* because building a file name turns the
// caller's "/" into "\" in place.
#pragma once

struct Database;
struct Index;

extern int db_error;

enum : int {
    DBE_NONE = 0,
    DBE_BAD_DATABASE = 1,
    DBE_BAD_INDEX = 2,
    DBE_IN_USE = 3,
    DBE_NO_CURRENT = 4,
    DBE_NO_MEMORY = 5,
    DBE_NOT_ALLOWED = 6,
    DBE_IO = 7,
    DBE_UNKNOWN_INDEX = 8,
    DBE_INTERNAL = 9,
    DBE_NOT_FOUND = 10,
    DBE_KEY_TOO_LONG = 11,
    DBE_BAD_INDEX_FILE = 12,
    DBE_TOO_MANY_INDEXES = 13,
    DBE_NO_MARK = 14,
    DBE_RENAME = 15,
    DBE_BAD_NAME = 16,
    DBE_DUPLICATE_INDEX = 17,
    DBE_BAD_FIELD = 18,
    DBE_COPY_TO_SELF = 19,
    DBE_BLOCK_TOO_BIG = 20,
    DBE_INDEX_FILE_EXISTS = 21,
    DBE_ALREADY_INIT = 22,
};

// Positioning results besides 1 and -1.
enum : int { DB_EXACT = 2, DB_CLOSEST = 3, DB_BEGIN = -2, DB_END = -3 };

int db_init(int buffer_count, int block_size);
int db_shutdown();
void db_set_progress(void (*callback)(long count));

Database* db_create(char* name, int index_block_size, const char* const* field_names);
Database* db_open(char* name);
int db_close(Database* db);

// Crash safety (engine/db_files.cpp states the change marker's rules).
// db_flush: every change so far on disk: the index file's changed blocks and
// header written and both files committed; 1, or -1 (9 index file, 7 data
// file; the database is then interrupted). Nothing to do when nothing changed.
int db_flush(Database* db);
// 1 when the database is interrupted: a program ended with its changes half
// written, or a change failed half way, so its index file may not match its
// data file until a new one is built (db_begin_index_file and the indexes
// made again, db_commit_index_file); 0 when not; -1 (code 1).
int db_interrupted(Database* db);
// Builds a new index file beside the old one: the old one is written and
// left as it is, and the database goes on with a new empty file (under the
// extension ".IXN") holding only "Physical Index" and the data file's holes;
// its indexes are made again with db_create_index. 1, or -1 (codes 7, 9, 16,
// 20 and those of db_create_index_file; the old file is attached again).
int db_begin_index_file(Database* db, int block_size);
// The new index file takes the old one's place, written and committed first;
// the database is no longer interrupted. Its Index handles are made anew
// (look them up again). 1, or -1: code 9 when no new file is being built or
// it cannot be written (closing the database drops it and keeps the old
// one), 10 when the old file cannot be removed, 15 when the new one cannot
// be renamed (the database then stays interrupted).
int db_commit_index_file(Database* db);
// Damaged places of the data file that the walk in file order ("Physical
// Index", and so index building) stepped over since its first record: a
// length word that cannot be, a record running past the end of the file or
// lacking its fields, up to the next slot that reads whole. -1 (code 1).
int db_skipped(Database* db);
// Cuts the data file where damage that runs to its end starts (a record
// torn by a crash or a full disk, nothing readable behind it). 1, also when
// there is none, or -1 (codes 1, 7).
int db_cut_damaged_end(Database* db);
int db_destroy(char* name);
int db_rename(char* old_name, char* new_name);
int db_copy(char* source, char* target, const char* index_name, int block_size);
// The damaged places of the source that the last db_copy stepped over (see db_skipped).
int db_copy_skipped();

int db_field_count(Database* db);
Index* db_index(Database* db, const char* name);
int db_create_index(Database* db, const char* name, const char* const* key_field_names);
int db_drop_index(Database* db, const char* name);
int db_create_index_file(Database* db, int block_size, int replace);

int db_first(Database* db, Index* ix);
int db_last(Database* db, Index* ix);
int db_next(Database* db, Index* ix);
int db_prev(Database* db, Index* ix);
int db_find(Database* db, Index* ix, const char* const* key_values);
int db_key_matches(Database* db, Index* ix, const char* const* key_values);
int db_key_has_prefix(Database* db, Index* ix, const char* const* key_values);
int db_set_mark(Database* db, Index* ix);
int db_goto_mark(Database* db, Index* ix);

int db_read(Database* db, Index* ix, char** fields, char* buffer, int buffer_size);
int db_record_length(Database* db, Index* ix, int* length);
int db_add(Database* db, Index* ix, const char* const* fields);
int db_update(Database* db, Index* ix, const char* const* fields);
int db_delete(Database* db, Index* ix);

const char* const* db_index_names(Database* db);
const char* const* db_index_field_names(Database* db, Index* ix);
const char* const* db_field_names(Database* db);
