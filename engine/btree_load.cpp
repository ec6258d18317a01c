// Loading a sorted run of pairs: the leaves are packed left to right at the
// place the run belongs, instead of one descent and one leaf change per pair.
//
// A splice places the run from its current pair P on: A is the leaf that a
// descent for P reaches, k the place of P in it. A keeps its pairs before k;
// the run follows them, filling A and then new leaves, each as full as its
// bytes allow, for as long as its pairs stay below both the tree's next pair
// (A's pair at k, or the next leaf's first) and the separator that bounds A's
// range from above; A's pairs from k on come last, with their cursors. The
// new leaves are linked into the leaf chain right after A, and the parent
// fix-up gives each a separator as a split would, growing the levels above
// as insertion does. A run that goes on past those bounds continues with a
// new splice. So every invariant of the format holds as after one-by-one
// insertion, and the pairs read back in the same order; only the packing of
// the leaves differs.
//
// Key copies: a pair whose key equals (under the comparison) the key of the
// pair before it in the same leaf shares that pair's copy, the copy stored
// first, as insertion in ascending order would share it.
//
// Into an empty tree the pairs are inserted one by one.
#include <cstring>
#include <new>

#include "engine/btree_internal.h"

namespace btree {
namespace {

// Appends a new pair to a leaf image, sharing the last item's copy when the
// keys are equal under the comparison.
void append_pair(const Tree& t, NodeImage& n, const uint8_t* key, int length, int32_t value) {
    Item item;
    item.value = value;
    bool shared =
        n.count() > 0 && t.compare(n.key_of(n.items.back()), n.items.back().length, key, length) == 0;
    if (shared) {
        item.key = n.items.back().key;
        item.length = n.items.back().length;
        item.shared = true;
    } else {
        item.key = n.add_key(key, length);
        item.length = length;
    }
    n.items.push_back(item);
}

int append_cost(const Tree& t, const NodeImage& n, const uint8_t* key, int length) {
    bool shared =
        n.count() > 0 && t.compare(n.key_of(n.items.back()), n.items.back().length, key, length) == 0;
    return LEAF_ENTRY_SIZE + (shared ? 0 : length);
}

// Leaves a splice remembers for their separators (LeafMemo), about 60
// bytes each with its first key: beyond, the fix-up reads them back.
constexpr size_t MEMO_LIMIT = 16384;

// The leaves being written: the current one is held as an image and stored
// when the next one starts.
struct Packer {
    const Tree& t;
    NodeImage current;
    bool grew = false;  // a new leaf was linked in
    int used = -1;      // bytes the current leaf uses, once counted
    LeafMemo memo;      // the leaves stored, while there is room

    // Stores the current leaf, remembering its first pair and its next leaf.
    bool store_current() {
        if (current.count() > 0 && memo.leaves.size() < MEMO_LIMIT) {
            try {
                LeafMemo::Leaf& leaf = memo.leaves[current.block];
                const Item& first = current.items[0];
                leaf.next = current.next;
                leaf.value = first.value;
                leaf.key.assign(current.key_of(first), current.key_of(first) + first.length);
            } catch (const std::bad_alloc&) {
                memo.leaves.erase(current.block);  // read back instead
            }
        }
        return store_node(t, current);
    }

    // Whether `cost` more bytes fit the current leaf.
    bool fits(int cost) {
        if (used < 0) used = current.used();
        return t.B - used >= cost;
    }
    // Stores the current leaf and makes a new one, linked after it, current.
    // False with bt_status set.
    bool start_leaf() {
        int32_t block = 0;
        if (!allocate_block(t, &block)) return false;
        int32_t previous = current.block;
        current.next = block;
        if (!store_current()) return false;
        current = NodeImage{};
        current.block = block;
        current.leaf = true;
        current.previous = previous;
        grew = true;
        used = NODE_HEADER_SIZE;
        return true;
    }
    // Appends a new pair, in a new leaf when it does not fit the current one.
    bool append(const uint8_t* key, int length, int32_t value) {
        if (!fits(append_cost(t, current, key, length)) && !start_leaf()) return false;
        used += append_cost(t, current, key, length);
        append_pair(t, current, key, length, value);
        return true;
    }
    // Appends item i of `from`, sharing the current last copy when `shared`
    // and the leaf goes on.
    bool append_from(const NodeImage& from, int i, bool shared) {
        int length = from.items[i].length;
        if (!fits(LEAF_ENTRY_SIZE + (shared ? 0 : length))) {
            if (!start_leaf()) return false;
            shared = false;
        }
        if (current.count() == 0) shared = false;
        used += LEAF_ENTRY_SIZE + (shared ? 0 : length);
        append_item(current, from, i, shared);
        return true;
    }
};

// Inserts the rest of the run one pair at a time.
int insert_each(const Tree& t, BTreePairSource& source, const uint8_t* key, int length, int32_t value) {
    int result = 1, r = 1;
    for (; r == 1; r = source.next(&key, &length, &value))
        if (length > t.B - KEY_LIMIT_MARGIN || insert_pair(t, key, length, value, 1) != 1) result = -1;
    return r < 0 ? -1 : result;
}

// A pair kept by value.
struct Bound {
    bool set = false;
    std::vector<uint8_t> key;
    int32_t value = 0;
    void take(const uint8_t* k, int length, int32_t v) {
        set = true;
        key.assign(k, k + length);
        value = v;
    }
    // Whether the pair lies below the bound (always, when there is none).
    bool above(const Tree& t, const uint8_t* k, int length, int32_t v) const {
        return !set || compare_pair(t, k, length, v, key.data(), static_cast<int>(key.size()), value) < 0;
    }
};

// Descends to the leaf for a pair like descend(), noting the separator that
// bounds that leaf's range from above (the one after the child taken at the
// deepest level that has one): pairs at or above it belong further right.
bool descend_bounded(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path,
                     Bound* upper) {
    if (!descend(t, key, length, value, path)) return false;
    for (int level = t.file->height - 1; level >= 1; --level) {
        Pin pin;
        if (!read_node(t, (*path)[level], pin)) return false;
        const uint8_t* node = pin.data();
        int index = 0;
        int following = search_node(t, node, key, length, value, &index) ? index + 1 : index;
        if (following < node_count(node))
            upper->take(entry_key(node, following), entry_key_length(node, following),
                        entry_value(node, following));
    }
    return true;
}

// Places the pairs of the run from the current one on while they stay below
// the tree's next pair and the separator above the leaf they go into.
// *r is the source's last result (1: a pair waits in key/length/value).
int splice(const Tree& t, BTreePairSource& source, const uint8_t*& key, int& length, int32_t& value, int* r,
           Bound* last) {
    BTreeFile* f = t.file;
    std::vector<int32_t> path;
    Bound upper;
    if (!descend_bounded(t, key, length, value, &path, &upper)) return -1;
    int32_t a = path[0];
    int k = 0;
    {
        Pin pin;
        if (!read_node(t, a, pin)) return -1;
        if (!node_is_leaf(pin.data())) {
            bt_status = BT_READ_FAILED;
            return -1;
        }
        if (search_node(t, pin.data(), key, length, value, &k)) {
            bt_status = BT_PAIR_EXISTS;
            *r = source.next(&key, &length, &value);
            return 0;
        }
    }
    NodeImage leaf;
    if (!load_node(t, a, true, leaf)) return -1;
    const int32_t old_next = leaf.next;

    // The tree's next pair: A's pair at k, or the next leaf's first.
    Bound hi;
    if (k < leaf.count()) {
        const Item& item = leaf.items[k];
        hi.take(leaf.key_of(item), item.length, item.value);
    } else if (old_next != 0) {
        std::vector<uint8_t> bytes;
        int32_t v = 0;
        if (!lowest_pair(t, old_next, 0, &bytes, &v)) return -1;
        hi.take(bytes.data(), static_cast<int>(bytes.size()), v);
    }

    NodeImage tail = image_range(leaf, k, leaf.count(), 0);
    Packer packer{t, image_range(leaf, 0, k, a)};
    packer.current.previous = leaf.previous;
    packer.current.next = old_next;

    auto refused = [&]() {
        bool ordered = !last->set || !last->above(t, key, length, value);
        return !ordered || length > t.B - KEY_LIMIT_MARGIN ||
               (last->set && compare_pair(t, key, length, value, last->key.data(),
                                          static_cast<int>(last->key.size()), last->value) == 0);
    };
    int result = 1;
    bool any = false, met = false;
    for (; *r == 1; *r = source.next(&key, &length, &value)) {
        if (!hi.above(t, key, length, value) || !upper.above(t, key, length, value)) break;
        met = true;
        if (refused()) {
            bt_status = BT_PAIR_EXISTS;
            result = 0;
            continue;
        }
        if (!packer.append(key, length, value)) return -1;
        last->take(key, length, value);
        any = true;
    }
    if (!met && *r == 1) {
        // The place the pair's descent found is bounded below it: the tree's
        // next pair stands out of value order (set in place), or separators
        // disagree with the leaves. The pair is inserted alone, so that the
        // load always goes on.
        bool refuse = refused();
        if (refuse) bt_status = BT_PAIR_EXISTS;
        bool placed = !refuse && insert_pair(t, key, length, value, 1) == 1;
        if (placed) last->take(key, length, value);
        *r = source.next(&key, &length, &value);
        return placed ? 1 : 0;
    }
    if (!any) return result;

    // A's pairs from the tree's next pair on follow the run; their cursors
    // go with them. Moves within A go from the highest place down, so that
    // no cursor moves twice.
    std::vector<std::pair<int32_t, int>> places;
    for (int i = 0; i < tail.count(); ++i) {
        bool shared = i > 0 ? tail.items[i].shared
                            : packer.current.count() > 0 &&
                                  same_key(packer.current, packer.current.items.back(), tail, tail.items[0]);
        if (!packer.append_from(tail, i, shared)) return -1;
        places.emplace_back(packer.current.block, packer.current.count() - 1);
    }
    for (int i = tail.count() - 1; i >= 0; --i) cursors_moved(f, a, k + i, places[i].first, places[i].second);

    packer.current.next = old_next;
    if (!packer.store_current()) return -1;
    if (!packer.grew) return result;
    if (old_next != 0) {
        if (!set_link(t, old_next, NODE_PREVIOUS, packer.current.block)) return -1;
    } else {
        f->last_leaf = packer.current.block;
        header_changed(f);
    }
    return separate_new_leaves(t, std::move(path), a, &packer.memo) == 1 ? result : -1;
}

int load_sorted(const Tree& t, BTreePairSource& source) {
    const uint8_t* key = nullptr;
    int length = 0;
    int32_t value = 0;
    int r = source.next(&key, &length, &value);
    if (r <= 0) return r == 0 ? 1 : -1;
    if (t.file->root == 0) return insert_each(t, source, key, length, value);
    int result = 1;
    Bound last;
    while (r == 1) {
        int placed = splice(t, source, key, length, value, &r, &last);
        if (placed < 0) return -1;
        if (placed == 0) result = -1;
    }
    return r < 0 ? -1 : result;
}

}  // namespace
}  // namespace btree

using namespace btree;

int bt_load_sorted(BTreeCursor* cursor, BTreePairSource& source) {
    if (!cursor_usable(cursor)) return -1;
    return load_sorted(tree_of(cursor), source);
}
