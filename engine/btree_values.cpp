// Values replaced where they stand, and finding a pair wherever its run of
// equal keys holds it.
//
// bt_set_value gives a pair a new value without moving it: the pair keeps
// its place among the pairs with its key (the record layer uses it for a
// record that moves in the data file while its key stays, so that the
// record keeps its place in every index whose key did not change). Pairs
// inserted, replaced or removed are still placed by key and value, so a run
// of equal keys stays in value order except where values were set in place.
//
// Rules (engine/btree_format.h states the format):
//  (1) Keys stay in order everywhere: a value set in place never changes a
//      key, and a pair placed by key and value into a run that is out of
//      value order still lands among the pairs of its key (the node search
//      stops between a lower and a higher pair, whose keys bracket its key).
//  (2) Separators are not changed: one whose pair's value was set in place
//      keeps the old value. Separators bound their children by key alone.
//  (3) A pair is found first where its key and value lead (the descent and
//      the node search); failing that, in the leaf they led to, entry by
//      entry; failing that, in every leaf that may hold its key, in order
//      (find_pair). A pair not found there is not in the tree.
//  (4) Values within a run stay distinct: the record layer sets a value only
//      to the offset of a record just stored, which no pair holds.
#include <cstring>
#include <utility>

#include "engine/btree_internal.h"

namespace btree {
namespace {

// The leaf `block` searched entry by entry for the pair: its index, or -1.
int scan_leaf(const Tree& t, const uint8_t* node, const uint8_t* key, int length, int32_t value) {
    for (int i = 0; i < node_count(node); ++i)
        if (entry_value(node, i) == value &&
            t.compare(entry_key(node, i), entry_key_length(node, i), key, length) == 0)
            return i;
    return -1;
}

// The children of an inner node that may hold pairs with `key`: those whose
// separators on either side do not exclude it by key. Child 0 is the
// leftmost one.
void children_for_key(const Tree& t, const uint8_t* node, const uint8_t* key, int length,
                      std::vector<int32_t>* children) {
    int count = node_count(node);
    for (int c = 0; c <= count; ++c) {
        if (c > 0 && t.compare(entry_key(node, c - 1), entry_key_length(node, c - 1), key, length) > 0) break;
        if (c < count && t.compare(entry_key(node, c), entry_key_length(node, c), key, length) < 0) continue;
        children->push_back(c == 0 ? node_kind(node) : entry_child(node, c - 1));
    }
}

// Every leaf below `block` (at `level`) that may hold pairs with `key`,
// searched in order. 1 found (path and index set), 0 not, -1 failure. A
// node met twice is damage (each node has one parent): so a damaged file
// cannot make the walk read more than its blocks.
int find_below(const Tree& t, int32_t block, int level, const uint8_t* key, int length, int32_t value,
               std::vector<int32_t>* path, int* index, std::vector<bool>* seen) {
    if (block < 1 || block > t.file->block_count || (*seen)[block]) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    (*seen)[block] = true;
    std::vector<int32_t> children;
    {
        Pin pin;
        if (!read_node(t, block, pin)) return -1;
        const uint8_t* node = pin.data();
        if (node_is_leaf(node) != (level == 0) || (level > 0 && node_count(node) < 0)) {
            bt_status = BT_READ_FAILED;
            return -1;
        }
        (*path)[level] = block;
        if (level == 0) {
            *index = scan_leaf(t, node, key, length, value);
            return *index >= 0 ? 1 : 0;
        }
        children_for_key(t, node, key, length, &children);
    }
    for (int32_t child : children) {
        int r = find_below(t, child, level - 1, key, length, value, path, index, seen);
        if (r != 0) return r;
    }
    return 0;
}

}  // namespace

int find_pair_near(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path,
                   int* index) {
    if (t.file->root == 0) return 0;
    if (!descend(t, key, length, value, path)) return -1;
    Pin pin;
    if (!read_node(t, (*path)[0], pin)) return -1;
    const uint8_t* node = pin.data();
    if (!node_is_leaf(node)) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    if (search_node(t, node, key, length, value, index)) return 1;
    *index = scan_leaf(t, node, key, length, value);
    return *index >= 0 ? 1 : 0;
}

int find_pair(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path,
              int* index) {
    int r = find_pair_near(t, key, length, value, path, index);
    if (r != 0 || t.file->root == 0) return r;
    std::vector<bool> seen(static_cast<size_t>(t.file->block_count) + 1, false);
    return find_below(t, t.file->root, t.file->height - 1, key, length, value, path, index, &seen);
}

}  // namespace btree

using namespace btree;

int bt_set_value(BTreeCursor* cursor, const uint8_t* key, int length, int32_t old_value, int32_t new_value) {
    if (!cursor_usable(cursor)) return -1;
    if (length < 0) return -1;
    if (old_value == new_value) return 1;
    Tree t = tree_of(cursor);
    if (t.file->root == 0) {
        bt_status = BT_EMPTY;
        return -1;
    }
    std::vector<int32_t> path;
    int index = 0;
    // Values are distinct within a run (rule 4): only where the new pair
    // would stand is it looked for.
    int found = find_pair_near(t, key, length, new_value, &path, &index);
    if (found < 0) return -1;
    if (found) {
        bt_status = BT_PAIR_EXISTS;
        return -1;
    }
    found = find_pair(t, key, length, old_value, &path, &index);
    if (found < 0) return -1;
    if (!found) {
        bt_status = BT_NO_SUCH_PAIR;
        return -1;
    }
    Pin pin;
    if (!read_node(t, path[0], pin)) return -1;
    put32(const_cast<uint8_t*>(entry_at(pin.data(), index)) + ENTRY_VALUE, new_value);
    return pin.put_checked() ? 1 : -1;
}
