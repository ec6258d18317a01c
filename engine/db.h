// The record layer of the database engine: databases of text-field records
// in a data file (".DB") with named multi-field indexes in one index file
// (".IDX"). The data-file format is stated in engine/datafile.cpp, the
// index-file format in engine/btree_format.h, the index catalogue and the
// change marker in engine/db_files.cpp.
//
// Contracts shared by every call:
//  (1) Results: a handle or null; 1 (or the other values listed) or -1 with
//      the reason in db_error. -2 (DB_BEGIN) and -3 (DB_END) say that an
//      index is before its first or past its last record; they are not
//      failures. Every call but db_set_progress and db_copy_skipped sets
//      db_error: 0 when it succeeds. Nothing throws.
//  (2) A Database handle is valid from db_create or db_open until db_close
//      (or db_shutdown); an Index handle until its database closes, its index
//      is dropped, or its index file is detached (db_create_index_file,
//      db_begin_index_file, db_commit_index_file: look the names up again).
//      Any other pointer, or an index of another database, gives -1 (or
//      null) with code 1 (database) or 2 (index).
//  (3) Database names are DOS paths without an extension ("data",
//      "C:\WORK\DATA", "..\data"; a given extension is replaced), relative to
//      the current drive and directory. Names are char* because building a
//      file name turns the caller's "/" into "\" in place. Two spellings of
//      one file are one database: a database is open at most once (code 3).
//      A name that makes a path over 77 characters, an 8.3 part too long or
//      a ".." above the root gives code 16.
//  (4) Index and field names are compared without regard to ASCII case, and
//      so are key values: keys fold 'A'..'Z' onto 'a'..'z'. The index
//      "Physical Index" is always there; it walks the data file in file
//      order (first, next, read, add, update, delete), and refuses the
//      calls that need keys (last, prev, find, key matches, marks: code 6).
//  (5) An index is on a record (state 1), before its first (-2) or past its
//      last (-3). A change through one index leaves every other index on its
//      record; an index whose record was deleted, or whose key moved, is left
//      on the pair that followed it, which may be past its last record.
//  (6) Every change (add, update, delete, index definitions, a new index
//      file, cutting the data file) first puts the change marker on disk
//      (code 7 when it cannot: nothing is changed). A change that fails after
//      it began leaves the database interrupted (db_interrupted) until a new
//      index file is complete; its data file stays the truth.
//      db_begin_index_file is the exception: it attaches the old file again.
//  (7) Progress: db_create_index and db_copy call the progress callback once
//      per record, db_drop_index once per key removed, with the running
//      count, on the calling thread.
//  (8) Threads: the engine keeps its state in globals (db_error, the open
//      databases, the block pool of engine/pool.h); it is not thread-safe and
//      is called from one thread, the program's.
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

// --- the engine (engine/db_frame.cpp) ---

// Starts the engine with a pool of `buffer_count` blocks of `block_size`
// bytes (0 gives 5 and 512; fewer than 4 buffers give 4, a block below 26
// bytes gives 512). The pool's block size bounds every index file's block
// size and every key. db_create, db_open and db_copy start the engine with
// 5 x 512 when it is not running. The engine is shut down at exit.
// Returns 1, or -1: code 22 when it is running, 9 when the pool cannot be made.
int db_init(int buffer_count, int block_size);
// Closes every open database (db_close), then the pool. 1, also when the
// engine is not running, or -1 with the first failure's code (9 when the
// pool cannot be released); everything is closed all the same.
int db_shutdown();
// The callback of (7); null for none. Kept across db_shutdown.
void db_set_progress(void (*callback)(long count));

// --- whole databases (engine/db_files.cpp) ---

// Creates the data file with the fields named in `field_names` (a list
// ended by null, names kept as given) and an index file with "Physical
// Index" alone, in blocks of `index_block_size` bytes (0 gives 512, below 38
// gives 38), then opens the database. Files of that name are replaced.
// Returns the handle as db_open does, or null: code 16, 3, 18 for no field,
// 7 when the data file cannot be written (names over 32763 bytes included),
// 20 for a block size above the pool's, 9 when the index file cannot be
// made (the data file is then removed again), or db_open's codes.
Database* db_create(char* name, int index_block_size, const char* const* field_names);
// Opens the data file and its index file. The database is interrupted when
// its change marker is there (a program ended with changes half written).
// Returns the handle, or null: code 16, 3, 5, 10 when the data file cannot
// be opened, 7 when its header cannot be read or makes no sense. When the
// index file is missing or damaged the handle is still returned, with
// "Physical Index" alone and db_error set (12 missing or damaged, 9 when it
// cannot be read, 5): the caller checks db_error after a non-null result.
Database* db_open(char* name);
// Writes the index file's changed blocks and header, commits both files,
// removes the change marker (while not interrupted) and closes the files;
// the handle and its Index handles are released even on failure. A new
// index file not yet committed is removed; the old one stays.
// 1, or -1: code 1, 9 (index file), 7 (data file); a failure leaves the
// database interrupted for its next db_open.
int db_close(Database* db);

// Crash safety (engine/db_files.cpp states the change marker's rules).
// db_flush: every change so far on disk: the index file's changed blocks and
// header written and both files committed, and the change marker removed
// unless the database is interrupted. Nothing to do when nothing changed.
// 1, or -1: code 1, 9 index file, 7 data file; the database is then
// interrupted.
int db_flush(Database* db);
// 1 when the database is interrupted: a program ended with its changes half
// written, or a change failed half way, so its index file may not match its
// data file until a new one is built (db_begin_index_file and the indexes
// made again, db_commit_index_file; or db_create_index_file); 0 when not;
// -1 (code 1).
int db_interrupted(Database* db);
// Builds a new index file beside the old one: the old one is written and
// left as it is, and the database goes on with a new empty file (under the
// extension ".IXN") holding only "Physical Index" and the data file's holes;
// its indexes are made again with db_create_index. Every Index handle is
// released (look "Physical Index" up again). 1, or -1: code 1, 9 when a new
// file is already being built, 16, 7 (the marker, or the data file cannot be
// read), 20, 9, 12, 5 as db_create_index_file; after a failure the old file
// is attached again.
int db_begin_index_file(Database* db, int block_size);
// The new index file takes the old one's place, written and committed first;
// the database is no longer interrupted. Its Index handles are made anew
// (look them up again). 1, or -1: code 1; 9 when no new file is being built
// or it cannot be written (closing the database drops it and keeps the old
// one); 7 when the data file cannot be committed; 10 when the old file
// cannot be removed (still building then); 15 when the new one cannot be
// renamed (the database goes on with it under ".IXN" and stays interrupted).
int db_commit_index_file(Database* db);
// Damaged places of the data file that the walk in file order ("Physical
// Index", and so index building) stepped over since its first record: a
// length word that cannot be, a record running past the end of the file or
// lacking its fields, up to the next slot that reads whole. 0 or more, or
// -1 (code 1). Every walk from the first record (db_first on "Physical
// Index", db_create_index, db_cut_damaged_end) starts the count again.
int db_skipped(Database* db);
// Cuts the data file where damage that runs to its end starts (a record
// torn by a crash or a full disk, nothing readable behind it), after a walk
// of the whole file that counts db_skipped afresh. A change (6). 1, also
// when there is none, or -1 (codes 1, 7).
int db_cut_damaged_end(Database* db);
// Removes the data file, the index file and the change marker of a database
// that is not open. 1, or -1: code 16, 3, 10 when the data or the index file
// cannot be removed (not there; the other is removed all the same).
int db_destroy(char* name);
// Renames a database's data and index files (and its change marker: an
// interrupted database stays so). Neither name may be open. 1, or -1: code
// 16, 3, 15 when a file cannot be renamed (the data file is renamed back
// when the index file fails).
int db_rename(char* old_name, char* new_name);

// --- copying (engine/db_copy.cpp) ---

// Copies the database `source` record by record into a new database
// `target` (replaced when there), in the order of the index `index_name`
// (null, or a source whose index file is missing or damaged: file order,
// stepping over damage). The copy has the same fields and index definitions,
// an index file in blocks of `block_size` (0: the source's, or 512 when that
// cannot be read), and a data file without holes. The source is not changed;
// both are closed afterwards, also on failure (the target then stays,
// incomplete). Returns 1, or -1: code 16, 19 for the same data file, the
// codes of db_open for the source, 8, those of db_create and db_create_index
// for the target, 7 when a record lacks fields, 9 when the index yields more
// records than the data file can hold (a damaged index), those of db_add.
int db_copy(char* source, char* target, const char* index_name, int block_size);
// The damaged places of the source that the last db_copy stepped over (see
// db_skipped); 0 before the first copy. Leaves db_error as it is.
int db_copy_skipped();

// --- fields and indexes (engine/db_indexes.cpp; the two lookups in
// engine/db_records.cpp) ---

// The number of fields of every record, or -1 (code 1).
int db_field_count(Database* db);
// The index named `name` (see (4)), or null: code 1, 8 when there is none,
// 12 when the database has no index file (only "Physical Index" is there).
Index* db_index(Database* db, const char* name);
// Defines the index `name` keyed on the fields `key_field_names` (a list
// ended by null; each key is the fields' texts in that order) and fills it
// from every record, in file order, with progress (7). A change (6). The new
// index is left on its first record and "Physical Index" past its last.
// 1, or -1: code 1, 17 when the name is taken, 18 for an unknown field, 11
// when the definition is longer than the pool's block size, 13 past 64
// indexes, 9 when the database has no index file or it fails, 5; 7 or 11
// while filling (a record unreadable, a key too long: the index stays
// defined, without that record).
int db_create_index(Database* db, const char* name, const char* const* key_field_names);
// Removes the index `name`, its keys (progress (7)) and its definition; its
// Index handle is released. A change (6). 1, or -1: the codes of db_index,
// 6 for "Physical Index", 7, 9, 11, 5.
int db_drop_index(Database* db, const char* name);
// Replaces the index file by a new one holding only "Physical Index" and
// the data file's holes, in blocks of `block_size` (as db_create); the
// indexes are then defined again with db_create_index, and the database is
// no longer interrupted. Every Index handle is released. `replace` must be
// 1 when an index file is there. 1, or -1: code 1, 16, 9 when the old file
// cannot be written, 21 when it is there and `replace` is not 1, 7, 20, 9,
// 12, 5. After a failure past code 16 the database may be left without an
// index file and without Index handles: close it.
int db_create_index_file(Database* db, int block_size, int replace);

// --- positioning (engine/db_records.cpp) ---

// The first record of an index: 1, -3 when it has none, or -1: code 1, 2, 9,
// and for "Physical Index" 7 when the data file cannot be read.
int db_first(Database* db, Index* ix);
// The last record: 1, -2 when the index has none, or -1 (1, 2, 6, 9).
int db_last(Database* db, Index* ix);
// The next record: from before the first, db_first; past the last, -3
// again. 1, -3, or -1 as db_first.
int db_next(Database* db, Index* ix);
// The previous record: past the last, db_last; before the first, -2 again.
// 1, -2, or -1 (1, 2, 6, 9).
int db_prev(Database* db, Index* ix);
// Searches an index for the key built from `key_values`: one text per key
// field in key order, the list ended by null (fewer values search by the
// leading fields). The index is left on the first record whose key is not
// below it. Returns 2 when that key equals the one built, 3 otherwise, also
// when no key is at or above it (the index is then past its last record),
// or -1: code 1, 2, 6, 11 when the key is longer than the pool's block
// size, 9.
int db_find(Database* db, Index* ix, const char* const* key_values);
// Whether the key of the index's current record holds `key_values` (as for
// db_find) field by field: db_key_matches whole fields, db_key_has_prefix
// each value as the start of its field. 1 or 0, or -1: code 1, 2, 6, 4 when
// the index is not on a record, 9.
int db_key_matches(Database* db, Index* ix, const char* const* key_values);
int db_key_has_prefix(Database* db, Index* ix, const char* const* key_values);
// One mark per index: db_set_mark remembers where the index is (the mark
// follows its pair as the index does (5)); db_goto_mark goes back there and
// returns 1, or the marked -2 or -3. -1: code 1, 2, 6, and 9 also when no
// mark was set.
int db_set_mark(Database* db, Index* ix);
int db_goto_mark(Database* db, Index* ix);

// --- records (engine/db_records.cpp) ---

// Reads the index's current record into `buffer` (`buffer_size` bytes) and
// points fields[0 .. count - 1] at its fields, fields[count] null (`fields`
// has db_field_count + 1 entries). A body longer than buffer_size - 1 is cut
// there: the field cut short ends at the cut, the fields behind it are null
// (db_record_length gives the size that takes it whole). Returns 1, the
// index's -2 or -3 (nothing read), or -1: code 1, 2, 4, 7, 9.
int db_read(Database* db, Index* ix, char** fields, char* buffer, int buffer_size);
// The body length of the current record (the fields with their NULs and any
// slack); a buffer of *length + 1 bytes reads it whole. 1, the index's -2
// or -3 (*length 0), or -1: code 1, 2, 4, 7, 9.
int db_record_length(Database* db, Index* ix, int* length);
// Adds a record with one text per field (`fields` holds db_field_count
// entries, none null): into the largest hole that takes it, else at the end
// of the data file; every index gets its key. `ix` null, or an index left on
// the new record. A change (6). 1, or -1: code 1, 2, 18 for a missing field,
// 7, 11 for a body over 32767 bytes (nothing stored) or a key longer than
// the pool's block size, 9 when an index refuses the key (longer than its
// file's block size less 28 bytes, or damage). A record stored before a key
// failed stays, in the indexes that took it.
int db_add(Database* db, Index* ix, const char* const* fields);
// Replaces the index's current record by `fields` (as db_add): in its slot
// when it fits (a tail over 2 bytes becomes a hole when an index file is
// attached), else moved; every key replaced, and "Physical Index" left on
// the updated record. A change (6). 1, the index's -2 or -3 (nothing
// changed), or -1: code 1, 2, 18, 7, 11, 9 (also for a record that grows
// while the database has no index file), 5.
int db_update(Database* db, Index* ix, const char* const* fields);
// Deletes the index's current record: its slot becomes a hole (merged with
// neighbouring holes), its keys go, and the index is left on the record that
// followed (5); a "Physical Index" on the record steps to the next one. A
// change (6). 1, or -1: code 1, 2, 4 when the index is not on a record, 7,
// 9 (also when the database has no index file), 5.
int db_delete(Database* db, Index* ix);

// --- name lists ---

// The names of the database's indexes in the order of its Index handles
// (not sorted), ended by null. The list is the engine's: valid until the
// next db_index_names. Null (code 1, 5).
const char* const* db_index_names(Database* db);
// The key field names of an index in key order, ended by null; the engine's
// list, valid until the next call. Null (code 1, 2, 5).
const char* const* db_index_field_names(Database* db, Index* ix);
// The field names in field order, ended by null; valid while the database is
// open. Null (code 1).
const char* const* db_field_names(Database* db);
