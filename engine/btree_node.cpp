// Nodes: the structural check every block passes before use, the node search,
// and node images (a node taken out of its block, restructured and written
// back with its key area packed again).
#include <algorithm>
#include <cstring>

#include "engine/btree_internal.h"

namespace btree {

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
    if (previous < 0 || previous > block_count || next < 0 || next > block_count)
        return fail(BT_READ_FAILED, "sibling link out of range");
    int count = node_count(node);
    int key_start = node_key_start(node);
    int size = leaf ? LEAF_ENTRY_SIZE : INNER_ENTRY_SIZE;
    if (count < (leaf ? 0 : -1)) return fail(BT_READ_FAILED, "negative entry count");
    int entries = std::max(count, 0);
    if (NODE_HEADER_SIZE + entries * size > B)
        return fail(BT_READ_FAILED, "entry count too large for the block");
    if (key_start < NODE_HEADER_SIZE + entries * size || key_start > B)
        return fail(BT_READ_FAILED, "key area start out of range");
    int position = key_start;
    for (int i = 0; i < entries; ++i) {
        const uint8_t* e = node + NODE_HEADER_SIZE + i * size;
        int offset = get16(e + ENTRY_KEY_OFFSET), length = get16(e + ENTRY_KEY_LENGTH);
        if (length < 0 || offset < key_start || offset + length > B)
            return fail(BT_READ_FAILED, "key outside the key area");
        bool shared = i > 0 && offset == get16(e - size + ENTRY_KEY_OFFSET) &&
                      length == get16(e - size + ENTRY_KEY_LENGTH);
        if (!shared) {
            if (offset != position) return fail(BT_READ_FAILED, "key area not packed in entry order");
            position += length;
        }
        if (!leaf) {
            int32_t child = get32(e + ENTRY_CHILD);
            if (child < 1 || child > block_count) return fail(BT_READ_FAILED, "child out of range");
        }
    }
    if (position != B) return fail(BT_READ_FAILED, "key area does not end at the block end");
    return 0;
}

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

bool search_node(const Tree& t, const uint8_t* node, const uint8_t* key, int length, int32_t value,
                 int* index) {
    int lo = 0, hi = node_count(node) - 1, mid = 0, last = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        last = compare_pair(t, key, length, value, entry_key(node, mid), entry_key_length(node, mid),
                            entry_value(node, mid));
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

int NodeImage::used() const {
    int n = count();
    int entries = leaf ? n : std::max(n - 1, 0);
    int bytes = NODE_HEADER_SIZE + entries * entry_size();
    for (int i = first_keyed(); i < n; ++i)
        if (!shares(i)) bytes += items[i].length;
    return bytes;
}

uint32_t NodeImage::add_key(const uint8_t* key, int length) {
    uint32_t at = static_cast<uint32_t>(keys.size());
    if (length > 0) keys.insert(keys.end(), key, key + length);
    return at;
}

void NodeImage::erase(int at) {
    if (at + 1 < count()) items[at + 1].shared = items[at + 1].shared && items[at].shared;
    items.erase(items.begin() + at);
}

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

bool search_image(const Tree& t, const NodeImage& image, const uint8_t* key, int length, int32_t value,
                  int* index) {
    int lo = 0, hi = image.count() - 1, mid = 0, last = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        const Item& item = image.items[mid];
        last = compare_pair(t, key, length, value, image.key_of(item), item.length, item.value);
        if (last == 0) {
            *index = mid;
            return true;
        }
        if (last < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    *index = mid + (last > 0 ? 1 : 0);
    return false;
}

int leaf_share(const Tree& t, const NodeImage& n, int k, const uint8_t* key, int length) {
    for (int i : {k - 1, k}) {
        if (i < 0 || i >= n.count()) continue;
        if (t.compare(n.key_of(n.items[i]), n.items[i].length, key, length) == 0) return i;
    }
    return -1;
}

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

int equal_key_beside(const Tree& t, const NodeImage& leaf, int k, const uint8_t* key, int length,
                     const uint8_t* skip_key, int skip_length, int32_t skip_value) {
    auto equal = [&](const uint8_t* k2, int l2, int32_t v2) {
        if (t.compare(k2, l2, key, length) != 0) return false;
        return !skip_key || compare_pair(t, k2, l2, v2, skip_key, skip_length, skip_value) != 0;
    };
    for (int i : {k - 1, k})
        if (i >= 0 && i < leaf.count() &&
            equal(leaf.key_of(leaf.items[i]), leaf.items[i].length, leaf.items[i].value))
            return 1;
    int32_t sibling = k == 0 ? leaf.previous : (k >= leaf.count() ? leaf.next : 0);
    if (sibling == 0) return 0;
    Pin pin;
    if (!read_node(t, sibling, pin)) return -1;
    const uint8_t* node = pin.data();
    int count = node_count(node);
    if (!node_is_leaf(node) || count < 1) return 0;
    int i = k == 0 ? count - 1 : 0;
    return equal(entry_key(node, i), entry_key_length(node, i), entry_value(node, i)) ? 1 : 0;
}

bool same_key(const NodeImage& a, const Item& x, const uint8_t* key, int length) {
    return x.length == length && (length == 0 || std::memcmp(a.key_of(x), key, length) == 0);
}

bool same_key(const NodeImage& a, const Item& x, const NodeImage& b, const Item& y) {
    return same_key(a, x, b.key_of(y), y.length);
}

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

NodeImage image_range(const NodeImage& source, int from, int to, int32_t block) {
    NodeImage image;
    image.block = block;
    image.leaf = source.leaf;
    for (int i = from; i < to; ++i) append_item(image, source, i, i > from && source.items[i].shared);
    return image;
}

bool set_link(const Tree& t, int32_t block, int offset, int32_t value) {
    Pin pin;
    if (!read_node(t, block, pin)) return false;
    put32(pin.data() + offset, value);
    return pin.put_changed();
}

}  // namespace btree
