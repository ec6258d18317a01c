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
//      entry; failing that, where its place leads (below); failing that, in
//      every leaf that may hold its key, in order (scan_run). A pair not
//      found there is not in the tree.
//  (4) Values within a run stay distinct: the record layer sets a value only
//      to the offset of a record just stored, which no pair holds.
//
// Places: an open file remembers, for pairs out of value order, a value that
// leads a descent to where the pair stands (BTreeFile::places, kept by the
// key's first byte, which names the record layer's index, and the pair's
// value; engine/btree_places.h). For a value set in place it is the value the
// pair was placed by; for a pair that a scan of its run finds out of order
// (outside a longest run of rising values), the value of the in-order pair
// before it, or 0 at the head of the run. The pair then stands in the leaf
// that value leads to or in the next one. A place is only a hint: every pair
// it leads to is checked, and a stale or missing one costs the scan of the
// run. Places live until the file is closed, and a pair removed takes its
// place with it. Once the table is full, a scan stops at the pair it looks
// for.
#include <algorithm>
#include <cstring>
#include <new>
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

uint8_t first_byte(const uint8_t* key, int length) {
    return length > 0 ? key[0] : 0;
}

void remember_place(BTreeFile* f, const uint8_t* key, int length, int32_t value, int32_t place) {
    f->places.remember(first_byte(key, length), value, place);
}

// The path of the leaf after path[0]: up to the first ancestor with a child
// right of the way down, then down its leftmost children. 1, 0 at the right
// edge (or where the parents do not name their children), -1 failure.
int next_leaf_path(const Tree& t, const std::vector<int32_t>& path, std::vector<int32_t>* next) {
    int height = static_cast<int>(path.size());
    for (int level = 1; level < height; ++level) {
        int32_t child = 0;
        {
            Pin pin;
            if (!read_node(t, path[level], pin)) return -1;
            const uint8_t* node = pin.data();
            int count = node_count(node), c = 0;
            if (node_kind(node) != path[level - 1]) {
                while (c < count && entry_child(node, c) != path[level - 1]) ++c;
                if (c == count) return 0;
                ++c;
            }
            if (c == count) continue;
            child = entry_child(node, c);
        }
        *next = path;
        for (int l = level - 1; l >= 0; --l) {
            (*next)[l] = child;
            if (l == 0) break;
            Pin pin;
            if (!read_node(t, child, pin)) return -1;
            if (node_is_leaf(pin.data()) || node_count(pin.data()) < 0) {
                bt_status = BT_READ_FAILED;
                return -1;
            }
            child = node_kind(pin.data());
        }
        return 1;
    }
    return 0;
}

// Looks for the pair in the leaf at path[0]: 1 found at *index, 0 not.
int pair_in_leaf_at(const Tree& t, const std::vector<int32_t>& path, const uint8_t* key, int length,
                    int32_t value, int* index) {
    Pin pin;
    if (!read_node(t, path[0], pin)) return -1;
    if (!node_is_leaf(pin.data())) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    *index = scan_leaf(t, pin.data(), key, length, value);
    return *index >= 0 ? 1 : 0;
}

// The pair where its remembered place leads: that leaf or the next.
int find_at_place(const Tree& t, const uint8_t* key, int length, int32_t value, int32_t place,
                  std::vector<int32_t>* path, int* index) {
    if (!descend(t, key, length, place, path)) return -1;
    int r = pair_in_leaf_at(t, *path, key, length, value, index);
    if (r != 0) return r;
    std::vector<int32_t> next;
    r = next_leaf_path(t, *path, &next);
    if (r != 1) return r;
    r = pair_in_leaf_at(t, next, key, length, value, index);
    if (r == 1) *path = std::move(next);
    return r;
}

// A walk through every leaf that may hold pairs with one key, in order,
// gathering the values of that key's run and where the pair sought stands.
struct RunScan {
    const Tree& t;
    const uint8_t* key;
    int length;
    int32_t value;
    std::vector<int32_t> path;
    std::vector<bool> seen;
    std::vector<int32_t> values;  // the run's values in tree order
    std::vector<int32_t> found_path;
    int found_index = -1;
    bool learning = true;  // whole run, remembering places; else up to the pair

    // 1 done, -1 failure. A node met twice is damage (each node has one
    // parent): so a damaged file cannot make the walk read more than its
    // blocks.
    int below(int32_t block, int level) {
        if (block < 1 || block > t.file->block_count || seen[block]) {
            bt_status = BT_READ_FAILED;
            return -1;
        }
        seen[block] = true;
        std::vector<int32_t> children;
        {
            Pin pin;
            if (!read_node(t, block, pin)) return -1;
            const uint8_t* node = pin.data();
            if (node_is_leaf(node) != (level == 0) || (level > 0 && node_count(node) < 0)) {
                bt_status = BT_READ_FAILED;
                return -1;
            }
            path[level] = block;
            if (level == 0) {
                for (int i = 0; i < node_count(node); ++i) {
                    if (t.compare(entry_key(node, i), entry_key_length(node, i), key, length) != 0) continue;
                    if (entry_value(node, i) == value && found_index < 0) {
                        found_path = path;
                        found_index = i;
                    }
                    values.push_back(entry_value(node, i));
                }
                return 1;
            }
            children_for_key(t, node, key, length, &children);
        }
        for (int32_t child : children) {
            if (!learning && found_index >= 0) break;
            if (below(child, level - 1) != 1) return -1;
        }
        return 1;
    }

    // Remembers a place for every value out of order: those outside a
    // longest rising subsequence of the run.
    void remember_places() const {
        size_t n = values.size();
        std::vector<int> tails;          // tails[l]: the end of the best rising run of length l + 1
        std::vector<int> before(n, -1);  // the element before each in its best run
        for (size_t i = 0; i < n; ++i) {
            auto at = std::lower_bound(tails.begin(), tails.end(), values[i],
                                       [&](int j, int32_t v) { return values[j] < v; });
            if (at != tails.begin()) before[i] = *(at - 1);
            if (at == tails.end())
                tails.push_back(static_cast<int>(i));
            else
                *at = static_cast<int>(i);
        }
        std::vector<bool> in_order(n, false);
        for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = before[i]) in_order[i] = true;
        int32_t place = 0;
        for (size_t i = 0; i < n; ++i) {
            if (in_order[i])
                place = values[i];
            else
                remember_place(t.file, key, length, values[i], place);
        }
    }
};

// The pair sought through the whole run of its key; the run's pairs out of
// order are remembered on the way.
int scan_run(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path,
             int* index) {
    RunScan scan{t, key, length, value, {}, {}, {}, {}, -1, !t.file->places.full()};
    try {
        scan.path.assign(static_cast<size_t>(t.file->height), 0);
        scan.seen.assign(static_cast<size_t>(t.file->block_count) + 1, false);
        if (scan.below(t.file->root, t.file->height - 1) != 1) return -1;
        if (scan.learning) scan.remember_places();
    } catch (const std::bad_alloc&) {
        bt_status = BT_NO_MEMORY;
        return -1;
    }
    if (scan.found_index < 0) return 0;
    *path = std::move(scan.found_path);
    *index = scan.found_index;
    return 1;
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
    int32_t place = 0;
    if (t.file->places.find(first_byte(key, length), value, &place)) {
        r = find_at_place(t, key, length, value, place, path, index);
        if (r != 0) return r;
    }
    return scan_run(t, key, length, value, path, index);
}

void forget_place(BTreeFile* file, const uint8_t* key, int length, int32_t value) {
    if (!file->places.empty()) file->places.forget(first_byte(key, length), value);
}

}  // namespace btree

using namespace btree;

int bt_pair_near(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value) {
    if (!cursor_usable(cursor)) return -1;
    if (length < 0) return -1;
    Tree t = tree_of(cursor);
    std::vector<int32_t> path;
    int index = 0;
    return find_pair_near(t, key, length, value, &path, &index);
}

int bt_put_value(BTreeCursor* cursor, const uint8_t* key, int length, int32_t old_value, int32_t new_value) {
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
    int found = find_pair(t, key, length, old_value, &path, &index);
    if (found < 0) return -1;
    if (!found) {
        bt_status = BT_NO_SUCH_PAIR;
        return -1;
    }
    Pin pin;
    if (!read_node(t, path[0], pin)) return -1;
    put32(const_cast<uint8_t*>(entry_at(pin.data(), index)) + ENTRY_VALUE, new_value);
    if (!pin.put_checked()) return -1;
    int32_t placed_by = old_value;
    t.file->places.find(first_byte(key, length), old_value, &placed_by);
    forget_place(t.file, key, length, old_value);
    remember_place(t.file, key, length, new_value, placed_by);
    return 1;
}

int bt_set_value(BTreeCursor* cursor, const uint8_t* key, int length, int32_t old_value, int32_t new_value) {
    if (!cursor_usable(cursor)) return -1;
    if (length < 0) return -1;
    if (old_value == new_value) return 1;
    if (tree_of(cursor).file->root == 0) {
        bt_status = BT_EMPTY;
        return -1;
    }
    // Values are distinct within a run (rule 4): only where the new pair
    // would stand is it looked for.
    int found = bt_pair_near(cursor, key, length, new_value);
    if (found < 0) return -1;
    if (found) {
        bt_status = BT_PAIR_EXISTS;
        return -1;
    }
    return bt_put_value(cursor, key, length, old_value, new_value);
}
