// What the pieces of the B-tree layer share: the file and cursor records, the
// layer's lists, node access through the pool, node images, cursor rules.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/btree.h"
#include "engine/btree_format.h"
#include "engine/btree_places.h"
#include "engine/pool.h"

struct BTreeFile {
    // In-memory copy of the header (engine/btree_format.h).
    int16_t block_size;
    int32_t root;
    int32_t block_count;
    int32_t first_leaf;
    int32_t last_leaf;
    int32_t free_list;
    int16_t height;
    int16_t check_word;

    BTreeFile* link;
    int reference_count;
    PoolFile* pool_file;
    std::string name;
    bool header_changed;  // differs from the header last read or written
    // Where pairs whose values were set in place stand (engine/btree_values.cpp).
    btree::PlaceTable places;
};

struct BTreeCursor {
    BTreeCursor* link;
    BTreeFile* file;
    bt_compare compare;
    int16_t state;  // 1 on a pair, BT_BEGIN, BT_END
    int32_t block;
    int index;
    int16_t mark_state;  // -1: no mark
    int32_t mark_block;
    int mark_index;
};

namespace btree {

// Layer state.
extern BlockPool* pool;
extern BTreeFile* files;
extern BTreeCursor* cursors;

// Checks that the cursor is open and its file too (status 15, 14).
bool cursor_usable(BTreeCursor* cursor);

// One operation's view of the tree.
struct Tree {
    BTreeCursor* cursor;
    BTreeFile* file;
    bt_compare compare;
    int B;
};
Tree tree_of(BTreeCursor* cursor);

// Pair order: key under the comparison, then value.
inline int compare_pair(const Tree& t, const uint8_t* a, int a_length, int32_t a_value, const uint8_t* b,
                        int b_length, int32_t b_value) {
    int c = t.compare(a, a_length, b, b_length);
    if (c != 0) return c;
    return a_value < b_value ? -1 : (a_value > b_value ? 1 : 0);
}

// A pinned block; released (unchanged) when it goes out of scope.
class Pin {
  public:
    Pin() = default;
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;
    ~Pin() { release(); }
    uint8_t* data() const { return data_; }
    void hold(PoolFile* file, uint8_t* data) {
        release();
        file_ = file;
        data_ = data;
    }
    // Unpins unchanged; false (status 9) when the pool refuses.
    bool release();
    // Unpins as changed (written later); false (status 8) when the pool refuses.
    bool put_changed();
    // The same for a change that keeps a checked node sound (pool_put_checked).
    bool put_checked();

  private:
    PoolFile* file_ = nullptr;
    uint8_t* data_ = nullptr;
};

// Structural check of a node against the block size and block count: kind,
// links, counts, key area packing, child numbers. 0 when sound, else the
// status it deserves (BT_READ_FAILED, or BT_FREE_BLOCK_IN_TREE for a free
// block), with a description in *why when given.
int check_node(const uint8_t* node, int B, int32_t block_count, std::string* why);

// Pins a node and checks it (check_node); false with bt_status set.
bool read_node(const Tree& t, int32_t block, Pin& pin);

// Binary search of a node for a pair: true when found at *index; else *index
// is the insertion point.
bool search_node(const Tree& t, const uint8_t* node, const uint8_t* key, int length, int32_t value,
                 int* index);

// A node taken out of its block for restructuring. A leaf's items are its
// entries; an inner node's items are its children in order, item 0 being the
// leftmost child, whose key is not stored in the node (its key fields are
// ignored there).
struct Item {
    int32_t value = 0;
    int32_t child = 0;
    uint32_t key = 0;  // position in NodeImage::keys
    int length = 0;
    bool shared = false;  // uses the same key copy as the item before it
};

struct NodeImage {
    int32_t block = 0;
    bool leaf = true;
    int32_t previous = 0;
    int32_t next = 0;
    std::vector<Item> items;
    std::vector<uint8_t> keys;

    const uint8_t* key_of(const Item& item) const { return keys.data() + item.key; }
    int first_keyed() const { return leaf ? 0 : 1; }
    // Whether item i's key bytes are shared with item i - 1 within this node.
    bool shares(int i) const { return i > first_keyed() && items[i].shared; }
    int entry_size() const { return leaf ? LEAF_ENTRY_SIZE : INNER_ENTRY_SIZE; }
    int count() const { return static_cast<int>(items.size()); }
    // Bytes the node uses in its block, header included.
    int used() const;
    uint32_t add_key(const uint8_t* key, int length);
    // Inserts an item at `at`; sharing with the neighbours as flagged by the caller.
    void insert(int at, const Item& item) { items.insert(items.begin() + at, item); }
    void erase(int at);
};

// B: the block size, to make room for the key area at once.
void decode_node(const uint8_t* node, int32_t block, int B, NodeImage& image);
void encode_node(const NodeImage& image, uint8_t* node, int B);

// The neighbour whose key copy a new pair at k of a leaf shares, its key
// being equal under the comparison: k - 1, k, or -1 for none.
int leaf_share(const Tree& t, const NodeImage& n, int k, const uint8_t* key, int length);
// Inserts a new item at k, with its own key copy or that of item `share`.
void place_item(NodeImage& n, int k, const uint8_t* key, int length, int32_t value, int32_t child, int share);

// Whether a pair with a key equal to `key` neighbours the place k of a leaf:
// the entries before and at k, across the leaf's ends into its siblings. 1
// yes, 0 no, -1 failure.
int equal_key_beside(const Tree& t, const uint8_t* leaf, int k, const uint8_t* key, int length);

// Changes of a checked node in its block, by entry (entry k of an inner node
// is its image's item k + 1). They leave exactly the block that decoding the
// node, changing the image and encoding it would (key area packed as
// invariant (6) states, copies shared alike, unused bytes zero), and the
// node passes check_node as before.
//
// Unused bytes of a node: room for new entries and keys.
int node_room(const uint8_t* node);
// leaf_share on the block of a leaf.
int leaf_share(const Tree& t, const uint8_t* node, int k, const uint8_t* key, int length);
// Whether entry i holds exactly these key bytes.
bool same_bytes(const uint8_t* node, int i, const uint8_t* key, int length);
// place_item on the block, for a node with room for the entry (child
// ignored in a leaf). False, with nothing changed, where the image would
// give entry k a copy of its own: the entry before the new one and entry k
// share a copy whose bytes the new key does not have (in a leaf, whose
// sharing follows the comparison, only a misordered node gets there).
bool node_place(uint8_t* node, int k, const uint8_t* key, int length, int32_t value, int32_t child,
                int share);
// Removes entry k of a node that keeps at least one entry (NodeImage::erase).
void node_remove(uint8_t* node, int k);
// The bytes that node_remove(node, k) frees: the entry, and its key bytes
// unless a neighbour shares them.
int node_remove_frees(const uint8_t* node, int k);

// Whether two items hold the same key bytes.
bool same_key(const NodeImage& a, const Item& x, const NodeImage& b, const Item& y);
bool same_key(const NodeImage& a, const Item& x, const uint8_t* key, int length);

// Appends a copy of src's item i to dst with its own key bytes, or sharing
// dst's last copy when `shared`.
void append_item(NodeImage& dst, const NodeImage& src, int i, bool shared);

// Items [from, to) of a node as a new image for `block`, sharing kept inside.
NodeImage image_range(const NodeImage& source, int from, int to, int32_t block);

// Sets one link field (kind, previous or next) of a node in place.
bool set_link(const Tree& t, int32_t block, int offset, int32_t value);

// Reads a node into an image; `leaf` tells the kind expected.
bool load_node(const Tree& t, int32_t block, bool leaf, NodeImage& image);
// Writes an image back into its block, released as changed.
bool store_node(const Tree& t, const NodeImage& image);

// Header kept in memory; written at flush.
void header_changed(BTreeFile* file);

// Block allocation and release (status 7 and 8 on failure).
bool allocate_block(const Tree& t, int32_t* block);
bool release_block(const Tree& t, int32_t block);

// The lowest pair under a node at `level` (0 = leaf): the first entry of its
// leftmost leaf. The key is appended to *key.
bool lowest_pair(const Tree& t, int32_t block, int level, std::vector<uint8_t>* key, int32_t* value);

// Descends from the root to the leaf for a pair; path[l] receives the block at
// level l (0 = the leaf, height - 1 = the root).
bool descend(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path);

// Cursor rules (every cursor and mark on the file).
void cursors_inserted(BTreeFile* file, int32_t block, int index);
void cursors_removed(BTreeFile* file, int32_t block, int index, int remaining, int32_t next_leaf);
void cursors_moved(BTreeFile* file, int32_t from_block, int from_index, int32_t to_block, int to_index);
// Cursors in `block` at index >= from move by `delta` within the same block.
void cursors_shifted(BTreeFile* file, int32_t block, int from, int delta);

// Finds a pair (engine/btree_values.cpp): 1 with the path of its leaf
// (path[l] the block at level l, as descend gives it) and its index there,
// 0 when the tree does not hold it, -1 failure. find_pair_near looks only
// where the pair's key and value lead; find_pair then in every leaf that
// may hold its key, for a pair whose value was set in place.
int find_pair_near(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path,
                   int* index);
int find_pair(const Tree& t, const uint8_t* key, int length, int32_t value, std::vector<int32_t>* path,
              int* index);
// Forgets where a pair removed from the tree stood.
void forget_place(BTreeFile* file, const uint8_t* key, int length, int32_t value);

// Removal of a pair from the tree (used by bt_delete and bt_replace).
int delete_pair(const Tree& t, const uint8_t* key, int length, int32_t value);
// The same along the path of the pair's leaf (a descent for the pair, or
// find_pair), the pair at `index` there or, for -1, where the node search
// finds it. *reshaped tells whether a node besides the pair's leaf changed
// (a node freed or merged, the root replaced): until then every path found
// before stays good.
int remove_at(const Tree& t, const std::vector<int32_t>& path, const uint8_t* key, int length, int32_t value,
              bool* reshaped, int index = -1);
// Insertion of a pair into the tree (used by bt_insert and bt_replace).
int insert_pair(const Tree& t, const uint8_t* key, int length, int32_t value, int equal_keys);
// The same along the path a descent for the pair found, in a tree that is not empty.
int insert_at(const Tree& t, std::vector<int32_t> path, const uint8_t* key, int length, int32_t value,
              int equal_keys);
// What a loader knows of leaves it has just written: each one's first pair
// and next leaf, so that giving them separators need not read them back.
// Good only until a leaf changes again.
struct LeafMemo {
    struct Leaf {
        int32_t next = 0;
        int32_t value = 0;
        std::vector<uint8_t> key;
    };
    std::unordered_map<int32_t, Leaf> leaves;
};

// Gives separators to the leaves linked into the leaf chain right after
// `leaf` (which keeps its place under its parent), up to the next leaf that
// has one, as the parent fix-up of a split does; `path` (from a descent)
// hints where the parents lie; `memo`, when given, answers for the leaves it
// holds. 1, or -1.
int separate_new_leaves(const Tree& t, std::vector<int32_t> path, int32_t leaf,
                        const LeafMemo* memo = nullptr);

}  // namespace btree
