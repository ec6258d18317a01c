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
//  (4) Order: changes of different pairs commute but for one thing: a value
//      set in place must be free in its run when it is set, so a change that
//      gives a pair a value another change of the run frees (an offset used
//      again) is applied after that one. A second change of a pair whose
//      change is held (a record moved twice, or moved and then deleted) is
//      folded into it. Applied in key and value order with those two rules,
//      the changes give the tree that applying them in call order gives.
//      The new values are first checked as bt_set_value checks them (no
//      pair with the new value where it would stand, unless a change of the
//      run frees it), all before any change, in the order of the new values.
//  (5) Memory: at most index_hold_memory bytes in all (keys, changes and
//      their tables); a change that would pass it settles every index first.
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
// What a table spends per entry at most: a 16-byte slot, the table at least half empty.
constexpr size_t TABLE_ENTRY_BYTES = 32;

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

// A value within a run, as the tables of held changes key it.
uint64_t run_value(uint64_t run, int32_t value) {
    return run ^ (static_cast<uint32_t>(value) * 0x9E3779B97F4A7C15ull);
}

bool same_run(const HeldChanges& held, const HeldChange& change, const uint8_t* key, int length) {
    return bt_compare_default(held.keys.data() + change.key, change.length, key, length) == 0;
}

size_t bytes_of(const HeldChanges& held) {
    return held.keys.capacity() + held.changes.capacity() * sizeof(HeldChange) + held.taken.bytes() +
           held.runs.bytes();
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

// Folds a change of the pair (key, value) into the held change that gave
// the pair that value: 1 done, 0 none gave it.
int fold_into_held(HeldChanges& held, uint64_t run, const uint8_t* key, int length, int32_t value,
                   int32_t new_value, bool removal) {
    const uint32_t* at = held.taken.find(run_value(run, value));
    if (!at) return 0;
    uint32_t index = *at;
    HeldChange& earlier = held.changes[index];
    if (earlier.new_value != value || !same_run(held, earlier, key, length)) return 0;
    held.taken.erase(run_value(run, value));
    earlier.removal = removal;
    earlier.new_value = removal ? earlier.value : new_value;
    if (!removal) held.taken.put(run_value(run, new_value), index);
    return 1;
}

int hold(Database* db, Index* ix, const uint8_t* key, int length, int32_t value, int32_t new_value,
         bool removal) {
    HeldChanges& held = ix->held;
    if (db->held_bytes + static_cast<size_t>(length) + sizeof(HeldChange) + 2 * TABLE_ENTRY_BYTES >
        static_cast<size_t>(index_hold_memory)) {
        if (settle_index_changes(db) != 1) return -1;
    }
    uint64_t run = run_tag(key, length);
    size_t before = bytes_of(held);
    try {
        if (fold_into_held(held, run, key, length, value, new_value, removal) == 0) {
            auto index = static_cast<uint32_t>(held.changes.size());
            held.changes.push_back(HeldChange{static_cast<uint32_t>(held.keys.size()), length, value,
                                              removal ? value : new_value, removal});
            held.keys.insert(held.keys.end(), key, key + length);
            held.runs.put(run, 0);
            if (!removal) held.taken.put(run_value(run, new_value), index);
        }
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

// The change of its run that frees the value a change sets, or none.
const HeldChange* freer_of(const HeldChanges& held, const HeldChange& change, const FlatTable& freed) {
    const uint8_t* key = held.keys.data() + change.key;
    const uint32_t* at = freed.find(run_value(run_tag(key, change.length), change.new_value));
    if (!at) return nullptr;
    const HeldChange& freer = held.changes[*at];
    if (freer.value != change.new_value || !same_run(held, freer, key, change.length)) return nullptr;
    return &freer;
}

// Applies one held change, after the change of its run that frees the value
// it sets, and that one after its own, and so on (no chain closes on itself:
// in call order each value was freed before it was set). `freed` maps a run's
// value to the change that frees it.
bool apply_in_order(Index* ix, const HeldChanges& held, size_t first, const FlatTable& freed,
                    std::vector<bool>& applied) {
    std::vector<size_t> chain;
    for (size_t i = first; !applied[i];) {
        applied[i] = true;
        chain.push_back(i);
        const HeldChange& change = held.changes[i];
        if (change.removal) break;
        const HeldChange* freer = freer_of(held, change, freed);
        if (!freer) break;
        i = static_cast<size_t>(freer - held.changes.data());
    }
    bool sound = true;
    for (auto i = chain.rbegin(); i != chain.rend(); ++i) {
        const HeldChange& change = held.changes[*i];
        const uint8_t* key = held.keys.data() + change.key;
        int r = change.removal ? bt_delete(ix->cursor, key, change.length, change.value)
                               : bt_put_value(ix->cursor, key, change.length, change.value, change.new_value);
        if (r != 1) sound = false;
    }
    return sound;
}

// Checks, as bt_set_value would when the change was made, that no pair has
// a new value where it would stand; a value another change frees is free
// by then. The checks go in the order of the new values, so that they too
// meet their leaves one after another. A change refused is counted as
// applied (it changes nothing): false when any was.
bool new_values_free(Index* ix, const HeldChanges& held, const FlatTable& freed, std::vector<bool>& applied) {
    std::vector<size_t> checks;
    for (size_t i = 0; i < held.changes.size(); ++i) {
        const HeldChange& change = held.changes[i];
        if (!applied[i] && !change.removal && !freer_of(held, change, freed)) checks.push_back(i);
    }
    const uint8_t* keys = held.keys.data();
    std::sort(checks.begin(), checks.end(), [&held, keys](size_t a, size_t b) {
        const HeldChange& x = held.changes[a];
        const HeldChange& y = held.changes[b];
        int c = bt_compare_default(keys + x.key, x.length, keys + y.key, y.length);
        return c != 0 ? c < 0 : x.new_value < y.new_value;
    });
    bool free = true;
    for (size_t i : checks) {
        const HeldChange& change = held.changes[i];
        if (bt_pair_near(ix->cursor, keys + change.key, change.length, change.new_value) != 0) {
            applied[i] = true;
            free = false;
        }
    }
    return free;
}

}  // namespace

long index_hold_memory = 4L << 20;

int settle_index(Database* db, Index* ix) {
    HeldChanges& held = ix->held;
    if (held.changes.empty()) return 1;
    const uint8_t* keys = held.keys.data();
    bool failed = false;
    try {
        std::sort(held.changes.begin(), held.changes.end(), [keys](const HeldChange& a, const HeldChange& b) {
            int c = bt_compare_default(keys + a.key, a.length, keys + b.key, b.length);
            return c != 0 ? c < 0 : a.value < b.value;
        });
        FlatTable freed;
        std::vector<bool> applied(held.changes.size(), false);
        for (size_t i = 0; i < held.changes.size(); ++i) {
            const HeldChange& change = held.changes[i];
            // A pair given back its own value (moved away and back) is as it was.
            if (!change.removal && change.new_value == change.value)
                applied[i] = true;
            else
                freed.put(run_value(run_tag(keys + change.key, change.length), change.value),
                          static_cast<uint32_t>(i));
        }
        if (!new_values_free(ix, held, freed, applied)) failed = true;
        for (size_t i = 0; i < held.changes.size(); ++i) {
            if (!applied[i] && !apply_in_order(ix, held, i, freed, applied)) failed = true;
        }
    } catch (const std::bad_alloc&) {
        failed = true;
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
    return hold(db, ix, key, length, value, value, true);
}

int hold_new_value(Database* db, Index* ix, const uint8_t* key, int length, int32_t value,
                   int32_t new_value) {
    return hold(db, ix, key, length, value, new_value, false);
}

int settle_before_insert(Database* db, Index* ix, const uint8_t* key, int length) {
    if (ix->held.changes.empty() || !ix->held.runs.contains(run_tag(key, length))) return 1;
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
