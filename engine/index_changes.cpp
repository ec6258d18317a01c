// Index changes held back: a record updated or deleted through one index
// changes its pairs in every other index, each a descent to a leaf of its
// own; held back and applied later in key order, those changes meet their
// leaves one after another in the pool instead of one descent each.
//
// Rules:
//  (1) What is held: the removal of a pair, and a new value set in place
//      (db_update, db_delete), in an index whose cursor is on no pair, for
//      a call through another index. Inserts are never held: where a pair
//      lands in a run of equal keys whose values were set in place depends on
//      the run as it stands.
//  (2) When: only in a database not interrupted (once a change has failed
//      half-way, the index file may lack pairs, and each change must fail
//      on its own call), while no mark is on a pair and no cursor rests before its
//      index on a pair of another (may_hold), and then only for an index
//      numbered below every index whose cursor rests past it on a pair of
//      another (such a cursor moves on only over pairs of higher indexes,
//      which are changed at once), and for a key the index file can hold (a
//      longer one fails at once, as it would unheld). Applying held changes
//      then moves no cursor and no mark, so every position and result is
//      what it would have been.
//  (3) Until: a call through an index settles its own held changes first
//      (its cursor is about to move or be read); setting or going to a mark
//      settles every index, and so do flushing, closing and every change of
//      the index set. When a cursor comes to rest on a pair of another index
//      while changes that (2) would refuse are held, everything is settled at
//      once (settled_positions): a cursor past its index then moves on, over
//      the pairs removed, to where it would rest; one before its index lands
//      again on the last pair before it. An insert into an index with a held
//      change of an equal key settles that index first.
//  (4) Order: held changes commute. A change that would touch a value that
//      a held change of its index touches (a record moved twice, an offset
//      used again) settles that index first; so each pair has one held
//      change, and applying them by key and value gives the tree that
//      applying them in call order gives.
//  (5) Memory: at most index_hold_memory bytes in all (keys, changes and their
//      sets); a change that would pass it settles every index first.
//  (6) Failure: a held change that fails when applied (a pair not found, a
//      block that cannot be read or written) fails the call that settles,
//      with code 9, and leaves the database interrupted: its index file is
//      rebuilt from the data file at the next open, as after a crash (the
//      data file is the truth, and the change marker stays on disk while
//      changes are held).
#include <algorithm>
#include <new>

#include "engine/db_internal.h"

namespace {

constexpr int HOLD_ANY = 256;
// What a set spends per entry, roughly (node and bucket).
constexpr size_t SET_ENTRY_BYTES = 32;

int fail(int code) {
    db_error = code;
    return -1;
}

// The run of equal keys a key belongs to: its bytes folded as the default
// key order folds them, hashed.
uint64_t run_tag(const uint8_t* key, int length) {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < length; ++i) {
        uint8_t c = key[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

size_t bytes_of(const HeldChanges& held) {
    return held.keys.capacity() + held.changes.capacity() * sizeof(HeldChange) +
           (held.values.size() + held.runs.size()) * SET_ENTRY_BYTES;
}

void drop_held(Database* db, Index* ix) {
    db->held_bytes -= std::min(db->held_bytes, bytes_of(ix->held));
    ix->held = HeldChanges{};
}

// A cursor resting on a pair of another index.
bool parked(Index* ix) {
    return ix->cursor && ix->state != 1 && bt_on_pair(ix->cursor) == 1;
}

// Whether an index numbered above `number` holds changes.
bool held_above(Database* db, int number) {
    for (Index* ix = db->indexes; ix; ix = ix->link) {
        if (ix->number > number && !ix->held.changes.empty()) return true;
    }
    return false;
}

int hold(Database* db, Index* ix, const uint8_t* key, int length, int32_t value, int32_t new_value) {
    HeldChanges& held = ix->held;
    if (held.values.count(value) != 0 || held.values.count(new_value) != 0) {
        if (settle_index(db, ix) != 1) return -1;
    }
    if (db->held_bytes + static_cast<size_t>(length) + sizeof(HeldChange) + 3 * SET_ENTRY_BYTES >
        static_cast<size_t>(index_hold_memory)) {
        if (settle_index_changes(db) != 1) return -1;
    }
    size_t before = bytes_of(held);
    try {
        held.changes.push_back(HeldChange{static_cast<uint32_t>(held.keys.size()), length, value, new_value});
        held.keys.insert(held.keys.end(), key, key + length);
        held.values.insert(value);
        held.values.insert(new_value);
        held.runs.insert(run_tag(key, length));
    } catch (const std::bad_alloc&) {
        // What this index holds is no longer known whole: the index file is
        // rebuilt at the next open.
        drop_held(db, ix);
        db->interrupted = true;
        return fail(DBE_NO_MEMORY);
    }
    db->held_bytes += bytes_of(held) - before;
    return 1;
}

}  // namespace

long index_hold_memory = 4L << 20;

int settle_index(Database* db, Index* ix) {
    HeldChanges& held = ix->held;
    if (held.changes.empty()) return 1;
    const uint8_t* keys = held.keys.data();
    std::sort(held.changes.begin(), held.changes.end(), [keys](const HeldChange& a, const HeldChange& b) {
        int c = bt_compare_default(keys + a.key, a.length, keys + b.key, b.length);
        return c != 0 ? c < 0 : a.value < b.value;
    });
    bool failed = false;
    for (const HeldChange& change : held.changes) {
        const uint8_t* key = keys + change.key;
        int r = change.value == change.new_value
                    ? bt_delete(ix->cursor, key, change.length, change.value)
                    : bt_set_value(ix->cursor, key, change.length, change.value, change.new_value);
        if (r != 1) failed = true;
    }
    drop_held(db, ix);
    if (!failed) return 1;
    db->interrupted = true;
    return fail(DBE_INTERNAL);
}

int settle_index_changes(Database* db) {
    int result = 1;
    int code = DBE_NONE;
    for (Index* ix = db->indexes; ix; ix = ix->link) {
        if (settle_index(db, ix) != 1 && code == DBE_NONE) {
            code = db_error;
            result = -1;
        }
    }
    if (result == -1) db_error = code;
    return result;
}

int may_hold(Database* db) {
    bool free = index_hold_memory > 0 && !db->interrupted;
    db->hold_below = HOLD_ANY;
    for (Index* ix = db->indexes; ix && free; ix = ix->link) {
        if (!ix->cursor) continue;
        if (bt_mark_on_pair(ix->cursor) != 0 || (parked(ix) && ix->state == DB_BEGIN)) free = false;
        if (parked(ix)) db->hold_below = std::min<int>(db->hold_below, ix->number);
    }
    if (free) return 1;
    return settle_index_changes(db) == 1 ? 0 : -1;
}

bool holds(Database* db, Index* ix, int key_length) {
    return ix->cursor && ix->number < db->hold_below && key_length <= bt_key_limit(ix->cursor) &&
           bt_on_pair(ix->cursor) == 0;
}

int hold_removal(Database* db, Index* ix, const uint8_t* key, int length, int32_t value) {
    return hold(db, ix, key, length, value, value);
}

int hold_new_value(Database* db, Index* ix, const uint8_t* key, int length, int32_t value,
                   int32_t new_value) {
    return hold(db, ix, key, length, value, new_value);
}

int settle_before_insert(Database* db, Index* ix, const uint8_t* key, int length) {
    if (ix->held.changes.empty() || ix->held.runs.count(run_tag(key, length)) == 0) return 1;
    return settle_index(db, ix);
}

int settled_positions(Database* db, int result) {
    if (db->held_bytes == 0) return result;
    bool settle = false;
    for (Index* ix = db->indexes; ix; ix = ix->link) {
        if (!parked(ix)) continue;
        db->hold_below = std::min<int>(db->hold_below, ix->number);
        if (ix->state == DB_BEGIN || held_above(db, ix->number)) settle = true;
    }
    if (!settle) return result;
    int code = db_error;
    if (settle_index_changes(db) != 1) return -1;
    // A cursor before its index lands again on the last pair before it, as
    // it would have had the held pairs been gone; one past its index has
    // moved on over them.
    for (Index* ix = db->indexes; ix; ix = ix->link) {
        if (!parked(ix) || ix->state != DB_BEGIN) continue;
        uint8_t number = static_cast<uint8_t>(ix->number);
        int32_t value = 0;
        int r = bt_search(ix->cursor, &number, 1, &value);
        if (r != -1) r = bt_prev(ix->cursor, &value);
        if (r == -1) return fail(DBE_INTERNAL);
    }
    db_error = code;
    return result;
}
