// The set of indexes of a database: defining an index (filled from the
// records), dropping one, replacing the index file by an empty one, and the
// name lists.
#include <cstring>
#include <new>

#include "engine/db_internal.h"
#include "platform/dos/dos.h"

namespace {

// The engine-held lists returned by db_index_names and db_index_field_names.
std::vector<const char*> index_name_list;
// Each call of the function clears and rebuilds its list, so an earlier result is overwritten; the
// entries point into Index names and the database's field names.
std::vector<const char*> index_field_list;

int fail(int code) {
    db_error = code;
    return -1;
}

// Copies n bytes at *at and advances it; on overflow nothing is written and *at is unchanged.
bool append_key(int* at, const void* bytes, size_t n) {
    if (static_cast<size_t>(*at) + n > key_buffer.size()) return false;
    std::memcpy(key_buffer.data() + *at, bytes, n);
    *at += static_cast<int>(n);
    return true;
}

// The lowest number from 1 to MAX_INDEX_NUMBER not in use; 0 belongs to "Physical Index" and is
// never returned, and numbers of dropped indexes are taken again.
int free_index_number(Database* db) {
    for (int number = 1; number <= MAX_INDEX_NUMBER; ++number) {
        bool used = false;
        for (Index* ix = db->indexes; ix && !used; ix = ix->link) used = ix->number == number;
        if (!used) return number;
    }
    return -1;
}

// Does nothing, and leaves index_count alone, when ix is not in the list.
void unlink_index(Database* db, Index* ix) {
    for (Index** at = &db->indexes; *at; at = &(*at)->link) {
        if (*at == ix) {
            *at = ix->link;
            --db->index_count;
            return;
        }
    }
}

// Deletes the catalogue entry of the index named `name`.
int delete_catalogue_entry(Database* db, const char* name) {
    // The search key holds only 00, the name and its NUL; a stored entry also carries the field
    // names, so the found entry is read back whole and its name compared before deleting.
    int at = 0;
    uint8_t first = KEY_CATALOGUE;
    if (!append_key(&at, &first, 1) || !append_key(&at, name, std::strlen(name) + 1))
        return fail(DBE_KEY_TOO_LONG);
    int32_t number = 0;
    int r = bt_search(db->catalog_cursor, key_buffer.data(), at, &number);
    if (r == BT_END) return fail(DBE_UNKNOWN_INDEX);
    if (r == -1) return fail(DBE_INTERNAL);
    int length = 0;
    if (bt_key_length(db->catalog_cursor, &length) != 1 || length < 1) return fail(DBE_INTERNAL);
    std::vector<uint8_t> key;
    try {
        key.assign(static_cast<size_t>(length) + 1, 0);
    } catch (const std::bad_alloc&) {
        return fail(DBE_NO_MEMORY);
    }
    if (bt_key(db->catalog_cursor, key.data(), length + 1) != 1) return fail(DBE_INTERNAL);
    if (key[0] != KEY_CATALOGUE || !names_equal(reinterpret_cast<const char*>(key.data() + 1), name))
        return fail(DBE_UNKNOWN_INDEX);
    // The delete needs the full stored key and the index number held as its value.
    if (bt_delete(db->catalog_cursor, key.data(), length, number) != 1) return fail(DBE_INTERNAL);
    return 1;
}

}  // namespace

int db_create_index(Database* db, const char* name, const char* const* key_field_names) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    if (settle_index_changes(db) != 1) return -1;
    // The name check covers every defined index, "Physical Index" included.
    for (Index* ix = db->indexes; ix; ix = ix->link) {
        if (names_equal(ix->name.c_str(), name)) return fail(DBE_DUPLICATE_INDEX);
    }
    std::vector<int16_t> key_fields;
    // The name list ends with a null pointer; each name becomes its field's position, in key
    // order.
    for (const char* const* field = key_field_names; *field; ++field) {
        int found = -1;
        for (int i = 0; i < db->field_count && found < 0; ++i) {
            if (names_equal(db->field_names[i], *field)) found = i;
        }
        if (found < 0) return fail(DBE_BAD_FIELD);
        key_fields.push_back(static_cast<int16_t>(found));
    }

    // Catalogue key, for example name "BYCITY" with field "CITY": 1 + 7 + 5 = 13 bytes.
    int at = 0;
    uint8_t first = KEY_CATALOGUE;
    if (!append_key(&at, &first, 1) || !append_key(&at, name, std::strlen(name) + 1))
        return fail(DBE_KEY_TOO_LONG);
    for (const char* const* field = key_field_names; *field; ++field) {
        if (!append_key(&at, *field, std::strlen(*field) + 1)) return fail(DBE_KEY_TOO_LONG);
    }
    // The number, the key length and the catalogue cursor are all checked before the change
    // begins, so these failures write nothing.
    int number = free_index_number(db);
    if (number < 0) return fail(DBE_TOO_MANY_INDEXES);
    if (!db->catalog_cursor) return fail(DBE_INTERNAL);
    // The change marker is committed before the catalogue insert writes anything.
    ChangeScope change(db);
    if (!change.started()) return -1;
    // The entry's value is the index number, which read_catalogue turns back into an Index.
    if (bt_insert(db->catalog_cursor, key_buffer.data(), at, number, 0) != 1) return fail(DBE_INTERNAL);

    Index* ix = new (std::nothrow) Index{};
    if (!ix) return fail(DBE_NO_MEMORY);
    try {
        ix->name = name;
        ix->key_fields = std::move(key_fields);
    } catch (const std::bad_alloc&) {
        delete ix;
        return fail(DBE_NO_MEMORY);
    }
    ix->number = static_cast<int16_t>(number);
    ix->database = db;
    ix->key_field_count = static_cast<int16_t>(ix->key_fields.size());
    ix->state = DB_BEGIN;
    // Each index gets its own cursor on the same index file as the catalogue.
    ix->cursor = bt_open(db->index_path.c_str(), bt_compare_default);
    if (!ix->cursor) {
        delete ix;
        return fail(DBE_INTERNAL);
    }
    link_index(db, ix);

    if (fill_index(db, ix) != 1) return -1;
    // Leaves the new index positioned at its start; an index with no records still counts as made,
    // since only -1 fails.
    return db_first(db, ix) == -1 ? -1 : 1;
}

int db_drop_index(Database* db, const char* name) {
    Index* ix = db_index(db, name);
    if (!ix) return -1;
    // "Physical Index" has no cursor of its own and cannot be dropped.
    if (!ix->cursor) return fail(DBE_NOT_ALLOWED);
    if (settle_index_changes(db) != 1) return -1;
    ChangeScope change(db);
    if (!change.started()) return -1;
    // The keys are removed as the cursor finds them, so that a key whose
    // record was damaged still goes.
    long count = 0;
    int r;
    // The search starts again from the first key after each deletion; the loop ends when db_first
    // no longer finds a key.
    while ((r = db_first(db, ix)) == 1) {
        int32_t offset = 0;
        int length = 0;
        if (bt_value(ix->cursor, &offset) != 1 || bt_key_length(ix->cursor, &length) != 1)
            return fail(DBE_INTERNAL);
        // The key must fit key_buffer before it is read and deleted.
        if (length > static_cast<int>(key_buffer.size())) return fail(DBE_KEY_TOO_LONG);
        if (bt_key(ix->cursor, key_buffer.data(), static_cast<int>(key_buffer.size())) != 1 ||
            bt_delete(ix->cursor, key_buffer.data(), length, offset) != 1)
            return fail(DBE_INTERNAL);
        if (sync_state(ix) == -1) return -1;
        report_progress(++count);
    }
    if (r == -1) return -1;
    // The catalogue entry goes only once no keys are left, after which the handle is unlinked and
    // freed.
    if (delete_catalogue_entry(db, ix->name.c_str()) != 1) return -1;
    unlink_index(db, ix);
    release_index(ix);
    return 1;
}

int db_create_index_file(Database* db, int block_size, int replace) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    char data_path[FILE_NAME_SIZE];
    char index_path[FILE_NAME_SIZE];
    std::strcpy(data_path, db->data_path.c_str());
    if (make_file_name(data_path, ".IDX", index_path) != 1) return fail(DBE_BAD_NAME);
    // Closes every Index handle and the catalogue cursors; attach_index_file later makes the
    // handles again from the new catalogue.
    if (detach_index_file(db) != 1) return -1;
    uint16_t attributes = 0;
    if (dos_get_attributes(index_path, &attributes) == DOSERR_NONE && replace != 1)
        return fail(DBE_INDEX_FILE_EXISTS);
    ChangeScope change(db);
    if (!change.started()) return -1;
    if (create_index_file(index_path, block_size) != 1) return -1;
    if (attach_index_file(db, index_path) != 1) return -1;
    // The new file's free-space registry starts with the data file's holes,
    // so that they are used again and merge with their neighbours.
    if (register_data_file_holes(db) != 1) return -1;
    // The indexes made from here on are filled from the data file.
    db->interrupted = false;
    return 1;
}

// Lists every index, "Physical Index" too, newest first because link_index adds at the head,
// ending in a null pointer.
const char* const* db_index_names(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return nullptr;
    try {
        index_name_list.clear();
        for (Index* ix = db->indexes; ix; ix = ix->link) index_name_list.push_back(ix->name.c_str());
        index_name_list.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        db_error = DBE_NO_MEMORY;
        return nullptr;
    }
    return index_name_list.data();
}

const char* const* db_index_field_names(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return nullptr;
    try {
        index_field_list.clear();
        // Names in key order; for "Physical Index" that is every field in field order.
        for (int16_t field : ix->key_fields) index_field_list.push_back(db->field_names[field]);
        index_field_list.push_back(nullptr);
    } catch (const std::bad_alloc&) {
        db_error = DBE_NO_MEMORY;
        return nullptr;
    }
    return index_field_list.data();
}

const char* const* db_field_names(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return nullptr;
    return db->field_names.data();
}
