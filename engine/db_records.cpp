// Record operations: positioning an index, reading the current record, and
// adding, changing and deleting records with every index kept in step.
//
// Keys of index n: the byte n, then each key field's text and a NUL, in key
// order; the value is the record's offset in the data file. "Physical Index"
// has no keys: it walks the data file in file order.
//
// An update that moves a record (it grew beyond its slot) gives its pair the
// new offset where the pair stands in every index whose key it did not
// change, so the record keeps its place among the records with an equal
// key (a diskette's files stay in the order of its directory); in an index
// whose key changed the pair is placed anew, by key and offset.
#include <cstring>
#include <new>

#include "engine/db_internal.h"

namespace {

int fail(int code) {
    db_error = code;
    return -1;
}

bool is_physical(const Index* ix) {
    return ix->cursor == nullptr;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool append_key_text(int* at, const char* text) {
    size_t n = std::strlen(text) + 1;
    if (static_cast<size_t>(*at) + n > key_buffer.size()) return false;
    std::memcpy(key_buffer.data() + *at, text, n);
    *at += static_cast<int>(n);
    return true;
}

// The search key of `ix` from a key-value list (one value per key field).
int build_search_key(Index* ix, const char* const* values) {
    if (key_buffer.empty()) return fail(DBE_KEY_TOO_LONG);
    int at = 0;
    key_buffer[at++] = static_cast<uint8_t>(ix->number);
    for (int k = 0; k < ix->key_field_count && values[k]; ++k) {
        if (!append_key_text(&at, values[k])) return fail(DBE_KEY_TOO_LONG);
    }
    key_length = at;
    return 1;
}

// The state a cursor's pair gives its index: 1 for a pair of the index, -2
// or -3 for a pair of a lower or higher index. 0 when the key cannot be read.
int state_of_pair(Index* ix) {
    uint8_t first[2] = {0, 0};
    if (bt_key(ix->cursor, first, 1) != 1) return 0;
    if (first[0] == ix->number) return 1;
    return first[0] < ix->number ? DB_BEGIN : DB_END;
}

// Takes over the outcome of a cursor operation that was expected to land in
// the index: 1 on a pair of the index, `elsewhere` on a pair of another
// index, the cursor's -2 or -3, or -1 with code 9.
int land(Index* ix, int r, int elsewhere) {
    if (r == 1 || r == BT_FOUND || r == BT_GREATER) {
        int state = state_of_pair(ix);
        if (state == 0) return fail(DBE_INTERNAL);
        ix->state = static_cast<int16_t>(state == 1 ? 1 : elsewhere);
        return ix->state;
    }
    if (r == BT_BEGIN || r == BT_END) {
        ix->state = static_cast<int16_t>(r);
        return r;
    }
    return fail(DBE_INTERNAL);
}

// Searches the cursor for the first pair after the index's keys and steps
// back onto its last key.
int last_pair(Index* ix) {
    uint8_t key = static_cast<uint8_t>(ix->number + 1);
    int32_t value = 0;
    if (bt_search(ix->cursor, &key, 1, &value) == -1) return fail(DBE_INTERNAL);
    return land(ix, bt_prev(ix->cursor, &value), DB_BEGIN);
}

int compare_key_fields(Database* db, Index* ix, const char* const* values, bool prefix) {
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    db_error = DBE_NONE;
    if (is_physical(ix)) return fail(DBE_NOT_ALLOWED);
    if (settle_index(db, ix) != 1) return -1;
    int length = 0;
    int r = bt_key_length(ix->cursor, &length);
    if (r == BT_BEGIN || r == BT_END) return fail(DBE_NO_CURRENT);
    if (r != 1) return fail(DBE_INTERNAL);
    r = bt_key(ix->cursor, key_buffer.data(), static_cast<int>(key_buffer.size()));
    if (r == BT_BEGIN || r == BT_END) return fail(DBE_NO_CURRENT);
    if (r != 1) return fail(DBE_INTERNAL);
    int end = length < static_cast<int>(key_buffer.size()) ? length : static_cast<int>(key_buffer.size());
    const char* key = reinterpret_cast<const char*>(key_buffer.data());
    int at = 1;
    for (int k = 0; k < ix->key_field_count && values[k]; ++k) {
        if (at > end) return 0;  // the key has fewer fields
        const char* value = values[k];
        int field_end = at;
        while (field_end < end && key[field_end] != '\0') ++field_end;
        int field_length = field_end - at;
        int value_length = static_cast<int>(std::strlen(value));
        if (prefix ? value_length > field_length : value_length != field_length) return 0;
        for (int i = 0; i < value_length; ++i) {
            if (lower(key[at + i]) != lower(value[i])) return 0;
        }
        at = field_end + 1;
    }
    return 1;
}

// Every field of a record must be given.
bool complete(Database* db, const char* const* fields) {
    if (!fields) return false;
    for (int i = 0; i < db->field_count; ++i) {
        if (!fields[i]) return false;
    }
    return true;
}

// Moves "Physical Index" past a record that was just freed.
int step_past_freed(Database* db, Index* physical, int32_t offset) {
    if (physical->state != 1 || physical->current_offset != offset) return 1;
    int32_t next = 0;
    int r = next_record_offset(db, offset, &next);
    if (r == 1) {
        physical->current_offset = next;
    } else {
        physical->state = DB_END;
        physical->current_offset = 0;
    }
    return r == -1 ? -1 : 1;
}

// One index's part of an update, held back (index_changes.cpp): the new
// value set in place, or the old pair's removal held and the new pair
// inserted now. `old_key` is the old record's key; the new one is in the
// key buffer. A key that changes only in letter case belongs to the same
// run, where the insert's place depends on the removal: done now.
int change_held(Database* db, Index* ix, const std::vector<uint8_t>& old_key, int32_t offset,
                int32_t new_offset, bool same_key) {
    int old_length = static_cast<int>(old_key.size());
    if (same_key) {
        if (offset == new_offset) return 1;
        return hold_new_value(db, ix, key_buffer.data(), key_length, offset, new_offset);
    }
    if (settle_before_insert(db, ix, key_buffer.data(), key_length) != 1) return -1;
    if (bt_compare_default(old_key.data(), old_length, key_buffer.data(), key_length) == 0)
        return bt_replace(ix->cursor, old_key.data(), old_length, offset, key_buffer.data(), key_length,
                          new_offset, 1);
    if (bt_insert(ix->cursor, key_buffer.data(), key_length, new_offset, 1) != 1) return fail(DBE_INTERNAL);
    return hold_removal(db, ix, old_key.data(), old_length, offset);
}

}  // namespace

int build_key(Index* ix, const char* const* fields) {
    if (key_buffer.empty()) return fail(DBE_KEY_TOO_LONG);
    int at = 0;
    key_buffer[at++] = static_cast<uint8_t>(ix->number);
    for (int k = 0; k < ix->key_field_count; ++k) {
        const char* text = fields[ix->key_fields[k]];
        if (!text) break;
        if (!append_key_text(&at, text)) return fail(DBE_KEY_TOO_LONG);
    }
    key_length = at;
    return 1;
}

int sync_state(Index* ix) {
    int32_t value = 0;
    return land(ix, bt_value(ix->cursor, &value), DB_END);
}

int current_offset(Index* ix, int32_t* offset) {
    if (is_physical(ix)) {
        if (ix->state != 1) return ix->state;
        if (ix->current_offset == 0) return fail(DBE_NO_CURRENT);
        *offset = ix->current_offset;
        return 1;
    }
    int32_t value = 0;
    int r = land(ix, bt_value(ix->cursor, &value), DB_END);
    if (r == 1) *offset = value;
    return r;
}

int db_first(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (settle_index(db, ix) != 1) return -1;
    if (is_physical(ix)) {
        int32_t offset = 0;
        int r = first_record_offset(db, &offset);
        if (r == -1) return -1;
        ix->state = static_cast<int16_t>(r);
        ix->current_offset = r == 1 ? offset : 0;
        return r;
    }
    uint8_t key = static_cast<uint8_t>(ix->number);
    int32_t value = 0;
    return settled_positions(db, land(ix, bt_search(ix->cursor, &key, 1, &value), DB_END));
}

int db_last(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (is_physical(ix)) return fail(DBE_NOT_ALLOWED);
    if (settle_index(db, ix) != 1) return -1;
    return settled_positions(db, last_pair(ix));
}

int db_next(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (settle_index(db, ix) != 1) return -1;
    if (ix->state == DB_BEGIN) return db_first(db, ix);
    if (ix->state == DB_END) return DB_END;
    if (is_physical(ix)) {
        int32_t next = 0;
        int r = next_record_offset(db, ix->current_offset, &next);
        if (r == -1) return -1;
        ix->state = static_cast<int16_t>(r);
        ix->current_offset = r == 1 ? next : 0;
        return r;
    }
    int32_t value = 0;
    return settled_positions(db, land(ix, bt_next(ix->cursor, &value), DB_END));
}

int db_prev(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (is_physical(ix)) return fail(DBE_NOT_ALLOWED);
    if (settle_index(db, ix) != 1) return -1;
    if (ix->state == DB_BEGIN) return DB_BEGIN;
    if (ix->state == DB_END) return settled_positions(db, last_pair(ix));
    int32_t value = 0;
    return settled_positions(db, land(ix, bt_prev(ix->cursor, &value), DB_BEGIN));
}

int db_find(Database* db, Index* ix, const char* const* key_values) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (is_physical(ix)) return fail(DBE_NOT_ALLOWED);
    if (settle_index(db, ix) != 1) return -1;
    if (build_search_key(ix, key_values) != 1) return -1;
    int32_t value = 0;
    int r = bt_search(ix->cursor, key_buffer.data(), key_length, &value);
    if (r == -1) return fail(DBE_INTERNAL);
    if (settled_positions(db, land(ix, r, DB_END)) == -1) return -1;
    return ix->state == 1 && r == BT_FOUND ? DB_EXACT : DB_CLOSEST;
}

int db_key_matches(Database* db, Index* ix, const char* const* key_values) {
    db_error = DBE_NONE;
    return compare_key_fields(db, ix, key_values, false);
}

int db_key_has_prefix(Database* db, Index* ix, const char* const* key_values) {
    db_error = DBE_NONE;
    return compare_key_fields(db, ix, key_values, true);
}

int db_set_mark(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (is_physical(ix)) return fail(DBE_NOT_ALLOWED);
    if (settle_index_changes(db) != 1) return -1;
    if (bt_mark(ix->cursor) != 1) return fail(DBE_INTERNAL);
    return 1;
}

int db_goto_mark(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (is_physical(ix)) return fail(DBE_NOT_ALLOWED);
    if (settle_index_changes(db) != 1) return -1;
    int32_t value = 0;
    return land(ix, bt_goto_mark(ix->cursor, &value), DB_END);
}

int db_read(Database* db, Index* ix, char** fields, char* buffer, int buffer_size) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (settle_index(db, ix) != 1) return -1;
    if (ix->state != 1) return ix->state;
    int32_t offset = 0;
    int r = current_offset(ix, &offset);
    if (r != 1) return r;
    if (read_record(db, offset, buffer, buffer_size, const_cast<const char**>(fields)) != 1) return -1;
    return 1;
}

int db_record_length(Database* db, Index* ix, int* length) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    *length = 0;
    if (settle_index(db, ix) != 1) return -1;
    if (ix->state != 1) return ix->state;
    int32_t offset = 0;
    int r = current_offset(ix, &offset);
    if (r != 1) return r;
    int16_t word = 0;
    if (read_length(db, offset, &word) != 1) return -1;
    if (word <= 0) return fail(DBE_IO);
    *length = word;
    return 1;
}

int db_add(Database* db, Index* ix, const char* const* fields) {
    db_error = DBE_NONE;
    if (!valid_database(db) || (ix && !valid_index(db, ix))) return -1;
    if (!complete(db, fields)) return fail(DBE_BAD_FIELD);
    if (ix && settle_index(db, ix) != 1) return -1;
    ChangeScope change(db);
    if (!change.started()) return -1;
    int32_t offset = 0;
    if (store_record(db, fields, &offset) != 1) return -1;
    int result = 1;
    for (Index* each = db->indexes; each; each = each->link) {
        if (is_physical(each)) continue;
        if (build_key(each, fields) != 1) {
            result = -1;
        } else if (settle_before_insert(db, each, key_buffer.data(), key_length) != 1) {
            result = -1;
        } else if (bt_insert(each->cursor, key_buffer.data(), key_length, offset, 1) != 1) {
            result = fail(DBE_INTERNAL);
        }
    }
    if (!ix || result != 1) return result;
    ix->state = 1;
    if (is_physical(ix)) {
        ix->current_offset = offset;
        return 1;
    }
    if (build_key(ix, fields) != 1) return -1;
    int32_t value = 0;
    if (bt_search_pair(ix->cursor, key_buffer.data(), key_length, offset, &value) != BT_FOUND)
        return fail(DBE_INTERNAL);
    return 1;
}

int db_update(Database* db, Index* ix, const char* const* fields) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (settle_index(db, ix) != 1) return -1;
    if (ix->state != 1) return ix->state;
    int32_t offset = 0;
    int r = current_offset(ix, &offset);
    if (r != 1) return r;
    if (!complete(db, fields)) return fail(DBE_BAD_FIELD);
    ChangeScope change(db);
    if (!change.started()) return -1;
    RecordScratch old;
    if (load_record(db, offset, &old) != 1) return -1;
    int held = may_hold(db);
    if (held == -1) return -1;
    int32_t new_offset = offset;
    if (rewrite_record(db, offset, old.length, fields, &new_offset) != 1) return -1;
    int result = 1;
    std::vector<uint8_t> old_key;
    for (Index* each = db->indexes; each; each = each->link) {
        if (is_physical(each)) {
            each->current_offset = new_offset;
            each->state = 1;
            continue;
        }
        if (build_key(each, old.fields.data()) != 1) {
            result = -1;
            continue;
        }
        try {
            old_key.assign(key_buffer.begin(), key_buffer.begin() + key_length);
        } catch (const std::bad_alloc&) {
            result = fail(DBE_NO_MEMORY);
            continue;
        }
        if (build_key(each, fields) != 1) {
            result = -1;
            continue;
        }
        // A record that moved keeps its place among the records with its
        // key in every index whose key did not change: its pair gets the
        // new offset where it stands.
        bool same_key = static_cast<int>(old_key.size()) == key_length &&
                        std::memcmp(old_key.data(), key_buffer.data(), old_key.size()) == 0;
        int r = 1;
        if (held && each != ix && holds(db, each, static_cast<int>(old_key.size()))) {
            r = change_held(db, each, old_key, offset, new_offset, same_key);
        } else if (settle_index(db, each) != 1) {  // changed now, after what it holds
            r = -1;
        } else if (same_key) {
            r = bt_set_value(each->cursor, key_buffer.data(), key_length, offset, new_offset);
        } else {
            r = bt_replace(each->cursor, old_key.data(), static_cast<int>(old_key.size()), offset,
                           key_buffer.data(), key_length, new_offset, 1);
            // The old pair's removal may have carried the cursor off the index.
            if (r == 1 && each->state == 1 && (sync_state(each) == -1 || settled_positions(db, 1) == -1))
                r = -1;
        }
        if (r != 1) result = fail(db_error == DBE_NONE ? DBE_INTERNAL : db_error);
    }
    return settled_positions(db, result);
}

int db_delete(Database* db, Index* ix) {
    db_error = DBE_NONE;
    if (!valid_database(db) || !valid_index(db, ix)) return -1;
    if (settle_index(db, ix) != 1) return -1;
    if (ix->state != 1) return fail(DBE_NO_CURRENT);
    int32_t offset = 0;
    int r = current_offset(ix, &offset);
    if (r == -1) return -1;
    if (r != 1) return fail(DBE_NO_CURRENT);
    ChangeScope change(db);
    if (!change.started()) return -1;
    RecordScratch old;
    if (load_record(db, offset, &old) != 1) return -1;
    int held = may_hold(db);
    if (held == -1) return -1;
    if (free_slot(db, offset, old.length) != 1) return -1;
    int result = 1;
    for (Index* each = db->indexes; each; each = each->link) {
        if (is_physical(each)) {
            if (step_past_freed(db, each, offset) != 1) result = -1;
            continue;
        }
        if (build_key(each, old.fields.data()) != 1) {
            result = -1;
            continue;
        }
        if (held && each != ix && holds(db, each, key_length)) {
            if (hold_removal(db, each, key_buffer.data(), key_length, offset) != 1) result = -1;
        } else if (settle_index(db, each) != 1) {  // changed now, after what it holds
            result = -1;
        } else if (bt_delete(each->cursor, key_buffer.data(), key_length, offset) != 1) {
            result = fail(DBE_INTERNAL);
        }
        if (sync_state(each) == -1 || settled_positions(db, 1) == -1) result = -1;
    }
    return settled_positions(db, result);
}

int db_field_count(Database* db) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return -1;
    return db->field_count;
}

Index* db_index(Database* db, const char* name) {
    db_error = DBE_NONE;
    if (!valid_database(db)) return nullptr;
    for (Index* ix = db->indexes; ix; ix = ix->link) {
        if (names_equal(ix->name.c_str(), name)) return ix;
    }
    db_error = db->index_path.empty() ? DBE_BAD_INDEX_FILE : DBE_UNKNOWN_INDEX;
    return nullptr;
}
