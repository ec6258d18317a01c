// Insertion: placing a pair in its leaf, shifting entries into the siblings
// under the same parent, splitting at the point that balances the bytes of the
// two halves, the parent fix-up and root growth.
//
// Separators are placed by position, not by comparison: the separator of a
// node goes right after the separator of the node before it in the level's
// chain. A node's pairs are compared only by the cursor that inserts them, so
// two cursors with different comparisons on one file (the record layer's
// catalogue and free-space cursors) never order each other's keys.
//
// Key sharing: a new pair shares the key copy of a neighbour whose key is
// equal under the cursor's comparison; entries moved between nodes share a
// copy across the boundary only when their key bytes are identical.
//
// Two paths, one result: the common cases (a pair that fits its leaf, a
// leaf's shift into a sibling whose new separator the parent takes at once)
// are made in the blocks with the node edits of btree_node.cpp; everything
// else goes through node images and the parent fix-up. Both leave the same
// bytes, so the file does not depend on which one ran.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/btree_internal.h"

namespace btree {
namespace {

enum Result { FAILED = -1, INSERTED, SPLIT, INSERTED_AFTER_SHIFT };

// A pair to place: a leaf entry, or a separator with the child it leads to.
struct NewPair {
    const uint8_t* key;
    int length;
    int32_t value;
    int32_t child;
};

struct Slot {
    int32_t block = 0;
    int position = -1;
};

struct Op {
    const Tree& t;
    std::vector<int32_t> hints;  // hints[level]: a node of that level near the operation
    int equal_keys;
    const LeafMemo* memo = nullptr;  // leaves known without reading them
};

int free_bytes(const Tree& t, const NodeImage& n) {
    return t.B - n.used();
}

// The neighbour whose key copy a new leaf pair at k shares: k - 1, k or -1.
int leaf_share(const Tree& t, const NodeImage& n, int k, const NewPair& p) {
    return btree::leaf_share(t, n, k, p.key, p.length);
}

// The same for a separator at child position k >= 1: identical bytes only.
int inner_share(const NodeImage& n, int k, const NewPair& p) {
    if (k - 1 >= 1 && same_key(n, n.items[k - 1], p.key, p.length)) return k - 1;
    if (k < n.count() && k >= 1 && same_key(n, n.items[k], p.key, p.length)) return k;
    return -1;
}

void place(NodeImage& n, int k, const NewPair& p, int share) {
    place_item(n, k, p.key, p.length, p.value, p.child, share);
}

// Gives an inner node's leftmost child the key of the lowest pair under it,
// before another child takes its place.
bool key_leftmost(const Tree& t, int level, NodeImage& n) {
    std::vector<uint8_t> key;
    int32_t value = 0;
    if (!lowest_pair(t, n.items[0].child, level - 1, &key, &value)) return false;
    Item& first = n.items[0];
    first.key = n.add_key(key.data(), static_cast<int>(key.size()));
    first.length = static_cast<int>(key.size());
    first.value = value;
    first.shared = false;
    if (n.count() > 1) n.items[1].shared = same_key(n, n.items[1], n, first);
    return true;
}

// Bytes an inner node would need to give its leftmost child a separator
// (when another child is put in front of it); -1 on a read failure.
int leftmost_cost(const Tree& t, int level, const NodeImage& n, std::vector<uint8_t>* key) {
    int32_t value = 0;
    key->clear();
    if (!lowest_pair(t, n.items[0].child, level - 1, key, &value)) return -1;
    bool shared = n.count() > 1 && same_key(n, n.items[1], key->data(), static_cast<int>(key->size()));
    return INNER_ENTRY_SIZE + (shared ? 0 : static_cast<int>(key->size()));
}

// Places a pair at k when it fits: 1 placed, 0 no room, -1 failure. In an
// inner node k is the child position; k = 0 makes the child the leftmost.
int try_place(Op& op, int level, NodeImage& n, int k, const NewPair& p) {
    const Tree& t = op.t;
    if (n.leaf) {
        int share = leaf_share(t, n, k, p);
        if (free_bytes(t, n) < LEAF_ENTRY_SIZE + (share >= 0 ? 0 : p.length)) return 0;
        place(n, k, p, share);
        cursors_inserted(t.file, n.block, k);
        return 1;
    }
    if (k == 0) {
        if (n.count() > 0) {
            std::vector<uint8_t> key;
            int cost = leftmost_cost(t, level, n, &key);
            if (cost < 0) return -1;
            if (free_bytes(t, n) < cost) return 0;
            if (!key_leftmost(t, level, n)) return -1;
        }
        Item item;
        item.child = p.child;
        n.insert(0, item);
        return 1;
    }
    int share = inner_share(n, k, p);
    if (free_bytes(t, n) < INNER_ENTRY_SIZE + (share >= 0 ? 0 : p.length)) return 0;
    place(n, k, p, share);
    return 1;
}

// Moves the last item of n to the front of its right sibling r: 1 moved, 0 no room, -1 failure.
int move_last_right(Op& op, int level, NodeImage& n, NodeImage& r) {
    const Tree& t = op.t;
    int last = n.count() - 1;
    if (n.leaf) {
        const Item& x = n.items[last];
        bool shared = r.count() > 0 && same_key(n, x, r, r.items[0]);
        if (free_bytes(t, r) < LEAF_ENTRY_SIZE + (shared ? 0 : x.length)) return 0;
        Item moved = x;
        moved.key = r.add_key(n.key_of(x), x.length);
        moved.shared = false;
        if (r.count() > 0) r.items[0].shared = shared;
        r.insert(0, moved);
        cursors_shifted(t.file, r.block, 0, 1);
        cursors_moved(t.file, n.block, last, r.block, 0);
        n.erase(last);
        return 1;
    }
    std::vector<uint8_t> key;
    int cost = leftmost_cost(t, level, r, &key);
    if (cost < 0) return -1;
    if (free_bytes(t, r) < cost) return 0;
    if (!key_leftmost(t, level, r)) return -1;
    Item moved;
    moved.child = n.items[last].child;
    r.insert(0, moved);
    n.erase(last);
    return 1;
}

// Moves the first item of n to the end of its left sibling l.
int move_first_left(Op& op, int level, NodeImage& n, NodeImage& l) {
    const Tree& t = op.t;
    if (n.leaf) {
        const Item& x = n.items[0];
        bool shared = l.count() > 0 && same_key(l, l.items.back(), n, x);
        if (free_bytes(t, l) < LEAF_ENTRY_SIZE + (shared ? 0 : x.length)) return 0;
        append_item(l, n, 0, shared);
        cursors_moved(t.file, n.block, 0, l.block, l.count() - 1);
        cursors_shifted(t.file, n.block, 1, -1);
        n.erase(0);
        return 1;
    }
    std::vector<uint8_t> key;
    int32_t value = 0;
    if (!lowest_pair(t, n.items[0].child, level - 1, &key, &value)) return -1;
    int length = static_cast<int>(key.size());
    bool shared = l.count() > 1 && same_key(l, l.items.back(), key.data(), length);
    if (free_bytes(t, l) < INNER_ENTRY_SIZE + (shared ? 0 : length)) return 0;
    NodeImage single;
    single.leaf = false;
    Item item;
    item.child = n.items[0].child;
    item.value = value;
    item.length = length;
    item.key = single.add_key(key.data(), length);
    single.items.push_back(item);
    append_item(l, single, 0, shared);
    n.erase(0);
    return 1;
}

// Looks for `child` among the children of the inner node `block` (position 0
// is the leftmost child), reading the block in place. 1 found, 0 not, -1.
int scan_for_child(const Tree& t, int32_t block, int32_t child, Slot* slot, int32_t* previous,
                   int32_t* next) {
    Pin pin;
    if (!read_node(t, block, pin)) return -1;
    const uint8_t* node = pin.data();
    if (node_is_leaf(node)) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    *previous = node_previous(node);
    *next = node_next(node);
    int count = node_count(node);  // -1: no child at all
    int position = -1;
    if (count >= 0 && node_kind(node) == child) position = 0;
    for (int i = 0; position < 0 && i < count; ++i)
        if (entry_child(node, i) == child) position = i + 1;
    if (!pin.release()) return -1;
    if (position < 0) return 0;
    slot->block = block;
    slot->position = position;
    return 1;
}

// Looks for the parent slot of `child` near the hint: the hinted node of
// `level` and three nodes on either side. 1 found, 0 none, -1 failure.
int find_near(const Tree& t, int32_t child, int32_t hint, Slot* slot) {
    int32_t previous = 0, next = 0;
    if (hint < 1 || hint > t.file->block_count) return 0;
    int found = scan_for_child(t, hint, child, slot, &previous, &next);
    if (found != 0) return found;
    int32_t left = previous, right = next, ignored = 0;
    for (int step = 0; step < 3 && right != 0; ++step) {
        found = scan_for_child(t, right, child, slot, &ignored, &right);
        if (found != 0) return found;
    }
    for (int step = 0; step < 3 && left != 0; ++step) {
        found = scan_for_child(t, left, child, slot, &left, &ignored);
        if (found != 0) return found;
    }
    return 0;
}

// Finds the parent slot of `child` among the nodes of `level`: first near the
// hint, then along the whole level. 1 found, 0 none, -1 failure.
int find_slot(Op& op, int level, int32_t child, int32_t hint, Slot* slot) {
    const Tree& t = op.t;
    int found = find_near(t, child, hint, slot);
    if (found != 0) return found;
    int32_t block = t.file->root;
    for (int l = t.file->height - 1; l > level; --l) {
        NodeImage q;
        if (!load_node(t, block, false, q)) return -1;
        if (q.count() == 0) break;
        block = q.items[0].child;
    }
    int32_t previous = 0;
    for (int32_t steps = 0; block != 0; ++steps) {
        if (steps > t.file->block_count) {
            bt_status = BT_READ_FAILED;
            return -1;
        }
        found = scan_for_child(t, block, child, slot, &previous, &block);
        if (found != 0) return found;
    }
    return 0;
}

// The slot after `slot` on its level (the next position, or the leftmost
// child of the next node) and the child it holds: 1, 0 when the level ends
// there, -1 on failure.
int following_slot(const Tree& t, const Slot& slot, Slot* next, int32_t* child) {
    Pin pin;
    if (!read_node(t, slot.block, pin)) return -1;
    const uint8_t* node = pin.data();
    if (node_is_leaf(node)) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    int count = node_count(node);  // separators; position p > 0 is separator p - 1
    int32_t right = node_next(node);
    if (slot.position + 1 <= count) {
        *next = {slot.block, slot.position + 1};
        *child = entry_child(node, slot.position);
        return pin.release() ? 1 : -1;
    }
    if (!pin.release()) return -1;
    if (right == 0) return 0;
    if (!read_node(t, right, pin)) return -1;
    node = pin.data();
    if (node_is_leaf(node)) {
        bt_status = BT_READ_FAILED;
        return -1;
    }
    bool has_child = node_count(node) >= 0;
    *next = {right, 0};
    *child = node_kind(node);
    if (!pin.release()) return -1;
    return has_child ? 1 : 0;
}

bool sibling_of(const Tree& t, int32_t block, bool next, int32_t* sibling) {
    Pin pin;
    if (!read_node(t, block, pin)) return false;
    *sibling = next ? node_next(pin.data()) : node_previous(pin.data());
    return pin.release();
}

const LeafMemo::Leaf* known_leaf(const Op& op, int level, int32_t block) {
    if (level != 0 || !op.memo) return nullptr;
    auto at = op.memo->leaves.find(block);
    return at == op.memo->leaves.end() ? nullptr : &at->second;
}

// The next node of a level's chain, from the memo where it knows the node.
bool next_of(const Op& op, int level, int32_t block, int32_t* next) {
    if (const LeafMemo::Leaf* leaf = known_leaf(op, level, block)) {
        *next = leaf->next;
        return true;
    }
    return sibling_of(op.t, block, true, next);
}

// lowest_pair, from the memo where it knows the leaf.
bool lowest_of(const Op& op, int32_t block, int level, std::vector<uint8_t>* key, int32_t* value) {
    if (const LeafMemo::Leaf* leaf = known_leaf(op, level, block)) {
        key->insert(key->end(), leaf->key.begin(), leaf->key.end());
        *value = leaf->value;
        return true;
    }
    return lowest_pair(op.t, block, level, key, value);
}

// Stores the halves of a split node: `groups` are the new images in chain
// order, the first being the node itself (its block and left link kept).
bool link_and_store(Op& op, std::vector<NodeImage>& groups, int32_t old_next) {
    const Tree& t = op.t;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (i > 0) groups[i].previous = groups[i - 1].block;
        groups[i].next = i + 1 < groups.size() ? groups[i + 1].block : old_next;
    }
    for (NodeImage& g : groups)
        if (!store_node(t, g)) return false;
    int32_t last = groups.back().block;
    if (old_next != 0) return set_link(t, old_next, NODE_PREVIOUS, last);
    if (groups[0].leaf) {
        t.file->last_leaf = last;
        header_changed(t.file);
    }
    return true;
}

bool allocate_groups(Op& op, std::vector<NodeImage>& groups) {
    for (size_t i = 1; i < groups.size(); ++i)
        if (!allocate_block(op.t, &groups[i].block)) return false;
    return true;
}

bool room_for_leaf_pair(const Tree& t, const NodeImage& n, int k, const NewPair& p) {
    int share = leaf_share(t, n, k, p);
    return free_bytes(t, n) >= LEAF_ENTRY_SIZE + (share >= 0 ? 0 : p.length);
}

// Splits a full leaf and places the pair. The split point follows the byte
// balance: starting at the pair's place, entries cross to the half without
// the pair while that brings the two halves' bytes closer.
bool split_leaf(Op& op, NodeImage& n, int k, const NewPair& p) {
    const Tree& t = op.t;
    int count = n.count();
    int cap = t.B - NODE_HEADER_SIZE;
    std::vector<int> prefix(count + 1, 0);  // bytes of entries [0, i)
    for (int i = 0; i < count; ++i)
        prefix[i + 1] = prefix[i] + LEAF_ENTRY_SIZE + (n.shares(i) ? 0 : n.items[i].length);
    auto L = [&](int a) { return prefix[a]; };
    auto R = [&](int a) {
        if (a >= count) return 0;
        return prefix[count] - prefix[a] + (n.shares(a) ? n.items[a].length : 0);
    };
    int share = leaf_share(t, n, k, p);
    int pcost = LEAF_ENTRY_SIZE + (share >= 0 && share == k - 1 ? 0 : p.length);
    int left = L(k), right = R(k), s = k;
    bool p_left = right >= left && left + pcost < cap;
    if (p_left) {
        while (left < right && s < count) {
            int left2 = L(s + 1);
            if (left2 + pcost >= cap || std::abs(right - left2) >= std::abs(right - left)) break;
            ++s;
            left = left2;
            right = R(s);
        }
    } else {
        right += pcost;
        while (right < left && s > 1) {
            int right2 = R(s - 1) + pcost;
            if (right2 >= cap || std::abs(left - right2) >= std::abs(left - right)) break;
            --s;
            right = right2;
            left = L(s);
        }
    }
    // The halves, and which of them takes the pair at which place. Should
    // the pair fit neither half (a long key between two full halves), it
    // goes alone into a node of its own between them.
    std::vector<std::pair<int, int>> ranges = {{0, s}, {s, count}};
    int target = p_left ? 0 : 1, at = p_left ? k : k - s;
    {
        NodeImage half = image_range(n, ranges[target].first, ranges[target].second, 0);
        if (!room_for_leaf_pair(t, half, at, p)) {
            if (k == 0)
                ranges = {{0, 0}, {0, count}}, target = 0;
            else if (k == count)
                ranges = {{0, count}, {count, count}}, target = 1;
            else
                ranges = {{0, k}, {k, k}, {k, count}}, target = 1;
            at = 0;
        }
    }
    std::vector<NodeImage> groups;
    for (auto [from, to] : ranges) groups.push_back(image_range(n, from, to, 0));
    groups[0].block = n.block;
    groups[0].previous = n.previous;
    if (!allocate_groups(op, groups)) return false;
    for (size_t g = 1; g < groups.size(); ++g)
        for (int i = ranges[g].first; i < ranges[g].second; ++i)
            cursors_moved(t.file, n.block, i, groups[g].block, i - ranges[g].first);
    if (try_place(op, 0, groups[target], at, p) != 1) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    return link_and_store(op, groups, n.next);
}

// Splits a full inner node with the new child at position k: the children,
// the new one among them, are divided where the bytes of the two nodes are
// closest; the first child of the right node becomes its leftmost child and
// its separator is dropped.
bool split_inner(Op& op, int level, NodeImage& n, int k, const NewPair& p) {
    const Tree& t = op.t;
    NodeImage v = n;
    if (k == 0) {
        if (!key_leftmost(t, level, v)) return false;
        Item item;
        item.child = p.child;
        v.insert(0, item);
    } else {
        place(v, k, p, inner_share(v, k, p));
    }
    int count = v.count();
    std::vector<int> keys(count + 1, 0);  // key bytes of items [1, i)
    for (int i = 1; i < count; ++i) keys[i + 1] = keys[i] + (v.shares(i) ? 0 : v.items[i].length);
    int best = -1, best_gap = 0;
    for (int split = 1; split < count; ++split) {
        int left = NODE_HEADER_SIZE + (split - 1) * INNER_ENTRY_SIZE + keys[split];
        int right = NODE_HEADER_SIZE + (count - split - 1) * INNER_ENTRY_SIZE;
        if (split + 1 < count)
            right += keys[count] - keys[split + 1] + (v.shares(split + 1) ? v.items[split + 1].length : 0);
        if (left > t.B || right > t.B) continue;
        int gap = std::abs(left - right);
        if (best < 0 || gap < best_gap) best = split, best_gap = gap;
    }
    if (best < 0) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    std::vector<NodeImage> groups = {image_range(v, 0, best, n.block), image_range(v, best, count, 0)};
    groups[0].previous = n.previous;
    if (!allocate_groups(op, groups)) return false;
    return link_and_store(op, groups, n.next);
}

Result insert_into(Op& op, int level, int32_t block, const NewPair& p, int position);

bool grow_root(Op& op) {
    const Tree& t = op.t;
    NodeImage root;
    root.leaf = false;
    Item item;
    item.child = t.file->root;
    root.items.push_back(item);
    if (!allocate_block(t, &root.block) || !store_node(t, root)) return false;
    t.file->root = root.block;
    ++t.file->height;
    header_changed(t.file);
    if (op.hints.size() < static_cast<size_t>(t.file->height) + 1) op.hints.resize(t.file->height + 1, 0);
    op.hints[t.file->height - 1] = root.block;
    return true;
}

bool fixup(Op& op, int level, int32_t changed);

// Carries the result of an insertion into a node of `level` upward.
bool propagate(Op& op, int level, int32_t block, Result result) {
    if (result == INSERTED) return true;
    if (level == op.t.file->height - 1 && !grow_root(op)) return false;
    return fixup(op, level, block);
}

// Parent fix-up: walks the chain of `level` from the changed node and gives
// every node on the way that has no separator in the level above one, until
// the first node after the changed one that still has its separator.
bool fixup(Op& op, int level, int32_t changed) {
    const Tree& t = op.t;
    int32_t hint = op.hints[level + 1];
    Slot slot;
    int found = find_near(t, changed, hint, &slot);
    if (found < 0) return false;
    int32_t x = 0;
    if (!found) {
        // A shift to the left takes the changed node's own separator away.
        // The children of a level follow its chain, so a separator of the
        // changed node would directly follow that of its left neighbour w.
        int32_t w = 0;
        if (!sibling_of(t, changed, false, &w)) return false;
        Slot left;
        int near = w != 0 ? find_near(t, w, hint, &left) : 0;
        if (near < 0) return false;
        if (near == 1) {
            Slot after;
            int32_t child = 0;
            int f = following_slot(t, left, &after, &child);
            if (f < 0) return false;
            if (f == 1 && child == changed) {
                found = 1;
                slot = after;
            } else {
                slot = left;
                x = changed;
            }
        } else {
            found = find_slot(op, level + 1, changed, hint, &slot);
            if (found < 0) return false;
            if (!found) {
                if (w == 0 || find_slot(op, level + 1, w, hint, &slot) != 1) {
                    bt_status = BT_READ_FAILED;
                    return false;
                }
                x = changed;
            }
        }
    }
    if (found && !next_of(op, level, changed, &x)) return false;
    for (int32_t steps = 0; x != 0; ++steps) {
        if (steps > t.file->block_count) {
            bt_status = BT_READ_FAILED;
            return false;
        }
        Slot next_slot;
        int32_t child = 0;
        int f = following_slot(t, slot, &next_slot, &child);
        if (f < 0) return false;
        if (f == 1 && child == x) {
            if (x != changed) break;
            slot = next_slot;
        } else {
            std::vector<uint8_t> key;
            int32_t value = 0;
            if (!lowest_of(op, x, level, &key, &value)) return false;
            NewPair p{key.data(), static_cast<int>(key.size()), value, x};
            Result r = insert_into(op, level + 1, slot.block, p, slot.position + 1);
            if (r == FAILED || !propagate(op, level + 1, slot.block, r)) return false;
            op.hints[level + 1] = slot.block;
            if (find_slot(op, level + 1, x, slot.block, &slot) != 1) {
                bt_status = BT_READ_FAILED;
                return false;
            }
        }
        if (!next_of(op, level, x, &x)) return false;
    }
    return true;
}

// Places a leaf pair at k of a block copy when it fits: 1 placed, 0 no room,
// -1 refused by node_place (the image path places it otherwise).
int place_in_copy(const Tree& t, uint8_t* node, int k, const NewPair& p) {
    int share = leaf_share(t, node, k, p.key, p.length);
    if (node_room(node) < LEAF_ENTRY_SIZE + (share >= 0 ? 0 : p.length)) return 0;
    return node_place(node, k, p.key, p.length, p.value, 0, share) ? 1 : -1;
}

// The shift of a full leaf into a sibling under the same parent, made in the
// blocks when it places the pair and the parent takes the new separator at
// once. The image path removes the
// separator of the node whose first pair changed (the right sibling, or the
// leaf itself after a shift to the left) and the parent fix-up inserts a new
// one at the same place; here the separator is replaced in one step. Worked
// out on copies of the leaf, the sibling and the parent, which are written
// back only when all of it succeeds: 1 done, 0 left to the image path with
// nothing changed, -1 failure.
int shift_in_blocks(Op& op, int32_t block, int k, const NewPair& p) {
    const Tree& t = op.t;
    const int B = t.B;
    Slot ps;
    if (t.file->height < 2 || find_slot(op, 1, block, op.hints[1], &ps) != 1) return 0;
    Pin leaf_pin, sibling_pin, parent_pin;
    if (!read_node(t, block, leaf_pin) || !read_node(t, ps.block, parent_pin)) return 0;
    if (!node_is_leaf(leaf_pin.data()) || node_is_leaf(parent_pin.data())) return 0;
    auto work = std::make_unique_for_overwrite<uint8_t[]>(3 * static_cast<size_t>(B));
    uint8_t* n = work.get();
    uint8_t* s = n + B;
    uint8_t* q = s + B;
    std::memcpy(n, leaf_pin.data(), B);
    std::memcpy(q, parent_pin.data(), B);
    const int n_count = node_count(n);
    const int separators = node_count(q);  // the parent's child positions are 0 .. separators

    int moved = 0, placed_at = k, s_count = 0, separator = -1;
    bool done = false, into_sibling = false, right = false;
    int32_t sibling = 0;
    if (ps.position + 1 <= separators) {
        sibling = entry_child(q, ps.position);
        if (sibling != node_next(n) || !read_node(t, sibling, sibling_pin) ||
            !node_is_leaf(sibling_pin.data()))
            return 0;
        std::memcpy(s, sibling_pin.data(), B);
        right = true;
        while (!done && node_count(n) > k) {
            int last = node_count(n) - 1;
            const uint8_t* key = entry_key(n, last);
            int length = entry_key_length(n, last);
            bool shared = node_count(s) > 0 && same_bytes(s, 0, key, length);
            if (node_room(s) < LEAF_ENTRY_SIZE + (shared ? 0 : length)) break;
            node_place(s, 0, key, length, entry_value(n, last), 0, shared ? 0 : -1);
            node_remove(n, last);
            ++moved;
            int f = place_in_copy(t, n, k, p);
            if (f < 0) return 0;
            done = f == 1;
        }
        if (!done && node_count(n) == k) {
            int f = place_in_copy(t, s, 0, p);
            if (f < 0) return 0;
            done = into_sibling = f == 1;
            placed_at = 0;
        }
        // A partial shift goes on to the left in the image path.
        if (!done && moved > 0) return 0;
        separator = ps.position;  // the sibling's
    }
    if (!done && ps.position > 0) {
        right = false;
        if (!sibling_pin.release()) return 0;
        sibling = ps.position == 1 ? node_kind(q) : entry_child(q, ps.position - 2);
        if (sibling != node_previous(n) || !read_node(t, sibling, sibling_pin) ||
            !node_is_leaf(sibling_pin.data()))
            return 0;
        std::memcpy(s, sibling_pin.data(), B);
        s_count = node_count(s);
        while (!done && k > 0) {
            const uint8_t* key = entry_key(n, 0);
            int length = entry_key_length(n, 0);
            int last = node_count(s) - 1;
            bool shared = last >= 0 && same_bytes(s, last, key, length);
            if (node_room(s) < LEAF_ENTRY_SIZE + (shared ? 0 : length)) break;
            node_place(s, last + 1, key, length, entry_value(n, 0), 0, shared ? last : -1);
            node_remove(n, 0);
            ++moved;
            placed_at = --k;
            int f = place_in_copy(t, n, k, p);
            if (f < 0) return 0;
            done = f == 1;
        }
        if (!done && k == 0) {
            placed_at = node_count(s);
            int f = place_in_copy(t, s, placed_at, p);
            if (f < 0) return 0;
            done = into_sibling = f == 1;
        }
        separator = ps.position - 1;  // the leaf's own
    }
    if (!done) return 0;

    // The separator of the node whose first pair changed, replaced by that pair.
    const uint8_t* first = right ? s : n;
    const uint8_t* key = entry_key(first, 0);
    int length = entry_key_length(first, 0);
    node_remove(q, separator);
    int share = -1;
    if (separator >= 1 && same_bytes(q, separator - 1, key, length))
        share = separator - 1;
    else if (separator < node_count(q) && same_bytes(q, separator, key, length))
        share = separator;
    if (node_room(q) < INNER_ENTRY_SIZE + (share >= 0 ? 0 : length) ||
        !node_place(q, separator, key, length, entry_value(first, 0), right ? sibling : block, share))
        return 0;

    // The cursors follow in the order the image path moves them.
    for (int i = 0; i < moved; ++i) {
        if (right) {
            cursors_shifted(t.file, sibling, 0, 1);
            cursors_moved(t.file, block, n_count - 1 - i, sibling, 0);
        } else {
            cursors_moved(t.file, block, 0, sibling, s_count + i);
            cursors_shifted(t.file, block, 1, -1);
        }
    }
    cursors_inserted(t.file, into_sibling ? sibling : block, placed_at);
    std::memcpy(leaf_pin.data(), n, B);
    std::memcpy(sibling_pin.data(), s, B);
    std::memcpy(parent_pin.data(), q, B);
    return leaf_pin.put_checked() && sibling_pin.put_checked() && parent_pin.put_checked() ? 1 : -1;
}

// Inserts into the node `block` of `level`: in a leaf at the pair's place,
// in an inner node at child position `position`. Shifts into the siblings
// under the same parent, then splits.
Result insert_into(Op& op, int level, int32_t block, const NewPair& p, int position) {
    const Tree& t = op.t;
    NodeImage n;
    int k = position;
    if (level == 0) {
        Pin pin;
        if (!read_node(t, block, pin)) return FAILED;
        uint8_t* node = pin.data();
        if (!node_is_leaf(node)) {
            bt_status = BT_READ_FAILED;
            return FAILED;
        }
        if (search_node(t, node, p.key, p.length, p.value, &k)) {
            bt_status = BT_PAIR_EXISTS;
            return FAILED;
        }
        if (!op.equal_keys) {
            int equal = equal_key_beside(t, node, k, p.key, p.length);
            if (equal < 0) return FAILED;
            if (equal) {
                bt_status = BT_EQUAL_KEY;
                return FAILED;
            }
        }
        // Most pairs fit their leaf: placed in the block itself.
        int share = leaf_share(t, node, k, p.key, p.length);
        bool room = node_room(node) >= LEAF_ENTRY_SIZE + (share >= 0 ? 0 : p.length);
        if (room && node_place(node, k, p.key, p.length, p.value, 0, share)) {
            cursors_inserted(t.file, block, k);
            return pin.put_checked() ? INSERTED : FAILED;
        }
        if (!room) {
            // Most of the others shift into a sibling.
            if (!pin.release()) return FAILED;
            int shifted = shift_in_blocks(op, block, k, p);
            if (shifted < 0) return FAILED;
            if (shifted) return INSERTED;
            if (!read_node(t, block, pin)) return FAILED;
        }
        decode_node(pin.data(), block, t.B, n);
        if (!pin.release()) return FAILED;
    } else {
        if (!load_node(t, block, false, n)) return FAILED;
        if (k < 1 || k > n.count()) {
            bt_status = BT_READ_FAILED;
            return FAILED;
        }
    }
    int placed = try_place(op, level, n, k, p);
    if (placed < 0) return FAILED;
    if (placed) return store_node(t, n) ? INSERTED : FAILED;

    if (level < t.file->height - 1) {
        Slot ps;
        int found = find_slot(op, level + 1, block, op.hints[level + 1], &ps);
        if (found != 1) {
            if (found == 0) bt_status = BT_READ_FAILED;
            return FAILED;
        }
        NodeImage parent;
        if (!load_node(t, ps.block, false, parent)) return FAILED;

        // Shift right into the next child of the same parent.
        if (ps.position + 1 < parent.count()) {
            if (parent.items[ps.position + 1].child != n.next) {
                bt_status = BT_READ_FAILED;
                return FAILED;
            }
            NodeImage r;
            if (!load_node(t, n.next, n.leaf, r)) return FAILED;
            int moved = 0;
            bool done = false, into_r = false;
            while (n.count() > k) {
                int m = move_last_right(op, level, n, r);
                if (m < 0) return FAILED;
                if (m == 0) break;
                ++moved;
                int f = try_place(op, level, n, k, p);
                if (f < 0) return FAILED;
                if (f) {
                    done = true;
                    break;
                }
            }
            if (!done && n.count() == k) {
                int f = try_place(op, level, r, 0, p);
                if (f < 0) return FAILED;
                done = into_r = f == 1;
            }
            // Whatever now leads r is lower than r's separator: it goes, and
            // the fix-up makes a new one.
            if (moved > 0 || into_r) {
                parent.erase(ps.position + 1);
                if (!store_node(t, n) || !store_node(t, r) || !store_node(t, parent)) return FAILED;
            }
            if (done) return INSERTED_AFTER_SHIFT;
        }

        // Shift left into the previous child of the same parent.
        if (ps.position > 0) {
            if (parent.items[ps.position - 1].child != n.previous) {
                bt_status = BT_READ_FAILED;
                return FAILED;
            }
            NodeImage l;
            if (!load_node(t, n.previous, n.leaf, l)) return FAILED;
            int moved = 0;
            bool done = false, into_l = false;
            while (k > 0) {
                int m = move_first_left(op, level, n, l);
                if (m < 0) return FAILED;
                if (m == 0) break;
                ++moved;
                --k;
                int f = try_place(op, level, n, k, p);
                if (f < 0) return FAILED;
                if (f) {
                    done = true;
                    break;
                }
            }
            if (!done && k == 0) {
                int f = try_place(op, level, l, l.count(), p);
                if (f < 0) return FAILED;
                done = into_l = f == 1;
            }
            // n's separator no longer bounds what l holds (or n's new first
            // pair): it goes, and the fix-up makes a new one.
            if (moved > 0 || into_l) {
                parent.erase(ps.position);
                if (!store_node(t, n) || !store_node(t, l) || !store_node(t, parent)) return FAILED;
            }
            if (done) return INSERTED_AFTER_SHIFT;
        }
    }
    bool split = n.leaf ? split_leaf(op, n, k, p) : split_inner(op, level, n, k, p);
    return split ? SPLIT : FAILED;
}

}  // namespace

int insert_pair(const Tree& t, const uint8_t* key, int length, int32_t value, int equal_keys) {
    BTreeFile* f = t.file;
    if (f->root == 0) {
        NodeImage leaf;
        if (!allocate_block(t, &leaf.block) || !store_node(t, leaf)) return -1;
        f->root = f->first_leaf = f->last_leaf = leaf.block;
        f->height = 1;
        header_changed(f);
    }
    std::vector<int32_t> path;
    if (!descend(t, key, length, value, &path)) return -1;
    return insert_at(t, std::move(path), key, length, value, equal_keys);
}

int insert_at(const Tree& t, std::vector<int32_t> path, const uint8_t* key, int length, int32_t value,
              int equal_keys) {
    Op op{t, std::move(path), equal_keys};
    op.hints.resize(t.file->height + 1, 0);
    Result r = insert_into(op, 0, op.hints[0], NewPair{key, length, value, 0}, -1);
    if (r == FAILED || !propagate(op, 0, op.hints[0], r)) return -1;
    return 1;
}

int separate_new_leaves(const Tree& t, std::vector<int32_t> path, int32_t leaf, const LeafMemo* memo) {
    Op op{t, std::move(path), 1, memo};
    op.hints.resize(t.file->height + 1, 0);
    return propagate(op, 0, leaf, SPLIT) ? 1 : -1;
}

}  // namespace btree

using namespace btree;

int bt_insert(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value, int equal_keys) {
    if (!cursor_usable(cursor)) return -1;
    Tree t = tree_of(cursor);
    if (length < 0 || length > t.B - KEY_LIMIT_MARGIN) return -1;
    return insert_pair(t, key, length, value, equal_keys);
}
