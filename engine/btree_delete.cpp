// Removal: taking a pair out of its leaf, freeing emptied nodes, merging a
// node with its neighbours under the same parent while the result stays below
// three quarters of a block, removing separators of freed children, collapsing
// the root; and replacement of one pair by another.
#include <algorithm>
#include <climits>
#include <cstring>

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
    NodeImage parent;
    if (!load_node(t, parent_block, false, parent)) return false;
    int position = -1;
    for (int i = 0; i < parent.count() && position < 0; ++i)
        if (parent.items[i].child == block) position = i;
    if (position < 0) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    int32_t keeper = block;
    if (position > 0) {
        keeper = parent.items[position - 1].child;
        int m = try_merge(t, level, keeper, block);
        if (m < 0) return false;
        if (m == 0) return true;
        freed->push_back(block);
    }
    if (position + 1 < parent.count()) {
        int32_t right = parent.items[position + 1].child;
        int m = try_merge(t, level, keeper, right);
        if (m < 0) return false;
        if (m == 1) freed->push_back(right);
    }
    return true;
}

// Whether the tree holds a pair with a key equal to `key` other than the pair
// `skip`: 1 yes, 0 no, -1 failure.
int other_equal_key(const Tree& t, const uint8_t* key, int length, const uint8_t* skip_key, int skip_length,
                    int32_t skip_value) {
    std::vector<int32_t> path;
    if (!descend(t, key, length, INT32_MIN, &path)) return -1;
    int32_t block = path[0];
    Pin pin;
    if (!read_node(t, block, pin)) return -1;
    int index = 0;
    search_node(t, pin.data(), key, length, INT32_MIN, &index);
    for (int seen = 0; seen < 3;) {
        const uint8_t* node = pin.data();
        if (index >= node_count(node)) {
            block = node_next(node);
            if (block == 0) return 0;
            if (!read_node(t, block, pin)) return -1;
            if (!node_is_leaf(pin.data())) {
                bt_status = BT_READ_FAILED;
                return -1;
            }
            index = 0;
            continue;
        }
        ++seen;
        const uint8_t* k = entry_key(node, index);
        int l = entry_key_length(node, index);
        if (t.compare(k, l, key, length) != 0) return 0;
        if (compare_pair(t, k, l, entry_value(node, index), skip_key, skip_length, skip_value) != 0) return 1;
        ++index;
    }
    return 0;
}

}  // namespace

int delete_pair(const Tree& t, const uint8_t* key, int length, int32_t value) {
    BTreeFile* f = t.file;
    if (f->root == 0) {
        bt_status = BT_EMPTY;
        return -1;
    }
    std::vector<int32_t> path;
    if (!descend(t, key, length, value, &path)) return -1;
    NodeImage leaf;
    if (!load_node(t, path[0], true, leaf)) return -1;
    int k = 0;
    if (!search_image(t, leaf, key, length, value, &k)) {
        bt_status = BT_NO_SUCH_PAIR;
        return -1;
    }
    std::vector<int32_t> freed;
    if (leaf.count() > 1) {
        leaf.erase(k);
        cursors_removed(f, leaf.block, k, leaf.count(), leaf.next);
        if (!store_node(t, leaf)) return -1;
    } else {
        cursors_removed(f, leaf.block, k, 0, leaf.next);
        if (!unlink_node(t, leaf) || !release_block(t, leaf.block)) return -1;
        freed.push_back(leaf.block);
    }
    if (f->height == 1) {
        if (!freed.empty()) {
            f->root = 0;
            f->height = 0;
            header_changed(f);
        }
        return 1;
    }
    if (freed.empty() && leaf.used() < merge_limit(t) && !merge_neighbours(t, 0, leaf.block, path[1], &freed))
        return -1;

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
    while (f->height > 1) {
        NodeImage root;
        if (!load_node(t, f->root, false, root)) return -1;
        if (root.count() != 1) break;
        if (!release_block(t, root.block)) return -1;
        f->root = root.items[0].child;
        --f->height;
        header_changed(f);
    }
    return 1;
}

}  // namespace btree

using namespace btree;

int bt_delete(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value) {
    if (!cursor_usable(cursor)) return -1;
    if (length < 0) return -1;
    return delete_pair(tree_of(cursor), key, length, value);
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
    std::vector<int32_t> path_new, path_old;
    NodeImage leaf_new, leaf_old;
    int k_new = 0, k_old = 0;
    if (!descend(t, new_key, new_length, new_value, &path_new) || !load_node(t, path_new[0], true, leaf_new))
        return -1;
    if (search_image(t, leaf_new, new_key, new_length, new_value, &k_new)) {
        bt_status = BT_PAIR_EXISTS;
        return -1;
    }
    if (!descend(t, old_key, old_length, old_value, &path_old) || !load_node(t, path_old[0], true, leaf_old))
        return -1;
    if (!search_image(t, leaf_old, old_key, old_length, old_value, &k_old)) {
        bt_status = BT_NO_SUCH_PAIR;
        return -1;
    }
    // The new pair's leaf as it will be once the old pair is gone.
    bool same_leaf = leaf_new.block == leaf_old.block;
    NodeImage after = leaf_new;
    if (same_leaf) {
        after.erase(k_old);
        search_image(t, after, new_key, new_length, new_value, &k_new);
    }
    if (!equal_keys) {
        int equal = other_equal_key(t, new_key, new_length, old_key, old_length, old_value);
        if (equal < 0) return -1;
        if (equal) {
            bt_status = BT_EQUAL_KEY;
            return -1;
        }
    }
    if (same_leaf) {
        int share = leaf_share(t, after, k_new, new_key, new_length);
        if (t.B - after.used() >= LEAF_ENTRY_SIZE + (share >= 0 ? 0 : new_length)) {
            place_item(after, k_new, new_key, new_length, new_value, 0, share);
            cursors_removed(t.file, after.block, k_old, after.count() - 1, after.next);
            cursors_inserted(t.file, after.block, k_new);
            return store_node(t, after) ? 1 : -1;
        }
    }
    if (delete_pair(t, old_key, old_length, old_value) != 1) return -1;
    return insert_pair(t, new_key, new_length, new_value, equal_keys);
}
