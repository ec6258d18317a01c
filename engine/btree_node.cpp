// Nodes: the structural check every block passes before use, the node search,
// node images (a node taken out of its block, restructured and written back
// with its key area packed again), and the edits of one entry made in the
// block itself, which leave the bytes an image would.
#include <algorithm>
#include <cstring>

#include "engine/btree_internal.h"

namespace btree {

// Clears data_ before the pool call, so the pin is empty afterwards even when the pool call fails,
// and a later call on an empty pin returns true without touching the pool.
bool Pin::release() {
    if (!data_) return true;
    uint8_t* data = data_;
    data_ = nullptr;
    if (pool_release(file_, data) != 1) {
        bt_status = BT_RELEASE_FAILED;
        return false;
    }
    return true;
}

// Follows the same order as release: the pin is emptied first, then the block goes back through
// pool_put_checked, and a failure is reported as BT_WRITE_FAILED.
bool Pin::put_checked() {
    if (!data_) return true;
    uint8_t* data = data_;
    data_ = nullptr;
    if (pool_put_checked(file_, data) != 1) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    return true;
}

// Gives the block back through pool_put, as store_node does after encoding, so an edit made in
// place through the pin is handed back the same way a rewritten node is.
bool Pin::put_changed() {
    if (!data_) return true;
    uint8_t* data = data_;
    data_ = nullptr;
    if (pool_put(file_, data, 0) != 1) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    return true;
}

// Returns 0 when the block passes, or a bt status code, with a short reason in *why when asked.
// The kind field serves twice: KIND_FREE or KIND_LEAF mark the block, and any other value is an
// inner node's leftmost child, which must name a block in 1..block_count.
int check_node(const uint8_t* node, int B, int32_t block_count, std::string* why) {
    auto fail = [&](int status, const char* what) {
        if (why) *why = what;
        return status;
    };
    int32_t kind = node_kind(node);
    if (kind == KIND_FREE) return fail(BT_FREE_BLOCK_IN_TREE, "free block in the tree");
    bool leaf = kind == KIND_LEAF;
    if (!leaf && (kind < 1 || kind > block_count)) return fail(BT_READ_FAILED, "leftmost child out of range");
    int32_t previous = node_previous(node), next = node_next(node);
    // A link of 0 means no sibling, so 0 is accepted here while a child link is not.
    if (previous < 0 || previous > block_count || next < 0 || next > block_count)
        return fail(BT_READ_FAILED, "sibling link out of range");
    int count = node_count(node);
    int key_start = node_key_start(node);
    int size = leaf ? LEAF_ENTRY_SIZE : INNER_ENTRY_SIZE;
    // A count of -1 is allowed only for an inner node: decode_node and encode_node use it for an
    // inner node with no child at all.
    if (count < (leaf ? 0 : -1)) return fail(BT_READ_FAILED, "negative entry count");
    int entries = std::max(count, 0);
    if (NODE_HEADER_SIZE + entries * size > B)
        return fail(BT_READ_FAILED, "entry count too large for the block");
    if (key_start < NODE_HEADER_SIZE + entries * size || key_start > B)
        return fail(BT_READ_FAILED, "key area start out of range");
    // Every block read passes here: one pass, the previous entry's key kept
    // at hand (an entry sharing its copy has the same offset and length).
    int position = key_start, previous_offset = -1, previous_length = -1;
    const uint8_t* e = node + NODE_HEADER_SIZE;
    // Worked case: key_start 4085, B 4096, key lengths 5, 5 (same offset and length as the one
    // before, so a shared copy) and 6 give offsets 4085, 4085, 4090; position advances only twice,
    // to 4090 and then 4096.
    for (int i = 0; i < entries; ++i, e += size) {
        int offset = get16(e + ENTRY_KEY_OFFSET), length = get16(e + ENTRY_KEY_LENGTH);
        if (length < 0 || offset < key_start || offset + length > B)
            return fail(BT_READ_FAILED, "key outside the key area");
        if (offset != previous_offset || length != previous_length) {
            if (offset != position) return fail(BT_READ_FAILED, "key area not packed in entry order");
            position += length;
            previous_offset = offset;
            previous_length = length;
        }
        if (!leaf) {
            int32_t child = get32(e + ENTRY_CHILD);
            if (child < 1 || child > block_count) return fail(BT_READ_FAILED, "child out of range");
        }
    }
    // encode_node packs the keys so that they end at B, so any gap or overlap left in the key area
    // shows up here.
    if (position != B) return fail(BT_READ_FAILED, "key area does not end at the block end");
    return 0;
}

// Block numbers outside 1..block_count are rejected before the pool is asked. When the structure
// check fails, the pin is released, so the caller gets an empty pin and bt_status carries
// check_node's code.
bool read_node(const Tree& t, int32_t block, Pin& pin) {
    if (block < 1 || block > t.file->block_count) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    uint8_t* data = pool_get(t.file->pool_file, block);
    if (!data) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    pin.hold(t.file->pool_file, data);
    // A node passes the check once per change: the block count that bounds
    // its links only grows while the file is open.
    if (pool_checked(data)) return true;
    if (int status = check_node(data, t.B, t.file->block_count, nullptr)) {
        pin.release();
        bt_status = status;
        return false;
    }
    pool_mark_checked(data);
    return true;
}

// Binary search over the entries by key, then value. Returns true with the index of an equal
// entry, else false with the place the pair would go. For entries a, c, e: d ends with mid 2 and
// last < 0, so the index is 2; f ends with mid 2 and last > 0, so the index is 3. An inner node
// with count -1 skips the loop.
bool search_node(const Tree& t, const uint8_t* node, const uint8_t* key, int length, int32_t value,
                 int* index) {
    int lo = 0, hi = node_count(node) - 1, mid = 0, last = 0;
    const uint8_t* entries = node + NODE_HEADER_SIZE;
    const int size = entry_size(node);
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        const uint8_t* e = entries + mid * size;
        last = compare_pair(t, key, length, value, node + get16(e + ENTRY_KEY_OFFSET),
                            get16(e + ENTRY_KEY_LENGTH), get32(e + ENTRY_VALUE));
        if (last == 0) {
            *index = mid;
            return true;
        }
        if (last < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *index = mid + (last > 0 ? 1 : 0);  // 0 in a node without entries
    return false;
}

// Counts the bytes the image would take once encoded. An inner image keeps its leftmost child as
// items[0] with no entry, hence n - 1 entries. Each key copy is counted once, skipping items that
// share a copy. The load's Packer measures its leaves against B with this.
int NodeImage::used() const {
    int n = count();
    int entries = leaf ? n : std::max(n - 1, 0);
    int bytes = NODE_HEADER_SIZE + entries * entry_size();
    for (int i = first_keyed(); i < n; ++i)
        if (!shares(i)) bytes += items[i].length;
    return bytes;
}

// Returns the offset the copy starts at in keys. A zero-length key adds no bytes but still gets
// the current end as its offset.
uint32_t NodeImage::add_key(const uint8_t* key, int length) {
    uint32_t at = static_cast<uint32_t>(keys.size());
    if (length > 0) keys.insert(keys.end(), key, key + length);
    return at;
}

// Keeps the sharing chain intact. If the removed item owned the copy that the next item shared,
// the next item becomes the owner (true && false gives false). If the removed item was itself
// sharing, the next one keeps sharing with the item before.
void NodeImage::erase(int at) {
    if (at + 1 < count()) items[at + 1].shared = items[at + 1].shared && items[at].shared;
    items.erase(items.begin() + at);
}

// Builds an image: an inner node gets its leftmost child (the kind field) as a keyless items[0],
// followed by one item per entry. An entry counts as shared when its offset and length equal the
// previous entry's, which is the same test check_node and uses_copy_before apply.
void decode_node(const uint8_t* node, int32_t block, int B, NodeImage& image) {
    image.block = block;
    image.leaf = node_is_leaf(node);
    image.previous = node_previous(node);
    image.next = node_next(node);
    image.items.clear();
    image.keys.clear();
    int count = node_count(node);
    // Room for every item and key byte at once: images are made per operation.
    image.items.reserve(static_cast<size_t>(std::max(count, 0)) + 1);
    image.keys.reserve(static_cast<size_t>(std::max(0, B - node_key_start(node))));
    if (!image.leaf) {
        if (count < 0) return;  // no child at all
        Item leftmost;
        leftmost.child = node_kind(node);
        image.items.push_back(leftmost);
    }
    for (int i = 0; i < count; ++i) {
        Item item;
        item.value = entry_value(node, i);
        item.child = image.leaf ? 0 : entry_child(node, i);
        item.length = entry_key_length(node, i);
        item.shared = i > 0 && entry_key_offset(node, i) == entry_key_offset(node, i - 1) &&
                      item.length == entry_key_length(node, i - 1);
        item.key = item.shared ? image.items.back().key : image.add_key(entry_key(node, i), item.length);
        image.items.push_back(item);
    }
}

// Overwrites the whole block. Keys are laid out in item order so that they end exactly at B, with
// shared items reusing the offset of the last copy written. With B 4096 and key lengths 5, 5
// (shared) and 6, total is 11, the key start is 4085, and the offsets are 4085, 4085 and 4090.
void encode_node(const NodeImage& image, uint8_t* node, int B) {
    std::memset(node, 0, B);
    int n = image.count();
    int entries = image.leaf ? n : n - 1;  // -1: an inner node without children
    put32(node + NODE_KIND, image.leaf ? KIND_LEAF : (n > 0 ? image.items[0].child : 0));
    put32(node + NODE_PREVIOUS, image.previous);
    put32(node + NODE_NEXT, image.next);
    put16(node + NODE_COUNT, entries);
    int total = 0;
    for (int i = image.first_keyed(); i < n; ++i)
        if (!image.shares(i)) total += image.items[i].length;
    int position = B - total;
    put16(node + NODE_KEY_START, position);
    int size = image.entry_size();
    int offset = position;
    for (int i = image.first_keyed(), e = 0; i < n; ++i, ++e) {
        const Item& item = image.items[i];
        uint8_t* entry = node + NODE_HEADER_SIZE + e * size;
        if (!image.shares(i)) {
            offset = position;
            if (item.length > 0) std::memcpy(node + position, image.key_of(item), item.length);
            position += item.length;
        }
        put16(entry + ENTRY_KEY_OFFSET, offset);
        put16(entry + ENTRY_KEY_LENGTH, item.length);
        put32(entry + ENTRY_VALUE, item.value);
        if (!image.leaf) put32(entry + ENTRY_CHILD, item.child);
    }
}

// Rejects a node whose leaf flag differs from what the caller expects. Decoding happens before the
// release because the image takes its own copy of the bytes; a failed release still returns false,
// with the image already filled.
bool load_node(const Tree& t, int32_t block, bool leaf, NodeImage& image) {
    Pin pin;
    if (!read_node(t, block, pin)) return false;
    if (node_is_leaf(pin.data()) != leaf) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    decode_node(pin.data(), block, t.B, image);
    return pin.release();
}

// Goes to the pool directly instead of through read_node, so the block's old bytes are not
// checked: encode_node replaces all of them.
bool store_node(const Tree& t, const NodeImage& image) {
    uint8_t* data = pool_get(t.file->pool_file, image.block);
    if (!data) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    encode_node(image, data, t.B);
    if (pool_put(t.file->pool_file, data, 0) != 1) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    return true;
}

// Follows leftmost-child links from `block`, `level` levels above the leaves, checking at each
// step that leafness matches the level. The first entry of the leaf it reaches is appended to
// *key, which is not cleared first. An empty leaf, a childless inner node or a negative level
// fails with BT_READ_FAILED.
bool lowest_pair(const Tree& t, int32_t block, int level, std::vector<uint8_t>* key, int32_t* value) {
    for (; level >= 0; --level) {
        Pin pin;
        if (!read_node(t, block, pin)) return false;
        const uint8_t* node = pin.data();
        if (node_is_leaf(node) != (level == 0)) {
            bt_status = BT_READ_FAILED;
            return false;
        }
        if (level > 0) {
            if (node_count(node) < 0) {
                bt_status = BT_READ_FAILED;
                return false;
            }
            block = node_kind(node);
            continue;
        }
        if (node_count(node) < 1) {
            bt_status = BT_READ_FAILED;
            return false;
        }
        key->insert(key->end(), entry_key(node, 0), entry_key(node, 0) + entry_key_length(node, 0));
        *value = entry_value(node, 0);
        return pin.release();
    }
    bt_status = BT_READ_FAILED;
    return false;
}

}  // namespace btree

namespace btree {

// Looks first at k - 1, then at k, for a key equal to `key` under the tree comparison. Returns
// that index, or -1 when neither matches.
int leaf_share(const Tree& t, const NodeImage& n, int k, const uint8_t* key, int length) {
    for (int i : {k - 1, k}) {
        if (i < 0 || i >= n.count()) continue;
        if (t.compare(n.key_of(n.items[i]), n.items[i].length, key, length) == 0) return i;
    }
    return -1;
}

// Inserts at k. When share is k - 1, the new item shares that copy. When share is k, the new item
// takes over item k's copy, and that item, moving to k + 1, becomes the one that shares. Otherwise
// the new item gets its own copy, and item k can no longer share across it. A shared item takes
// the length of the existing copy.
void place_item(NodeImage& n, int k, const uint8_t* key, int length, int32_t value, int32_t child,
                int share) {
    Item item;
    item.value = value;
    item.child = child;
    item.length = length;
    if (share >= 0 && share == k - 1) {
        item.key = n.items[share].key;
        item.length = n.items[share].length;
        item.shared = true;
    } else if (share >= 0 && share == k) {
        item.key = n.items[share].key;
        item.length = n.items[share].length;
        n.items[share].shared = true;
    } else {
        item.key = n.add_key(key, length);
        if (k < n.count()) n.items[k].shared = false;
    }
    n.insert(k, item);
}

// Returns 1 when a key equal under the comparison stands at k - 1 or k, or, when k is at the
// leaf's edge, at the end of the neighbouring leaf that faces the new pair. Returns 0 when there
// is none, or when the sibling is not a leaf or is empty, and -1 when the sibling cannot be read.
int equal_key_beside(const Tree& t, const uint8_t* leaf, int k, const uint8_t* key, int length) {
    int count = node_count(leaf);
    for (int i : {k - 1, k})
        if (i >= 0 && i < count && t.compare(entry_key(leaf, i), entry_key_length(leaf, i), key, length) == 0)
            return 1;
    int32_t sibling = k == 0 ? node_previous(leaf) : (k >= count ? node_next(leaf) : 0);
    if (sibling == 0) return 0;
    Pin pin;
    if (!read_node(t, sibling, pin)) return -1;
    const uint8_t* node = pin.data();
    int sibling_count = node_count(node);
    if (!node_is_leaf(node) || sibling_count < 1) return 0;
    int i = k == 0 ? sibling_count - 1 : 0;
    return t.compare(entry_key(node, i), entry_key_length(node, i), key, length) == 0 ? 1 : 0;
}

// Compares bytes exactly, unlike the tree comparison, which may call keys of different bytes
// equal.
bool same_key(const NodeImage& a, const Item& x, const uint8_t* key, int length) {
    return x.length == length && (length == 0 || std::memcmp(a.key_of(x), key, length) == 0);
}

bool same_key(const NodeImage& a, const Item& x, const NodeImage& b, const Item& y) {
    return same_key(a, x, b.key_of(y), y.length);
}

// Copies the whole item, value and child included. It shares only when the caller asks and dst
// already has an item, taking dst's last copy and its length; the caller is the one that decides
// the keys match.
void append_item(NodeImage& dst, const NodeImage& src, int i, bool shared) {
    Item item = src.items[i];
    item.shared = shared && dst.count() > 0;
    if (item.shared) {
        item.key = dst.items.back().key;
        item.length = dst.items.back().length;
    } else {
        item.key = dst.add_key(src.key_of(src.items[i]), src.items[i].length);
    }
    dst.items.push_back(item);
}

// The first item always gets its own copy, since the copy it shared may lie before `from`. The
// links are left unset for the caller.
NodeImage image_range(const NodeImage& source, int from, int to, int32_t block) {
    NodeImage image;
    image.block = block;
    image.leaf = source.leaf;
    for (int i = from; i < to; ++i) append_item(image, source, i, i > from && source.items[i].shared);
    return image;
}

// Edits one 32-bit header field in place. The block still passes read_node's check first.
bool set_link(const Tree& t, int32_t block, int offset, int32_t value) {
    Pin pin;
    if (!read_node(t, block, pin)) return false;
    put32(pin.data() + offset, value);
    return pin.put_changed();
}

}  // namespace btree

namespace btree {

namespace {

uint8_t* entry_of(uint8_t* node, int i) {
    return node + NODE_HEADER_SIZE + i * entry_size(node);
}

// Whether entry i uses the key copy of entry i - 1, as decode_node reads it.
bool uses_copy_before(const uint8_t* node, int i) {
    return i > 0 && entry_key_offset(node, i) == entry_key_offset(node, i - 1) &&
           entry_key_length(node, i) == entry_key_length(node, i - 1);
}

// Zeroes the gap between the entry array and the key area, so an edit made in place leaves the
// bytes encode_node would, since it zeroes the whole block.
void zero_unused(uint8_t* node) {
    int from = NODE_HEADER_SIZE + node_count(node) * entry_size(node);
    std::memset(node + from, 0, node_key_start(node) - from);
}

// Moves the key bytes of entries [0, k) by `delta` bytes and their offsets with them.
void move_keys_before(uint8_t* node, int k, int delta) {
    // Because keys are packed in entry order, the copies of entries before k run from key_start to
    // the end of entry k - 1's copy. With key_start 4000, an end of 4010 and delta -6, they move
    // to 3994..4004, which frees 4004..4010 right after them.
    int start = node_key_start(node);
    int end = k == 0 ? start : entry_key_offset(node, k - 1) + entry_key_length(node, k - 1);
    std::memmove(node + start + delta, node + start, end - start);
    for (int i = 0; i < k; ++i) {
        uint8_t* e = entry_of(node, i);
        put16(e + ENTRY_KEY_OFFSET, get16(e + ENTRY_KEY_OFFSET) + delta);
    }
    put16(node + NODE_KEY_START, start + delta);
}

}  // namespace

// An inner node with count -1 counts as having no entries.
int node_room(const uint8_t* node) {
    return node_key_start(node) - NODE_HEADER_SIZE - std::max(node_count(node), 0) * entry_size(node);
}

int leaf_share(const Tree& t, const uint8_t* node, int k, const uint8_t* key, int length) {
    int count = node_count(node);
    for (int i : {k - 1, k}) {
        if (i < 0 || i >= count) continue;
        if (t.compare(entry_key(node, i), entry_key_length(node, i), key, length) == 0) return i;
    }
    return -1;
}

bool same_bytes(const uint8_t* node, int i, const uint8_t* key, int length) {
    return entry_key_length(node, i) == length &&
           (length == 0 || std::memcmp(entry_key(node, i), key, length) == 0);
}

// Inserts entry k in the block itself. The caller must leave enough room (node_room) for an entry,
// plus the key when it is not shared. share, when given, must be k - 1 or k, so that the shared
// copy stays next to the entry and the key area stays packed. Returns false, leaving the block
// unchanged, when entry k shares the copy of k - 1.
bool node_place(uint8_t* node, int k, const uint8_t* key, int length, int32_t value, int32_t child,
                int share) {
    int count = node_count(node);
    int offset = 0;
    if (share >= 0) {
        offset = entry_key_offset(node, share);
        length = entry_key_length(node, share);
    } else {
        // An image gives entry k a copy of its own here: a copy shared
        // across the new pair is for the image path.
        if (k < count && uses_copy_before(node, k)) return false;
        // Opens `length` bytes just after entry k - 1's copy, or at the new key start when k is 0,
        // which is where the new copy has to sit.
        move_keys_before(node, k, -length);
        offset =
            k == 0 ? node_key_start(node) : entry_key_offset(node, k - 1) + entry_key_length(node, k - 1);
        if (length > 0) std::memcpy(node + offset, key, length);
    }
    int size = entry_size(node);
    // Entries from k on move up one slot. Their key offsets stay valid, because their copies lie
    // above the gap just opened.
    std::memmove(entry_of(node, k + 1), entry_of(node, k), (count - k) * size);
    uint8_t* e = entry_of(node, k);
    put16(e + ENTRY_KEY_OFFSET, offset);
    put16(e + ENTRY_KEY_LENGTH, length);
    put32(e + ENTRY_VALUE, value);
    if (size == INNER_ENTRY_SIZE) put32(e + ENTRY_CHILD, child);
    put16(node + NODE_COUNT, count + 1);
    zero_unused(node);
    return true;
}

// Removing entry k frees its entry, plus its key bytes only when neither neighbour shares that
// copy.
int node_remove_frees(const uint8_t* node, int k) {
    int count = node_count(node);
    // The key bytes go with the entry unless a neighbour uses the same copy.
    bool own_copy = !uses_copy_before(node, k) && !(k + 1 < count && uses_copy_before(node, k + 1));
    return entry_size(node) + (own_copy ? entry_key_length(node, k) : 0);
}

// Closes the gap left by entry k's copy by moving the copies of entries before k up by that many
// bytes; later entries keep their offsets. With a 6-byte copy at 4004..4010, the earlier copies
// move from 3994..4004 to 4000..4010.
void node_remove(uint8_t* node, int k) {
    int count = node_count(node);
    int key_bytes = node_remove_frees(node, k) - entry_size(node);
    if (key_bytes > 0) move_keys_before(node, k, key_bytes);
    int size = entry_size(node);
    std::memmove(entry_of(node, k), entry_of(node, k + 1), (count - k - 1) * size);
    put16(node + NODE_COUNT, count - 1);
    zero_unused(node);
}

}  // namespace btree
