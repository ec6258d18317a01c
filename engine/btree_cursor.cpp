// Cursors: key comparison, descent, search, stepping, marks, reading the pair
// under a cursor, and the rules that keep cursors on their pairs while entries
// move under them.
#include <algorithm>
#include <cstring>

#include "engine/btree_internal.h"

namespace btree {

// Walks from the root to the leaf where the pair (key, value) belongs, storing each level's block
// in path, with the leaf at index 0 and the root at height-1. It returns false with bt_status set
// on a read failure, on a node whose leaf flag does not match its level, or on a tree of height 0.
bool descend(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path) {
    int height = t.file->height;
    path->reserve(height + 1);  // an insertion adds the level above the root
    path->assign(std::max(height, 1), 0);
    int32_t block = t.file->root;
    for (int level = height - 1; level >= 0; --level) {
        Pin pin;
        if (!read_node(t, block, pin)) return false;
        const uint8_t* node = pin.data();
        // Leaves must sit exactly at level 0, and an inner node with a negative count is rejected
        // before any of its children are used.
        if (node_is_leaf(node) != (level == 0) || (level > 0 && node_count(node) < 0)) {
            bt_status = BT_READ_FAILED;
            return false;
        }
        (*path)[level] = block;
        if (level == 0) return true;
        int index = 0;
        // An exact match follows that separator's child. Otherwise index is the insertion point
        // and the child to its left is taken, or the leftmost child (node_kind) when the key sorts
        // below every separator. Example: with separators s0 < s1 and a key between them, index is
        // 1, so entry_child(0) is taken.
        if (search_node(t, node, key, length, value, &index))
            block = entry_child(node, index);
        else
            block = index > 0 ? entry_child(node, index - 1) : node_kind(node);
    }
    bt_status = BT_READ_FAILED;  // a tree of height 0 has no leaf
    return false;
}

namespace {

// Applies f to the position of every cursor on file, and to its mark when one is set (mark_state
// -1 means none), so marks follow entries just as positions do.
template <class F>
void for_each_position(BTreeFile* file, F f) {
    for (BTreeCursor* c = cursors; c; c = c->link) {
        if (c->file != file) continue;
        f(c->state, c->block, c->index);
        if (c->mark_state != -1) f(c->mark_state, c->mark_block, c->mark_index);
    }
}

}  // namespace

// Entries from index on move one slot right, and cursors on them follow their pairs. Example: with
// cursors at 2 and 3 and an insertion at 3, the first stays at 2 and the second becomes 4.
void cursors_inserted(BTreeFile* file, int32_t block, int index) {
    for_each_position(file, [&](int16_t& state, int32_t& b, int& i) {
        if (state == 1 && b == block && i >= index) ++i;
    });
}

// remaining is the leaf's count after the removal. Cursors past the removed entry step back one. A
// cursor on it keeps its index, which now holds the next pair, unless it was the last entry. It
// then goes to entry 0 of next_leaf, or to BT_END when there is none. Example: count 4, remove 3,
// remaining 3, so a cursor at 3 goes to (next_leaf, 0).
void cursors_removed(BTreeFile* file, int32_t block, int index, int remaining, int32_t next_leaf) {
    for_each_position(file, [&](int16_t& state, int32_t& b, int& i) {
        if (state != 1 || b != block) return;
        if (i > index) {
            --i;
        } else if (i == index && index >= remaining) {
            if (next_leaf != 0) {
                b = next_leaf;
                i = 0;
            } else {
                state = BT_END;
                b = -1;
                i = -1;
            }
        }
    });
}

// Only the exact position (from_block, from_index) is redirected, one entry at a time.
void cursors_moved(BTreeFile* file, int32_t from_block, int from_index, int32_t to_block, int to_index) {
    for_each_position(file, [&](int16_t& state, int32_t& b, int& i) {
        if (state == 1 && b == from_block && i == from_index) {
            b = to_block;
            i = to_index;
        }
    });
}

void cursors_shifted(BTreeFile* file, int32_t block, int from, int delta) {
    for_each_position(file, [&](int16_t& state, int32_t& b, int& i) {
        if (state == 1 && b == block && i >= from) i += delta;
    });
}

}  // namespace btree

using namespace btree;

// Compares keys with ASCII letters folded to lower case, so "ABc" equals "abc"; other bytes
// compare as unsigned values. When one key is a prefix of the other, the shorter one sorts first.
int bt_compare_default(const uint8_t* a, int length_a, const uint8_t* b, int length_b) {
    int n = std::min(length_a, length_b);
    int i = 0;
    // Keys share long runs of equal bytes: skipped a word at a time, since
    // folding only matters where bytes differ.
    for (; i + 8 <= n; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        // A differing word is rescanned byte by byte from its start, where folding may still find
        // its bytes equal.
        if (x != y) break;
    }
    for (; i < n; ++i) {
        int x = a[i], y = b[i];
        if (x == y) continue;
        if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
        if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
        // Example: 'Q' against 'p' folds to 'q' - 'p' = 1, so a sorts after b.
        if (x != y) return x - y;
    }
    return length_a - length_b;
}

int bt_compare_bytes(const uint8_t* a, int length_a, const uint8_t* b, int length_b) {
    int n = std::min(length_a, length_b);
    // memcmp runs only when both keys have bytes.
    if (n > 0) {
        int c = std::memcmp(a, b, n);
        if (c != 0) return c;
    }
    return length_a - length_b;
}

namespace {

void set_position(BTreeCursor* c, int16_t state, int32_t block, int index) {
    c->state = state;
    c->block = block;
    c->index = index;
}

// Reads the leaf entry at (block, index) and puts the cursor there.
int land(BTreeCursor* c, int32_t block, int index, int32_t* value) {
    Tree t = tree_of(c);
    Pin pin;
    // Every check runs before the cursor is moved, so a failed land leaves its position unchanged.
    if (!read_node(t, block, pin)) return -1;
    if (!node_is_leaf(pin.data())) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    if (index < 0 || index >= node_count(pin.data())) {
        bt_status = BT_BAD_CURSOR_INDEX;
        return -1;
    }
    if (value) *value = entry_value(pin.data(), index);
    set_position(c, 1, block, index);
    return 1;
}

// The entry count of a leaf and one of its links; false with a status.
bool leaf_facts(BTreeCursor* c, int32_t block, int* count, int32_t* previous, int32_t* next) {
    Tree t = tree_of(c);
    Pin pin;
    if (!read_node(t, block, pin)) return false;
    if (!node_is_leaf(pin.data())) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    *count = node_count(pin.data());
    *previous = node_previous(pin.data());
    *next = node_next(pin.data());
    return true;
}

// An empty tree leaves the cursor at BT_BEGIN. A last leaf without entries makes land fail with
// BT_BAD_CURSOR_INDEX.
int last_of_tree(BTreeCursor* c, int32_t* value) {
    BTreeFile* f = c->file;
    if (f->root == 0) {
        set_position(c, BT_BEGIN, -1, -1);
        return BT_BEGIN;
    }
    int count = 0;
    int32_t previous = 0, next = 0;
    if (!leaf_facts(c, f->last_leaf, &count, &previous, &next)) return -1;
    return land(c, f->last_leaf, count - 1, value);
}

// Lands on the first entry at or after the probe and moves the cursor there. It reports BT_FOUND
// when that entry matches (the whole pair, or only the key when whole_pair is false) and
// BT_GREATER when it is larger. It reports BT_END when no entry follows the probe.
int search(BTreeCursor* c, const uint8_t* key, int length, int32_t value, bool whole_pair,
           int32_t* value_out) {
    if (!cursor_usable(c)) return -1;
    if (length < 0) return -1;
    Tree t = tree_of(c);
    if (t.file->root == 0) {
        set_position(c, BT_END, -1, -1);
        return BT_END;
    }
    std::vector<int32_t> path;
    if (!descend(t, key, length, value, &path)) return -1;
    int32_t block = path[0];
    int index = 0;
    Pin pin;
    if (!read_node(t, block, pin)) return -1;
    search_node(t, pin.data(), key, length, value, &index);
    // The insertion point can be one past the leaf's last entry; the probe's successor is then
    // entry 0 of the next leaf.
    if (index >= node_count(pin.data())) {
        block = node_next(pin.data());
        index = 0;
        if (block == 0) {
            set_position(c, BT_END, -1, -1);
            return BT_END;
        }
        if (!read_node(t, block, pin)) return -1;
        // The next leaf must have an entry, since its entry 0 is read below.
        if (!node_is_leaf(pin.data()) || node_count(pin.data()) < 1) {
            bt_status = BT_READ_FAILED;
            return -1;
        }
    }
    const uint8_t* node = pin.data();
    const uint8_t* landed = entry_key(node, index);
    int landed_length = entry_key_length(node, index);
    int32_t landed_value = entry_value(node, index);
    int c_result = whole_pair ? compare_pair(t, key, length, value, landed, landed_length, landed_value)
                              : t.compare(key, length, landed, landed_length);
    set_position(c, 1, block, index);
    if (value_out) *value_out = landed_value;
    return c_result == 0 ? BT_FOUND : BT_GREATER;
}

}  // namespace

int bt_search(BTreeCursor* cursor, const uint8_t* key, int length, int32_t* value) {
    // Only keys are compared, so BT_FOUND means the landed key equals key, whatever its value.
    return search(cursor, key, length, 0, false, value);
}

int bt_search_pair(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value, int32_t* value_out) {
    int r = search(cursor, key, length, value, true, value_out);
    // Only a miss (BT_GREATER or BT_END) goes on to find_pair.
    if (r != BT_GREATER && r != BT_END) return r;
    // A pair whose value was set in place stands where its value does not
    // lead (engine/btree_values.cpp).
    Tree t = tree_of(cursor);
    std::vector<int32_t> path;
    int index = 0;
    int found = find_pair(t, key, length, value, &path, &index);
    if (found < 0) return -1;
    if (!found) return r;
    set_position(cursor, 1, path[0], index);
    if (value_out) *value_out = value;
    return BT_FOUND;
}

int bt_next(BTreeCursor* cursor, int32_t* value) {
    if (!cursor_usable(cursor)) return -1;
    BTreeFile* f = cursor->file;
    // BT_END stays put; BT_BEGIN moves to the first leaf's entry 0.
    if (cursor->state == BT_END) return BT_END;
    if (cursor->state == BT_BEGIN) {
        if (f->root == 0) {
            set_position(cursor, BT_END, -1, -1);
            return BT_END;
        }
        return land(cursor, f->first_leaf, 0, value);
    }
    int count = 0;
    int32_t previous = 0, next = 0;
    if (!leaf_facts(cursor, cursor->block, &count, &previous, &next)) return -1;
    // The cursor stays in its leaf while a later entry exists; otherwise it moves to entry 0 of
    // the next leaf, and a zero link ends at BT_END.
    if (cursor->index + 1 < count) return land(cursor, cursor->block, cursor->index + 1, value);
    if (next == 0) {
        set_position(cursor, BT_END, -1, -1);
        return BT_END;
    }
    return land(cursor, next, 0, value);
}

int bt_prev(BTreeCursor* cursor, int32_t* value) {
    if (!cursor_usable(cursor)) return -1;
    if (cursor->state == BT_BEGIN) return BT_BEGIN;
    // Stepping back from BT_END reaches the last pair; from the first leaf's entry 0 it reaches
    // BT_BEGIN.
    if (cursor->state == BT_END) return last_of_tree(cursor, value);
    int count = 0;
    int32_t previous = 0, next = 0;
    if (!leaf_facts(cursor, cursor->block, &count, &previous, &next)) return -1;
    if (cursor->index - 1 >= 0) return land(cursor, cursor->block, cursor->index - 1, value);
    if (previous == 0) {
        set_position(cursor, BT_BEGIN, -1, -1);
        return BT_BEGIN;
    }
    int32_t block = previous;
    if (!leaf_facts(cursor, block, &count, &previous, &next)) return -1;
    return land(cursor, block, count - 1, value);
}

int bt_last(BTreeCursor* cursor, int32_t* value) {
    if (!cursor_usable(cursor)) return -1;
    return last_of_tree(cursor, value);
}

int bt_value(BTreeCursor* cursor, int32_t* value) {
    if (!cursor_usable(cursor)) return -1;
    // BT_BEGIN or BT_END is returned with *value untouched; otherwise the entry is reread, which
    // also checks that the position still holds.
    if (cursor->state != 1) return cursor->state;
    return land(cursor, cursor->block, cursor->index, value);
}

namespace {

// Pins the leaf under a cursor on a pair and checks its index.
bool pair_under(BTreeCursor* c, Pin& pin) {
    Tree t = tree_of(c);
    if (!read_node(t, c->block, pin)) return false;
    if (!node_is_leaf(pin.data())) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    if (c->index < 0 || c->index >= node_count(pin.data())) {
        bt_status = BT_BAD_CURSOR_INDEX;
        return false;
    }
    return true;
}

}  // namespace

int bt_key(BTreeCursor* cursor, uint8_t* buffer, int size) {
    if (!cursor_usable(cursor)) return -1;
    if (cursor->state != 1) return cursor->state;
    Pin pin;
    if (!pair_under(cursor, pin)) return -1;
    int length = entry_key_length(pin.data(), cursor->index);
    // Copies min(size, length) bytes and ends them with a 0 only when there is room. Example: for
    // length 5, size 8 copies 5 and sets buffer[5], size 5 copies 5 with no terminator, and size 3
    // copies 3 bytes and still returns 1.
    int n = std::clamp(size, 0, length);
    if (n > 0) std::memcpy(buffer, entry_key(pin.data(), cursor->index), n);
    if (length < size) buffer[length] = 0;
    return 1;
}

int bt_key_length(BTreeCursor* cursor, int* length) {
    if (!cursor_usable(cursor)) return -1;
    if (cursor->state != 1) return cursor->state;
    Pin pin;
    if (!pair_under(cursor, pin)) return -1;
    *length = entry_key_length(pin.data(), cursor->index);
    return 1;
}

int bt_mark(BTreeCursor* cursor) {
    if (!cursor_usable(cursor)) return -1;
    // BT_BEGIN and BT_END are saved too. For a mark on a pair, the cursors_* updates keep it on
    // that pair as entries move.
    cursor->mark_state = cursor->state;
    cursor->mark_block = cursor->block;
    cursor->mark_index = cursor->index;
    return 1;
}

int bt_goto_mark(BTreeCursor* cursor, int32_t* value) {
    if (!cursor_usable(cursor)) return -1;
    if (cursor->mark_state == -1) {
        bt_status = BT_NO_MARK;
        return -1;
    }
    // A BT_BEGIN or BT_END mark is restored without reading a block.
    if (cursor->mark_state != 1) {
        set_position(cursor, cursor->mark_state, cursor->mark_block, cursor->mark_index);
        return cursor->state;
    }
    // land() moves the cursor only when the read succeeds, so a failure
    // leaves the previous position in place.
    return land(cursor, cursor->mark_block, cursor->mark_index, value);
}

int bt_on_pair(BTreeCursor* cursor) {
    if (!cursor_usable(cursor)) return -1;
    return cursor->state == 1 ? 1 : 0;
}

int bt_mark_on_pair(BTreeCursor* cursor) {
    if (!cursor_usable(cursor)) return -1;
    return cursor->mark_state == 1 ? 1 : 0;
}

int bt_key_limit(BTreeCursor* cursor) {
    if (!cursor_usable(cursor)) return -1;
    // bt_replace refuses a new key longer than this same bound.
    return tree_of(cursor).B - KEY_LIMIT_MARGIN;
}
