// Whole databases: create, open, flush, close, destroy and rename their
// files, attach or detach the index file of an open database, and build a new
// index file beside the old one.
//
// The index catalogue: entries of the index file whose keys begin with 00:
//   00, the index name, NUL, then each key field name and a NUL, in key order;
//   the value is the index number. "Physical Index" (number 0, no field
//   names) is always there; it has no keys of its own.
//
// The change marker: an empty file beside the data file, its name with the
// extension ".CHG" ("C:\DATA\KESTLE.CHG"). Invariants:
//  (1) It is on disk (committed) before the first byte of a change is
//      written, from the first change after db_open or db_flush on.
//  (2) It is removed only after every change before it is on disk: the
//      index file's blocks and header written and both files committed
//      (db_flush, db_close), and only while the database is not interrupted.
//  (3) A database is interrupted when its marker was there at db_open (a
//      program ended with changes half written: the index file may not match
//      the data file) or when a change failed half way. It stays interrupted,
//      and the marker stays, until a new index file is complete
//      (db_commit_index_file, or db_create_index_file and the indexes made
//      again): the data file is the truth, the index file is rebuilt from it.
// A new index file is built under the extension ".IXN" and takes the place
// of the old one only when it is complete (db_begin_index_file,
// db_commit_index_file); closing the database before that drops it.
#include <cstring>
#include <new>

#include "engine/db_internal.h"
#include "platform/dos/dos.h"

namespace {

// A damaged catalogue cannot make db_open loop or allocate without bound.
constexpr int MAX_CATALOGUE_ENTRIES = 256;

int fail(int code) {
    db_error = code;
    return -1;
}

Database* fail_null(int code) {
    db_error = code;
    return nullptr;
}

bool file_exists(const std::string& path) {
    uint16_t attributes = 0;
    return dos_get_attributes(path.c_str(), &attributes) == DOSERR_NONE;
}

// The marker gone: every change is on disk and the index file matches.
void end_changes(Database* db) {
    if (!db->changing || db->interrupted) return;
    if (dos_delete(db->marker_path.c_str()) == DOSERR_NONE || !file_exists(db->marker_path))
        db->changing = false;
}

// The index file's changed blocks and header written, and both files
// committed. 1, or -1 (code 9 for the index file, 7 for the data file).
int commit_files(Database* db) {
    int result = settle_index_changes(db);
    if (write_held_holes(db) != 1) result = -1;
    if (db->catalog_cursor && bt_commit(db->catalog_cursor) != 1) result = fail(DBE_INTERNAL);
    if (db->data_file != -1 && dos_commit(db->data_file) != DOSERR_NONE && result == 1) result = fail(DBE_IO);
    return result;
}

void unlink_database(Database* db) {
    for (Database** at = &open_databases; *at; at = &(*at)->link) {
        if (*at == db) {
            *at = db->link;
            return;
        }
    }
}

int field_number(Database* db, const char* name) {
    for (int i = 0; i < db->field_count; ++i) {
        if (names_equal(db->field_names[i], name)) return i;
    }
    return -1;
}

// Makes an Index handle from a catalogue entry's key and value.
int index_from_catalogue(Database* db, const uint8_t* key, int length, int32_t number,
                         const char* index_path) {
    if (number < 0 || number >= KEY_HOLE_POSITION) return fail(DBE_BAD_INDEX_FILE);
    // key: 00, name, NUL, field names each with its NUL; every piece must end.
    if (length < 2 || key[length - 1] != '\0') return fail(DBE_BAD_INDEX_FILE);
    const char* text = reinterpret_cast<const char*>(key + 1);
    const char* end = reinterpret_cast<const char*>(key + length);
    Index* ix = new (std::nothrow) Index{};
    if (!ix) return fail(DBE_NO_MEMORY);
    try {
        ix->name = text;
        ix->number = static_cast<int16_t>(number);
        ix->database = db;
        ix->state = DB_BEGIN;
        if (number == 0) {
            for (int i = 0; i < db->field_count; ++i) ix->key_fields.push_back(static_cast<int16_t>(i));
        } else {
            for (const char* field = text + std::strlen(text) + 1; field < end;
                 field += std::strlen(field) + 1) {
                int n = field_number(db, field);
                if (n < 0) {
                    delete ix;
                    return fail(DBE_BAD_INDEX_FILE);
                }
                ix->key_fields.push_back(static_cast<int16_t>(n));
            }
        }
    } catch (const std::bad_alloc&) {
        delete ix;
        return fail(DBE_NO_MEMORY);
    }
    ix->key_field_count = static_cast<int16_t>(ix->key_fields.size());
    if (number != 0) {
        ix->cursor = bt_open(index_path, bt_compare_default);
        if (!ix->cursor) {
            delete ix;
            return fail(DBE_INTERNAL);
        }
    }
    link_index(db, ix);
    return 1;
}

int read_catalogue(Database* db, const char* index_path) {
    std::vector<uint8_t> key;
    for (int entries = 0;; ++entries) {
        int32_t value = 0;
        int r = bt_next(db->catalog_cursor, &value);
        if (r == BT_END) return 1;
        if (r != 1) return fail(DBE_INTERNAL);
        int length = 0;
        if (bt_key_length(db->catalog_cursor, &length) != 1 || length < 1) return fail(DBE_INTERNAL);
        try {
            key.assign(static_cast<size_t>(length) + 1, 0);
        } catch (const std::bad_alloc&) {
            return fail(DBE_NO_MEMORY);
        }
        if (bt_key(db->catalog_cursor, key.data(), length + 1) != 1) return fail(DBE_INTERNAL);
        if (key[0] != KEY_CATALOGUE) return 1;
        if (entries == MAX_CATALOGUE_ENTRIES) return fail(DBE_BAD_INDEX_FILE);
        if (index_from_catalogue(db, key.data(), length, value, index_path) != 1) return -1;
    }
}

bool has_physical_index(Database* db) {
    for (Index* ix = db->indexes; ix; ix = ix->link) {
        if (ix->number == 0) return true;
    }
    return false;
}

int open_data_file(Database* db) {
    if (dos_open(db->data_path.c_str(), DOS_OPEN_READ_WRITE, &db->data_file) != DOSERR_NONE) {
        db->data_file = -1;
        return fail(DBE_NOT_FOUND);
    }
    return read_data_header(db);
}

}  // namespace

std::string with_extension(const std::string& data_path, const char* extension) {
    size_t dot = data_path.rfind('.');
    size_t slash = data_path.rfind('\\');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = data_path.size();
    return data_path.substr(0, dot) + extension;
}

void link_index(Database* db, Index* ix) {
    ix->link = db->indexes;
    db->indexes = ix;
    ++db->index_count;
}

void release_index(Index* ix) {
    if (ix->cursor) bt_close(ix->cursor);
    delete ix;
}

Index* new_physical_index(Database* db) {
    Index* ix = new (std::nothrow) Index{};
    if (!ix) return nullptr;
    try {
        ix->name = PHYSICAL_INDEX_NAME;
        for (int i = 0; i < db->field_count; ++i) ix->key_fields.push_back(static_cast<int16_t>(i));
    } catch (const std::bad_alloc&) {
        delete ix;
        return nullptr;
    }
    ix->database = db;
    ix->key_field_count = db->field_count;
    ix->state = DB_BEGIN;
    return ix;
}

int create_index_file(const char* index_path, int block_size) {
    BTreeCursor* cursor = bt_create(index_path, bt_compare_default, block_size);
    if (!cursor) return fail(bt_status == BT_BLOCK_TOO_BIG ? DBE_BLOCK_TOO_BIG : DBE_INTERNAL);
    uint8_t key[16];
    key[0] = KEY_CATALOGUE;
    std::memcpy(key + 1, PHYSICAL_INDEX_NAME, 15);
    if (bt_insert(cursor, key, 16, 0, 0) != 1) {
        bt_close(cursor);
        dos_delete(index_path);
        return fail(DBE_INTERNAL);
    }
    if (bt_close(cursor) != 1) return fail(DBE_INTERNAL);
    return 1;
}

int begin_change(Database* db) {
    if (db->changing) return 1;
    int16_t handle = -1;
    if (dos_create(db->marker_path.c_str(), 0, &handle) != DOSERR_NONE) return fail(DBE_IO);
    bool committed = dos_commit(handle) == DOSERR_NONE;
    if (dos_close(handle) != DOSERR_NONE || !committed) {
        dos_delete(db->marker_path.c_str());
        return fail(DBE_IO);
    }
    db->changing = true;
    return 1;
}

int detach_index_file(Database* db) {
    int result = settle_index_changes(db);
    if (write_held_holes(db) != 1) result = -1;
    forget_hole_copy(db);
    while (Index* ix = db->indexes) {
        db->indexes = ix->link;
        if (ix->cursor && bt_close(ix->cursor) != 1) result = fail(DBE_INTERNAL);
        ix->cursor = nullptr;
        delete ix;
    }
    db->index_count = 0;
    for (BTreeCursor** cursor : {&db->catalog_cursor, &db->free_cursor}) {
        if (*cursor && bt_close(*cursor) != 1) result = fail(DBE_INTERNAL);
        *cursor = nullptr;
    }
    db->index_path.clear();
    return result;
}

int attach_index_file(Database* db, const char* index_path) {
    int result = -1;
    try {
        db->index_path = index_path;
        db->catalog_cursor = bt_open(index_path, bt_compare_default);
        db->free_cursor = db->catalog_cursor ? bt_open(index_path, bt_compare_bytes) : nullptr;
        if (!db->catalog_cursor || !db->free_cursor)
            fail(DBE_BAD_INDEX_FILE);
        else
            result = read_catalogue(db, index_path);
        // The catalogue always names "Physical Index"; without it the file is damaged.
        if (result == 1 && !has_physical_index(db)) result = fail(DBE_BAD_INDEX_FILE);
    } catch (const std::bad_alloc&) {
        db_error = DBE_NO_MEMORY;
    }
    if (result == 1) return 1;

    int code = db_error;
    detach_index_file(db);
    db_error = code;
    Index* physical = new_physical_index(db);
    if (!physical) return -1;
    link_index(db, physical);
    return -1;
}

Database* db_create(char* name, int index_block_size, const char* const* field_names) {
    if (ensure_initialised() != 1) return nullptr;
    db_error = DBE_NONE;
    char data_path[FILE_NAME_SIZE];
    char index_path[FILE_NAME_SIZE];
    if (make_file_name(name, ".DB", data_path) != 1 || make_file_name(name, ".IDX", index_path) != 1)
        return fail_null(DBE_BAD_NAME);
    if (find_open_database(data_path)) return fail_null(DBE_IN_USE);
    if (!field_names || !field_names[0]) return fail_null(DBE_BAD_FIELD);  // a record needs a field

    int16_t file = -1;
    if (dos_create(data_path, 0, &file) != DOSERR_NONE) return fail_null(DBE_IO);
    if (dos_close(file) != DOSERR_NONE || dos_open(data_path, DOS_OPEN_READ_WRITE, &file) != DOSERR_NONE) {
        dos_delete(data_path);
        return fail_null(DBE_IO);
    }
    int written = write_data_header(file, field_names);
    if (dos_close(file) != DOSERR_NONE && written == 1) written = fail(DBE_IO);
    if (written != 1) {
        dos_delete(data_path);
        return nullptr;
    }
    if (create_index_file(index_path, index_block_size) != 1) {
        int code = db_error;
        dos_delete(data_path);
        db_error = code;
        return nullptr;
    }
    return db_open(name);
}

Database* db_open(char* name) {
    if (ensure_initialised() != 1) return nullptr;
    db_error = DBE_NONE;
    char data_path[FILE_NAME_SIZE];
    char index_path[FILE_NAME_SIZE];
    if (make_file_name(name, ".DB", data_path) != 1 || make_file_name(name, ".IDX", index_path) != 1)
        return fail_null(DBE_BAD_NAME);
    if (find_open_database(data_path)) return fail_null(DBE_IN_USE);
    if (ensure_key_buffer() != 1) return nullptr;

    Database* db = new (std::nothrow) Database{};
    if (!db) return fail_null(DBE_NO_MEMORY);
    db->data_file = -1;
    db->link = open_databases;
    open_databases = db;
    int opened = -1;
    try {
        db->data_path = data_path;
        db->marker_path = with_extension(db->data_path, ".CHG");
        opened = open_data_file(db);
    } catch (const std::bad_alloc&) {
        db_error = DBE_NO_MEMORY;
    }
    if (opened != 1) {
        int code = db_error;
        if (db->data_file != -1) dos_close(db->data_file);
        unlink_database(db);
        delete db;
        db_error = code;
        return nullptr;
    }
    if (file_exists(db->marker_path)) db->changing = db->interrupted = true;
    attach_index_file(db, index_path);
    return db;
}

int db_flush(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    if (!db->changing) return 1;
    if (commit_files(db) != 1) {
        db->interrupted = true;
        return -1;
    }
    end_changes(db);
    return 1;
}

int db_close(Database* db) {
    if (!valid_database(db)) return -1;
    db_error = DBE_NONE;
    int failure = DBE_NONE;
    if (db->changing && commit_files(db) != 1) failure = db_error;
    if (detach_index_file(db) != 1 && failure == DBE_NONE) failure = db_error;
    // A new index file not completed is dropped; the old one stays.
    if (!db->staged_path.empty()) dos_delete(db->staged_path.c_str());
    if (db->data_file != -1 && dos_close(db->data_file) != DOSERR_NONE && failure == DBE_NONE)
        failure = DBE_IO;
    if (failure != DBE_NONE) db->interrupted = true;
    end_changes(db);
    unlink_database(db);
    delete db;
    db_error = failure;
    return failure == DBE_NONE ? 1 : -1;
}

int db_skipped(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    return db->skipped;
}

int db_cut_damaged_end(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    ChangeScope change(db);
    if (!change.started()) return -1;
    if (settle_index_changes(db) != 1) return -1;
    return cut_damaged_end(db);
}

int db_interrupted(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    return db->interrupted ? 1 : 0;
}

int db_begin_index_file(Database* db, int block_size) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    if (!db->staged_path.empty()) return fail(DBE_INTERNAL);
    char data_path[FILE_NAME_SIZE];
    char index_path[FILE_NAME_SIZE];
    std::strcpy(data_path, db->data_path.c_str());
    if (make_file_name(data_path, ".IDX", index_path) != 1) return fail(DBE_BAD_NAME);
    if (begin_change(db) != 1) return -1;
    if (settle_index_changes(db) != 1) return -1;
    // The old file, written as it is, stays the database's until the new one is complete.
    if (db->catalog_cursor) bt_commit(db->catalog_cursor);
    detach_index_file(db);
    std::string staged = with_extension(db->data_path, ".IXN");
    db_error = DBE_NONE;
    if (create_index_file(staged.c_str(), block_size) == 1 && attach_index_file(db, staged.c_str()) == 1 &&
        register_data_file_holes(db) == 1) {
        db->staged_path = staged;
        return 1;
    }
    int code = db_error;
    detach_index_file(db);
    dos_delete(staged.c_str());
    attach_index_file(db, index_path);
    db_error = code;
    return -1;
}

int db_commit_index_file(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    if (db->staged_path.empty()) return fail(DBE_INTERNAL);
    char data_path[FILE_NAME_SIZE];
    char index_path[FILE_NAME_SIZE];
    std::strcpy(data_path, db->data_path.c_str());
    if (make_file_name(data_path, ".IDX", index_path) != 1) return fail(DBE_BAD_NAME);
    if (commit_files(db) != 1) return -1;
    std::string staged = db->staged_path;
    if (detach_index_file(db) != 1) {
        attach_index_file(db, staged.c_str());
        return fail(DBE_INTERNAL);
    }
    int removed = dos_delete(index_path);
    if (removed != DOSERR_NONE && removed != DOSERR_FILE_NOT_FOUND) {
        attach_index_file(db, staged.c_str());  // still building; the old file stays
        return fail(DBE_NOT_FOUND);
    }
    db->staged_path.clear();
    if (dos_rename(staged.c_str(), index_path) != DOSERR_NONE) {
        // The old file is gone and the new one keeps its own name: the
        // database goes on with it, and stays interrupted until a new
        // index file takes the right name.
        db->interrupted = true;
        attach_index_file(db, staged.c_str());
        return fail(DBE_RENAME);
    }
    if (attach_index_file(db, index_path) != 1) return -1;
    db->interrupted = false;
    end_changes(db);
    return 1;
}

int db_destroy(char* name) {
    db_error = DBE_NONE;
    char data_path[FILE_NAME_SIZE];
    char index_path[FILE_NAME_SIZE];
    if (make_file_name(name, ".DB", data_path) != 1 || make_file_name(name, ".IDX", index_path) != 1)
        return fail(DBE_BAD_NAME);
    if (find_open_database(data_path)) return fail(DBE_IN_USE);
    int result = 1;
    if (dos_delete(data_path) != DOSERR_NONE) result = fail(DBE_NOT_FOUND);
    if (dos_delete(index_path) != DOSERR_NONE) result = fail(DBE_NOT_FOUND);
    dos_delete(with_extension(data_path, ".CHG").c_str());
    dos_delete(with_extension(data_path, ".SRT").c_str());
    return result;
}

int db_rename(char* old_name, char* new_name) {
    db_error = DBE_NONE;
    char old_data[FILE_NAME_SIZE], old_index[FILE_NAME_SIZE];
    char new_data[FILE_NAME_SIZE], new_index[FILE_NAME_SIZE];
    if (make_file_name(old_name, ".DB", old_data) != 1 || make_file_name(old_name, ".IDX", old_index) != 1 ||
        make_file_name(new_name, ".DB", new_data) != 1 || make_file_name(new_name, ".IDX", new_index) != 1)
        return fail(DBE_BAD_NAME);
    if (find_open_database(old_data) || find_open_database(new_data)) return fail(DBE_IN_USE);
    if (dos_rename(old_data, new_data) != DOSERR_NONE) return fail(DBE_RENAME);
    if (dos_rename(old_index, new_index) != DOSERR_NONE) {
        dos_rename(new_data, old_data);
        return fail(DBE_RENAME);
    }
    // An interrupted database stays interrupted under its new name.
    std::string old_marker = with_extension(old_data, ".CHG");
    if (file_exists(old_marker)) dos_rename(old_marker.c_str(), with_extension(new_data, ".CHG").c_str());
    return 1;
}
