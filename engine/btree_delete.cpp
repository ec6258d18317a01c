// Removal: taking a pair out of its leaf, freeing emptied nodes, merging a
// node with its neighbours under the same parent while the result stays below
// three quarters of a block, removing separators of freed children, collapsing
// the root; and replacement of one pair by another.
//
// A removal that leaves its leaf with pairs changes the leaf in its block; a
// replace reuses what its descents found (the new pair's path for the
// insertion while the removal reshapes nothing, the old pair's leaf when it is
// the new pair's) and needs no descent at all for the pair under the calling
// cursor when only that leaf changes. None of it changes what is written.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/btree_internal.h"

namespace btree {
namespace {

int merge_limit(const Tree& t) {
    return (t.B - NODE_HEADER_SIZE) * 3 / 4;
}

// Unlinks a node from its level's chain (and from the header's leaf ends).
bool unlink_node(const Tree& t, const NodeImage& n) {
    BTreeFile* f = t.file;
    if (n.previous != 0) {
        if (!set_link(t, n.previous, NODE_NEXT, n.next)) return false;
    } else if (n.leaf) {
        f->first_leaf = n.next;
        header_changed(f);
    }
    if (n.next != 0) {
        if (!set_link(t, n.next, NODE_PREVIOUS, n.previous)) return false;
    } else if (n.leaf) {
        f->last_leaf = n.previous;
        header_changed(f);
    }
    return true;
}

// Bytes a checked node uses in its block; its keys end at the block end.
int used_bytes(const uint8_t* node, int B) {
    return NODE_HEADER_SIZE + std::max(node_count(node), 0) * entry_size(node) + (B - node_key_start(node));
}

// Whether two neighbouring leaves are too full to merge, read in place: the
// merged leaf would use both leaves' bytes less one header, and less the
// right leaf's first key when the left leaf's last key has the same bytes.
// 1 too full, 0 not, -1 failure (as the merge itself would fail).
int leaves_too_full(const Tree& t, int32_t left, int32_t right) {
    Pin lp, rp;
    if (!read_node(t, left, lp)) return -1;
    if (!node_is_leaf(lp.data())) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    if (!read_node(t, right, rp)) return -1;
    const uint8_t* l = lp.data();
    const uint8_t* r = rp.data();
    if (!node_is_leaf(r) || node_next(l) != right || node_previous(r) != left || node_count(r) == 0) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    int used = used_bytes(l, t.B) + used_bytes(r, t.B) - NODE_HEADER_SIZE;
    int last = node_count(l) - 1, length = entry_key_length(r, 0);
    if (last >= 0 && entry_key_length(l, last) == length &&
        (length == 0 || std::memcmp(entry_key(l, last), entry_key(r, 0), length) == 0))
        used -= length;
    if (!lp.release() || !rp.release()) return -1;
    return used >= merge_limit(t) ? 1 : 0;
}

// Merges the node `right` into its left neighbour `left` when the result
// stays below the merge limit (inner nodes that each have only their leftmost
// child always merge): 1 merged (right freed), 0 refused, -1 failure.
int try_merge(const Tree& t, int level, int32_t left, int32_t right) {
    bool leaf = level == 0;
    if (leaf) {
        int full = leaves_too_full(t, left, right);
        if (full != 0) return full < 0 ? -1 : 0;
    }
    NodeImage l, r;
    if (!load_node(t, left, leaf, l) || !load_node(t, right, leaf, r)) return -1;
    if (l.next != right || r.previous != left || r.count() == 0) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    NodeImage merged = l;
    if (leaf) {
        for (int i = 0; i < r.count(); ++i) {
            bool shared = i == 0 ? merged.count() > 0 && same_key(merged, merged.items.back(), r, r.items[0])
                                 : r.items[i].shared;
            append_item(merged, r, i, shared);
        }
        if (merged.used() >= merge_limit(t)) return 0;
    } else {
        // The right node's leftmost child becomes a separator with the lowest
        // pair under it.
        NodeImage keyed = r;
        std::vector<uint8_t> key;
        int32_t value = 0;
        if (!lowest_pair(t, r.items[0].child, level - 1, &key, &value)) return -1;
        Item& first = keyed.items[0];
        first.key = keyed.add_key(key.data(), static_cast<int>(key.size()));
        first.length = static_cast<int>(key.size());
        first.value = value;
        if (keyed.count() > 1) keyed.items[1].shared = same_key(keyed, keyed.items[1], keyed, first);
        for (int i = 0; i < keyed.count(); ++i) {
            bool shared = i == 0 ? merged.count() > 1 && same_key(merged, merged.items.back(), keyed, first)
                                 : keyed.items[i].shared;
            append_item(merged, keyed, i, shared);
        }
        bool lone_children = l.count() == 1 && r.count() == 1;
        if (!lone_children && merged.used() >= merge_limit(t)) return 0;
        if (merged.used() > t.B) return 0;
    }
    if (leaf)
        for (int i = 0; i < r.count(); ++i) cursors_moved(t.file, right, i, left, l.count() + i);
    merged.next = r.next;
    if (!store_node(t, merged)) return -1;
    if (r.next != 0) {
        if (!set_link(t, r.next, NODE_PREVIOUS, left)) return -1;
    } else if (leaf) {
        t.file->last_leaf = left;
        header_changed(t.file);
    }
    return release_block(t, right) ? 1 : -1;
}

// Tries the merges of a changed node with its neighbours under `parent`:
// into its left neighbour (stopping if that is refused), then the right
// neighbour into whichever node now holds it. Freed nodes go to *freed.
bool merge_neighbours(const Tree& t, int level, int32_t block, int32_t parent_block,
                      std::vector<int32_t>* freed) {
    // The neighbours of `block` among the parent's children (child 0 is the
    // leftmost one), read in place.
    int32_t left = 0, right = 0;
    {
        Pin pin;
        if (!read_node(t, parent_block, pin)) return false;
        const uint8_t* parent = pin.data();
        if (node_is_leaf(parent)) {
            bt_status = BT_READ_FAILED;
            return false;
        }
        int children = node_count(parent) + 1;  // none for count -1
        auto child = [&](int i) { return i == 0 ? node_kind(parent) : entry_child(parent, i - 1); };
        int position = -1;
        for (int i = 0; i < children && position < 0; ++i)
            if (child(i) == block) position = i;
        if (position < 0) {
            bt_status = BT_READ_FAILED;
            return false;
        }
        if (position > 0) left = child(position - 1);
        if (position + 1 < children) right = child(position + 1);
        if (!pin.release()) return false;
    }
    int32_t keeper = block;
    if (left != 0) {
        keeper = left;
        int m = try_merge(t, level, keeper, block);
        if (m < 0) return false;
        if (m == 0) return true;
        freed->push_back(block);
    }
    if (right != 0) {
        int m = try_merge(t, level, keeper, right);
        if (m < 0) return false;
        if (m == 1) freed->push_back(right);
    }
    return true;
}

// Whether the tree holds a pair with a key equal to `key` other than the pair
// `skip`, seen from the place k of the leaf `block` where a pair with that key
// would go. Pairs with equal keys follow each other in pair order around that
// place, so the nearest pair on either side decides, or the one beyond it
// when the nearest is `skip`. 1 yes, 0 no, -1 failure.
int other_equal_key(const Tree& t, int32_t block, int k, const uint8_t* key, int length,
                    const uint8_t* skip_key, int skip_length, int32_t skip_value) {
    for (int direction : {-1, 1}) {
        int32_t b = block;
        int index = direction < 0 ? k - 1 : k;
        bool from_end = false;  // entered a leaf from its right: start at its last entry
        for (int32_t seen = 0, hops = 0; seen < 2;) {
            Pin pin;
            if (!read_node(t, b, pin)) return -1;
            const uint8_t* node = pin.data();
            if (!node_is_leaf(node)) {
                bt_status = BT_READ_FAILED;
                return -1;
            }
            int count = node_count(node);
            if (from_end) index = count - 1;
            from_end = false;
            if (index < 0 || index >= count) {
                b = direction < 0 ? node_previous(node) : node_next(node);
                if (b == 0) break;
                if (++hops > t.file->block_count) {
                    bt_status = BT_READ_FAILED;
                    return -1;
                }
                from_end = direction < 0;
                index = 0;
                continue;
            }
            ++seen;
            const uint8_t* pair_key = entry_key(node, index);
            int pair_length = entry_key_length(node, index);
            if (t.compare(pair_key, pair_length, key, length) != 0) break;
            if (compare_pair(t, pair_key, pair_length, entry_value(node, index), skip_key, skip_length,
                             skip_value) != 0)
                return 1;
            index += direction;
        }
    }
    return 0;
}

// Searches the leaf `block` for a pair: 1 found at *index, 0 not (*index
// the insertion point), -1 failure.
int pair_in_leaf(const Tree& t, int32_t block, const uint8_t* key, int length, int32_t value, int* index) {
    Pin pin;
    if (!read_node(t, block, pin)) return -1;
    if (!node_is_leaf(pin.data())) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    return search_node(t, pin.data(), key, length, value, index) ? 1 : 0;
}

// Replaces the pair at k_old of a leaf by a new pair of the same leaf when
// the new pair fits once the old one is gone: 1 done, 0 it does not fit (the
// leaf is unchanged), -1 failure. The change is made on a copy of the block
// first, so that a node_place refusal leaves the block as it was.
int replace_in_leaf(const Tree& t, int32_t block, int k_old, const uint8_t* key, int length, int32_t value) {
    Pin pin;
    if (!read_node(t, block, pin)) return -1;
    auto copy = std::make_unique_for_overwrite<uint8_t[]>(t.B);
    uint8_t* node = copy.get();
    std::memcpy(node, pin.data(), t.B);
    node_remove(node, k_old);
    int k_new = 0;
    search_node(t, node, key, length, value, &k_new);
    int share = leaf_share(t, node, k_new, key, length);
    if (node_room(node) < LEAF_ENTRY_SIZE + (share >= 0 ? 0 : length) ||
        !node_place(node, k_new, key, length, value, 0, share))
        return 0;
    std::memcpy(pin.data(), node, t.B);
    cursors_removed(t.file, block, k_old, node_count(node) - 1, node_next(node));
    cursors_inserted(t.file, block, k_new);
    return pin.put_checked() ? 1 : -1;
}

// Pins the calling cursor's leaf when the cursor is on the pair (key, value):
// that is then the pair's leaf, and the cursor's index its place. False when
// the cursor is elsewhere or its leaf cannot be read (the caller descends as
// usual, and bt_status is left as it was).
bool pair_under_cursor(const Tree& t, const uint8_t* key, int length, int32_t value, Pin& pin) {
    BTreeCursor* c = t.cursor;
    if (c->state != 1 || t.file->root == 0) return false;
    int16_t status = bt_status;
    if (!read_node(t, c->block, pin)) {
        bt_status = status;
        return false;
    }
    const uint8_t* node = pin.data();
    int k = c->index;
    return node_is_leaf(node) && k >= 0 && k < node_count(node) &&
           compare_pair(t, key, length, value, entry_key(node, k), entry_key_length(node, k),
                        entry_value(node, k)) == 0;
}

// A removal of the pair under the calling cursor needs no descent when it
// leaves the leaf with other pairs and at or above the merge limit: it is
// then only a change of that leaf. 1 done, 0 not so (nothing changed), -1
// failure.
int delete_under_cursor(const Tree& t, const uint8_t* key, int length, int32_t value) {
    Pin pin;
    if (!pair_under_cursor(t, key, length, value, pin)) return 0;
    uint8_t* node = pin.data();
    int32_t block = t.cursor->block;
    int k = t.cursor->index, count = node_count(node);
    if (count < 2) return 0;
    if (t.file->height > 1 && used_bytes(node, t.B) - node_remove_frees(node, k) < merge_limit(t)) return 0;
    node_remove(node, k);
    cursors_removed(t.file, block, k, count - 1, node_next(node));
    return pin.put_checked() ? 1 : -1;
}

// A replace of the pair under the calling cursor by a pair that falls between
// two pairs of the same leaf, and fits it once the old one is gone, needs no
// descent: both pairs belong to that leaf. 1 done, 0 not so (nothing
// changed), -1 failure (status 17 for an equal key the flag refuses).
int replace_under_cursor(const Tree& t, const uint8_t* old_key, int old_length, int32_t old_value,
                         const uint8_t* new_key, int new_length, int32_t new_value, int equal_keys) {
    int32_t block = t.cursor->block;
    int k_old = t.cursor->index, k_new = 0;
    {
        Pin pin;
        if (!pair_under_cursor(t, old_key, old_length, old_value, pin)) return 0;
        const uint8_t* node = pin.data();
        if (search_node(t, node, new_key, new_length, new_value, &k_new)) return 0;
        if (k_new == 0 || k_new == node_count(node)) return 0;
    }
    if (!equal_keys) {
        int equal = other_equal_key(t, block, k_new, new_key, new_length, old_key, old_length, old_value);
        if (equal < 0) return -1;
        if (equal) {
            bt_status = BT_EQUAL_KEY;
            return -1;
        }
    }
    return replace_in_leaf(t, block, k_old, new_key, new_length, new_value);
}

}  // namespace

int delete_pair(const Tree& t, const uint8_t* key, int length, int32_t value) {
    if (t.file->root == 0) {
        bt_status = BT_EMPTY;
        return -1;
    }
    std::vector<int32_t> path;
    int index = 0;
    int found = find_pair(t, key, length, value, &path, &index);
    if (found < 0) return -1;
    if (!found) {
        bt_status = BT_NO_SUCH_PAIR;
        return -1;
    }
    bool reshaped = false;
    return remove_at(t, path, key, length, value, &reshaped, index);
}

int remove_at(const Tree& t, const std::vector<int32_t>& path, const uint8_t* key, int length, int32_t value,
              bool* reshaped, int index) {
    BTreeFile* f = t.file;
    int32_t block = path[0];
    std::vector<int32_t> freed;
    int used = 0;
    {
        Pin pin;
        if (!read_node(t, block, pin)) return -1;
        uint8_t* node = pin.data();
        if (!node_is_leaf(node)) {
            bt_status = BT_READ_FAILED;
            return -1;
        }
        int k = index;
        if (k < 0 ? !search_node(t, node, key, length, value, &k)
                  : k >= node_count(node) ||
                        compare_pair(t, key, length, value, entry_key(node, k), entry_key_length(node, k),
                                     entry_value(node, k)) != 0) {
            bt_status = BT_NO_SUCH_PAIR;
            return -1;
        }
        if (node_count(node) > 1) {
            node_remove(node, k);
            cursors_removed(f, block, k, node_count(node), node_next(node));
            used = used_bytes(node, t.B);
            if (!pin.put_checked()) return -1;
        } else {
            NodeImage leaf;
            decode_node(node, block, t.B, leaf);
            if (!pin.release()) return -1;
            cursors_removed(f, block, k, 0, leaf.next);
            if (!unlink_node(t, leaf) || !release_block(t, block)) return -1;
            freed.push_back(block);
        }
    }
    forget_place(f, key, length, value);
    *reshaped = !freed.empty();
    if (f->height == 1) {
        if (!freed.empty()) {
            f->root = 0;
            f->height = 0;
            header_changed(f);
        }
        return 1;
    }
    if (freed.empty() && used < merge_limit(t) && !merge_neighbours(t, 0, block, path[1], &freed)) return -1;
    *reshaped = !freed.empty();

    for (int level = 1; level < f->height && !freed.empty(); ++level) {
        NodeImage q;
        if (!load_node(t, path[level], false, q)) return -1;
        for (int i = q.count() - 1; i >= 0; --i)
            if (std::find(freed.begin(), freed.end(), q.items[i].child) != freed.end()) q.erase(i);
        std::vector<int32_t> freed_here;
        bool is_root = level == f->height - 1;
        if (q.count() == 0) {
            if (!release_block(t, q.block)) return -1;
            if (is_root) {
                f->root = f->first_leaf = f->last_leaf = 0;
                f->height = 0;
                header_changed(f);
                return 1;
            }
            if (!unlink_node(t, q)) return -1;
            freed_here.push_back(q.block);
        } else {
            if (!store_node(t, q)) return -1;
            if (!is_root && !merge_neighbours(t, level, q.block, path[level + 1], &freed_here)) return -1;
        }
        freed.swap(freed_here);
    }
    // A root left with its leftmost child alone (count 0) gives way to it.
    while (f->height > 1) {
        int32_t root = f->root, child = 0;
        {
            Pin pin;
            if (!read_node(t, root, pin)) return -1;
            if (node_is_leaf(pin.data())) {
                bt_status = BT_READ_FAILED;
                return -1;
            }
            if (node_count(pin.data()) != 0) break;
            child = node_kind(pin.data());
        }
        if (!release_block(t, root)) return -1;
        f->root = child;
        --f->height;
        header_changed(f);
        *reshaped = true;
    }
    return 1;
}

}  // namespace btree

using namespace btree;

int bt_delete(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value) {
    if (!cursor_usable(cursor)) return -1;
    if (length < 0) return -1;
    Tree t = tree_of(cursor);
    int r = delete_under_cursor(t, key, length, value);
    if (r != 0) return r;
    return delete_pair(t, key, length, value);
}

int bt_replace(BTreeCursor* cursor, const uint8_t* old_key, int old_length, int32_t old_value,
               const uint8_t* new_key, int new_length, int32_t new_value, int equal_keys) {
    if (!cursor_usable(cursor)) return -1;
    Tree t = tree_of(cursor);
    if (old_length < 0 || new_length < 0 || new_length > t.B - KEY_LIMIT_MARGIN) return -1;
    if (compare_pair(t, old_key, old_length, old_value, new_key, new_length, new_value) == 0) return 1;
    if (t.file->root == 0) {
        bt_status = BT_NO_SUCH_PAIR;
        return -1;
    }
    int r =
        replace_under_cursor(t, old_key, old_length, old_value, new_key, new_length, new_value, equal_keys);
    if (r != 0) return r;
    std::vector<int32_t> path_new, path_old;
    int k_new = 0, k_old = 0;
    if (!descend(t, new_key, new_length, new_value, &path_new)) return -1;
    int found = pair_in_leaf(t, path_new[0], new_key, new_length, new_value, &k_new);
    if (found < 0) return -1;
    if (found) {
        bt_status = BT_PAIR_EXISTS;
        return -1;
    }
    // A pair lies in the leaf that a descent for it reaches, so the old pair
    // found in the new pair's leaf has the same path.
    found = pair_in_leaf(t, path_new[0], old_key, old_length, old_value, &k_old);
    if (found < 0) return -1;
    if (found) {
        path_old = path_new;
    } else {
        found = find_pair(t, old_key, old_length, old_value, &path_old, &k_old);
        if (found < 0) return -1;
        if (!found) {
            bt_status = BT_NO_SUCH_PAIR;
            return -1;
        }
    }
    if (!equal_keys) {
        int equal =
            other_equal_key(t, path_new[0], k_new, new_key, new_length, old_key, old_length, old_value);
        if (equal < 0) return -1;
        if (equal) {
            bt_status = BT_EQUAL_KEY;
            return -1;
        }
    }
    if (path_new[0] == path_old[0]) {
        int r = replace_in_leaf(t, path_old[0], k_old, new_key, new_length, new_value);
        if (r != 0) return r;
    }
    // The new pair's path stays good while the removal changes no node but
    // the old pair's leaf.
    bool reshaped = false;
    if (remove_at(t, path_old, old_key, old_length, old_value, &reshaped, k_old) != 1) return -1;
    if (reshaped) return insert_pair(t, new_key, new_length, new_value, equal_keys);
    return insert_at(t, std::move(path_new), new_key, new_length, new_value, equal_keys);
}
