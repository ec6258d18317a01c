// The free-space registry: where the holes of the data file are, kept in the
// database's index file and read and written through its byte-order cursor.
// Each hole (engine/datafile.cpp: a slot whose length word L is negative, at
// offset P) has two entries:
//
//   entry     key                                   value         equal keys
//   size      FF, |L| as 2 bytes high byte first    P             allowed
//   position  FE, P as 4 bytes high byte first      |L|           refused
//
// Pairs sort by key, then by value, so the last pair of the whole index
// file, when it is a size entry, is the largest hole, and among equal sizes
// the one at the higher offset.
//
// The copy in memory: the registry's questions (the largest hole, the holes
// around a position) and changes each cost a descent into a part of the
// file where every hole is a random place, so the entries are read once into
// a copy that answers them, and the changes are held and written in key
// order. Rules:
//  (1) The copy is read at the first question or change after the index file
//      is attached. With the changes held, it holds exactly the entries the
//      file would hold had every change been written at once, so every answer
//      and every refusal is the file's.
//  (2) Held changes are written before the files are committed (db_flush,
//      db_close) and before the index file is detached: the removals, then
//      the additions, each in key and value order, changes of one entry
//      cancelling. Until then the change marker is on disk, so a crash
//      leaves the database interrupted and its index file, registry
//      included, is rebuilt from the data file. Written later and in another
//      order, they leave the file's leaves lying otherwise, and with them
//      where a new pair lands among equal keys whose values were set in
//      place (engine/index_changes.cpp has the same).
//  (3) Memory: the copy takes at most registry_copy_memory bytes (its
//      arrays, in sorted chunks: about 8 bytes per entry and 16 per held
//      change, where node-based maps take 50 and more). A registry that would
//      pass it, or whose entries are not all well formed (a damaged file),
//      is not copied: what is held is written and the file answers, until
//      the index file is attached again (0 copies nothing: tests compare).
//  (4) Failure: a held change that cannot be written fails the call that
//      writes it (code 9) and leaves the database interrupted.
#include <new>

#include "engine/db_internal.h"

long registry_copy_memory = 4L << 20;

namespace {

int fail(int code) {
    db_error = code;
    return -1;
}

struct SizeKey {
    uint8_t bytes[3];
    explicit SizeKey(int size)
        : bytes{KEY_HOLE_SIZE, static_cast<uint8_t>((size >> 8) & 0xFF), static_cast<uint8_t>(size & 0xFF)} {}
};

struct PositionKey {
    uint8_t bytes[5];
    explicit PositionKey(int32_t offset) {
        auto u = static_cast<uint32_t>(offset);
        bytes[0] = KEY_HOLE_POSITION;
        for (int i = 0; i < 4; ++i) bytes[1 + i] = static_cast<uint8_t>(u >> (24 - 8 * i));
    }
};

int32_t decode_position(const uint8_t* key) {
    uint32_t u = 0;
    for (int i = 1; i <= 4; ++i) u = (u << 8) | key[i];
    return static_cast<int32_t>(u);
}

// Reads the key under the free-space cursor when it is `length` bytes long
// and starts with `first`; 1 when it does, 0 when it is another entry, -1.
int registry_key_is(BTreeCursor* cursor, uint8_t first, int length, uint8_t* key) {
    int key_length = 0;
    if (bt_key_length(cursor, &key_length) != 1) return -1;
    if (key_length != length) return 0;
    if (bt_key(cursor, key, length) != 1) return -1;
    return key[0] == first ? 1 : 0;
}

// --- the registry in the file ---

int file_insert(BTreeCursor* cursor, const RegistryPair& entry) {
    if (entry.kind == KEY_HOLE_SIZE) return bt_insert(cursor, SizeKey(entry.key).bytes, 3, entry.value, 1);
    return bt_insert(cursor, PositionKey(entry.key).bytes, 5, entry.value, 0);
}

int file_delete(BTreeCursor* cursor, const RegistryPair& entry) {
    if (entry.kind == KEY_HOLE_SIZE) return bt_delete(cursor, SizeKey(entry.key).bytes, 3, entry.value);
    return bt_delete(cursor, PositionKey(entry.key).bytes, 5, entry.value);
}

int file_largest_hole(Database* db, Hole* hole) {
    int32_t value = 0;
    int r = bt_last(db->free_cursor, &value);
    if (r == BT_BEGIN) return 0;
    if (r != 1) return fail(DBE_INTERNAL);
    uint8_t key[3];
    int is_size = registry_key_is(db->free_cursor, KEY_HOLE_SIZE, 3, key);
    if (is_size < 0) return fail(DBE_INTERNAL);
    if (is_size == 0) return 0;
    hole->size = (key[1] << 8) | key[2];
    hole->offset = value;
    return 1;
}

int file_neighbour_holes(Database* db, int32_t offset, Hole* previous, bool* has_previous, Hole* next,
                         bool* has_next) {
    PositionKey key(offset);
    int32_t value = 0;
    int r = bt_search(db->free_cursor, key.bytes, 5, &value);
    if (r == -1) return fail(DBE_INTERNAL);
    if (r == BT_FOUND) return fail(DBE_INTERNAL);  // already a hole: the registry disagrees with the file
    uint8_t landed[5];
    if (r == BT_GREATER) {
        int is_position = registry_key_is(db->free_cursor, KEY_HOLE_POSITION, 5, landed);
        if (is_position < 0) return fail(DBE_INTERNAL);
        if (is_position == 1) {
            *has_next = true;
            next->offset = decode_position(landed);
            next->size = value;
        }
    }
    r = bt_prev(db->free_cursor, &value);
    if (r == -1) return fail(DBE_INTERNAL);
    if (r == 1) {
        int is_position = registry_key_is(db->free_cursor, KEY_HOLE_POSITION, 5, landed);
        if (is_position < 0) return fail(DBE_INTERNAL);
        if (is_position == 1) {
            *has_previous = true;
            previous->offset = decode_position(landed);
            previous->size = value;
        }
    }
    return 1;
}

// --- the copy ---

size_t copy_bytes(const RegistryCopy& copy) {
    return copy.positions.bytes() + copy.sizes.bytes() + copy.held.bytes();
}

bool over_limit(const RegistryCopy& copy) {
    return copy_bytes(copy) > static_cast<size_t>(registry_copy_memory);
}

// Reads every entry from the first position entry on: 1 copied, 0 not (too
// many, or an entry of another form), -1.
int read_copy(Database* db, RegistryCopy* copy) {
    uint8_t first = KEY_HOLE_POSITION;
    int32_t value = 0;
    int r = bt_search(db->free_cursor, &first, 1, &value);
    for (; r != BT_END; r = bt_next(db->free_cursor, &value)) {
        if (r == -1) return fail(DBE_INTERNAL);
        uint8_t key[5];
        int length = 0;
        if (bt_key_length(db->free_cursor, &length) != 1) return fail(DBE_INTERNAL);
        if (length != 3 && length != 5) return 0;
        if (bt_key(db->free_cursor, key, length) != 1) return fail(DBE_INTERNAL);
        if (length == 5 && key[0] == KEY_HOLE_POSITION) {
            copy->positions.insert({decode_position(key), value});
        } else if (length == 3 && key[0] == KEY_HOLE_SIZE) {
            copy->sizes.insert({(key[1] << 8) | key[2], value});
        } else {
            return 0;
        }
        if (over_limit(*copy)) return 0;
    }
    return 1;
}

// Notes a change of one entry against what the file holds: a change that
// undoes a held one cancels it.
void hold_entry(RegistryCopy& copy, const RegistryPair& entry, bool added) {
    if (!copy.held.insert({entry, added})) copy.held.erase({entry, added});
}

// The copy's form of the file's changes. Each checks as the tree would (a
// pair already there, an equal position key, a pair not there) before it
// changes anything.
int copy_add(RegistryCopy& copy, Hole hole) {
    if (copy.positions.find({hole.offset, 0}) || copy.sizes.find({hole.size, hole.offset}))
        return fail(DBE_INTERNAL);
    copy.sizes.insert({hole.size, hole.offset});
    copy.positions.insert({hole.offset, hole.size});
    hold_entry(copy, RegistryPair{KEY_HOLE_SIZE, hole.size, hole.offset}, true);
    hold_entry(copy, RegistryPair{KEY_HOLE_POSITION, hole.offset, hole.size}, true);
    return 1;
}

int copy_remove(RegistryCopy& copy, Hole hole) {
    const auto* position = copy.positions.find({hole.offset, 0});
    if (!position || position->second != hole.size || !copy.sizes.find({hole.size, hole.offset}))
        return fail(DBE_INTERNAL);
    copy.sizes.erase({hole.size, hole.offset});
    copy.positions.erase({hole.offset, hole.size});
    hold_entry(copy, RegistryPair{KEY_HOLE_SIZE, hole.size, hole.offset}, false);
    hold_entry(copy, RegistryPair{KEY_HOLE_POSITION, hole.offset, hole.size}, false);
    return 1;
}

// Gives up the copy: what it holds is written, and the file answers until
// it is attached again. 1, or -1.
int give_up_copy(Database* db) {
    int r = write_held_holes(db);
    db->registry = RegistryCopy{};
    db->registry.state = RegistryCopy::Refused;
    return r;
}

// The copy when it answers (read first when it is unread), or null when
// the file does; *failed on a failure (code 9).
RegistryCopy* answering_copy(Database* db, bool* failed) {
    *failed = false;
    RegistryCopy& copy = db->registry;
    if (copy.state == RegistryCopy::Unread && registry_copy_memory <= 0) copy.state = RegistryCopy::Refused;
    if (copy.state == RegistryCopy::Unread) {
        int r = 0;
        try {
            r = read_copy(db, &copy);
        } catch (const std::bad_alloc&) {
            r = 0;
        }
        if (r == 1) {
            copy.state = RegistryCopy::Copied;
        } else {
            copy = RegistryCopy{};
            copy.state = RegistryCopy::Refused;
            *failed = r == -1;
        }
    }
    return copy.state == RegistryCopy::Copied ? &copy : nullptr;
}

// Makes a change of the copy (a function giving 1 or -1), then keeps the
// copy within its memory.
template <class Change>
int change_copy(Database* db, Change change) {
    try {
        if (change() != 1) return -1;
    } catch (const std::bad_alloc&) {
        give_up_copy(db);
        db->interrupted = true;  // the copy no longer says what the file should hold
        return fail(DBE_NO_MEMORY);
    }
    return over_limit(db->registry) ? give_up_copy(db) : 1;
}

}  // namespace

int register_hole(Database* db, Hole hole) {
    bool failed = false;
    if (RegistryCopy* copy = answering_copy(db, &failed)) {
        return change_copy(db, [&] { return copy_add(*copy, hole); });
    }
    if (failed) return -1;
    if (file_insert(db->free_cursor, RegistryPair{KEY_HOLE_SIZE, hole.size, hole.offset}) != 1 ||
        file_insert(db->free_cursor, RegistryPair{KEY_HOLE_POSITION, hole.offset, hole.size}) != 1)
        return fail(DBE_INTERNAL);
    return 1;
}

int unregister_hole(Database* db, Hole hole) {
    bool failed = false;
    if (RegistryCopy* copy = answering_copy(db, &failed)) {
        return change_copy(db, [&] { return copy_remove(*copy, hole); });
    }
    if (failed) return -1;
    if (file_delete(db->free_cursor, RegistryPair{KEY_HOLE_SIZE, hole.size, hole.offset}) != 1 ||
        file_delete(db->free_cursor, RegistryPair{KEY_HOLE_POSITION, hole.offset, hole.size}) != 1)
        return fail(DBE_INTERNAL);
    return 1;
}

int reregister_hole(Database* db, Hole old_hole, Hole new_hole) {
    bool failed = false;
    if (RegistryCopy* copy = answering_copy(db, &failed)) {
        // The removal's and the addition's checks are the two replaces' of
        // the file: the old entries there, the new ones not once they are gone.
        return change_copy(
            db, [&] { return copy_remove(*copy, old_hole) == 1 ? copy_add(*copy, new_hole) : -1; });
    }
    if (failed) return -1;
    SizeKey old_size(old_hole.size), new_size(new_hole.size);
    PositionKey old_position(old_hole.offset), new_position(new_hole.offset);
    if (bt_replace(db->free_cursor, old_size.bytes, 3, old_hole.offset, new_size.bytes, 3, new_hole.offset,
                   1) != 1 ||
        bt_replace(db->free_cursor, old_position.bytes, 5, old_hole.size, new_position.bytes, 5,
                   new_hole.size, 0) != 1)
        return fail(DBE_INTERNAL);
    return 1;
}

int largest_hole(Database* db, Hole* hole) {
    bool failed = false;
    if (RegistryCopy* copy = answering_copy(db, &failed)) {
        if (copy->sizes.empty()) return 0;
        auto [size, offset] = *copy->sizes.last();
        hole->size = size;
        hole->offset = offset;
        return 1;
    }
    if (failed) return -1;
    return file_largest_hole(db, hole);
}

int neighbour_holes(Database* db, int32_t offset, Hole* previous, bool* has_previous, Hole* next,
                    bool* has_next) {
    *has_previous = *has_next = false;
    bool failed = false;
    if (RegistryCopy* copy = answering_copy(db, &failed)) {
        const auto* at = copy->positions.lower_bound({offset, 0});
        if (at && at->first == offset) return fail(DBE_INTERNAL);
        if (at) {
            *has_next = true;
            *next = Hole{at->first, at->second};
        }
        if (const auto* before = copy->positions.before({offset, 0})) {
            *has_previous = true;
            *previous = Hole{before->first, before->second};
        }
        return 1;
    }
    if (failed) return -1;
    return file_neighbour_holes(db, offset, previous, has_previous, next, has_next);
}

int write_held_holes(Database* db) {
    RegistryCopy& copy = db->registry;
    if (copy.held.empty()) return 1;
    bool failed = false;
    // Removals first: a hole's position entry may be removed and one of
    // another size added at the same position, an equal key the file refuses.
    for (bool adding : {false, true}) {
        copy.held.for_each([&](const RegistryCopy::HeldEntry& held) {
            if (held.added != adding) return;
            int r = held.added ? file_insert(db->free_cursor, held.pair)
                               : file_delete(db->free_cursor, held.pair);
            if (r != 1) failed = true;
        });
    }
    copy.held.clear();
    if (!failed) return 1;
    db->interrupted = true;
    return fail(DBE_INTERNAL);
}

void forget_hole_copy(Database* db) {
    db->registry = RegistryCopy{};
}
