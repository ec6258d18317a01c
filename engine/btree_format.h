// The index file (".IDX"): one B+tree in fixed-size blocks.
//
// All integers are little-endian. Block numbers and entry values are signed
// 32-bit; counts and offsets inside a block are signed 16-bit. Block n of a
// file with block size B occupies file offsets n * B to n * B + B - 1. B is
// chosen at creation (0 means 512, a value below 38 becomes 38) and is at most
// the pool block size. Block 0 is the header; every other block is a node or a
// free block. No link ever names block 0, so 0 means "none".
//
// Header (block 0):
//
//   offset  size  field
//   0       2     B, the block size
//   2       4     root: block of the root node; 0 when the tree is empty
//   6       4     block count: highest block ever allocated (the file holds
//                 blocks 0 to this number)
//   10      4     first leaf; 0 when empty
//   14      4     last leaf; 0 when empty
//   18      4     free list: first free block; 0 when none
//   22      2     height: levels of the tree; 1 for a single leaf, 0 when empty
//   24      2     check word: XOR of the twelve 16-bit words at offsets 0 to 22
//   26      B-26  zero
//
// A new file is made in three steps: the 2-byte block size alone is written at
// offset 0; the file is opened through the pool (which reads those 2 bytes);
// block 0 is filled with the header of an empty tree and written at once. A new
// index file is exactly one block long.
//
// Node (blocks 1 and up):
//
//   offset  size  field
//   0       4     kind: -1 for a leaf; for an inner node the block of its
//                 leftmost child; 0 for a free block
//   4       4     previous sibling (0 at the left edge); in a free block the
//                 next free block
//   8       4     next sibling (0 at the right edge)
//   12      2     entry count. Leaf: 0 or more. Inner node: -1 while it has no
//                 child, 0 with only its leftmost child, k with the leftmost
//                 child and k separators
//   14      2     key area start: offset of the lowest key byte; B when the
//                 node holds no key bytes
//   16      ...   entry array: count * 8 (leaf) or count * 12 (inner)
//
//   Leaf entry (8 bytes):   0: key offset (2)  2: key length (2)  4: value (4)
//   Inner entry (12 bytes): the same, then 8: child (4), the node to the right
//                           of this separator
//
//   +--------+---------------------+- - - - - - - -+-----------------------+
//   | header | entry 0, 1, ... n-1 |    unused     | key 0 | key 1 |...| n-1|
//   +--------+---------------------+- - - - - - - -+-----------------------+
//   0        16                     key area start ^                      B
//
// Key area: the keys of a node's entries lie at the end of the block, packed
// without gaps in entry order (key 0 lowest, the last key ending at B - 1).
// Adjacent entries whose keys compare equal may share one copy of the bytes:
// they carry the same key offset and length, and the copy is the one stored
// earliest. The bytes used by a node are 16 + count * entry size + (B - key
// area start); the unused bytes between the entry array and the key area are
// kept zero.
//
// Pairs: every entry is a pair (key, value). Pairs are ordered by key under the
// cursor's comparison and, for equal keys, by value as signed 32-bit numbers,
// except that a pair whose value was set in place (bt_set_value) keeps the
// place it had: a run of equal keys is in value order but for such pairs.
// Pairs are unique, keys need not be. A search by key alone searches for
// (key, 0), which is at or below every stored pair with that key (stored
// values of equal-key runs are above 0), and so lands on the run's first.
//
// Key classes, by first byte (the record layer's use of the tree):
//
//   0x00      catalogue entry: index name, NUL, each key field name and a NUL;
//             value the index number; equal keys not allowed
//   1..253    key of the index with that number: each key field's text and a
//             NUL; value the record's data file offset; equal keys allowed
//   0xFE      free-space position entry: hole offset, 4 bytes high byte first;
//             value the hole's body size; equal keys not allowed
//   0xFF      free-space size entry: hole body size, 2 bytes high byte first;
//             value the hole's offset; equal keys allowed
//
// Limits: a key is at most B - 28 bytes (a lone separator must fit an inner
// node: 16 + 12 + key).
//
// Invariants:
//  (1) All leaves are at depth height; the leaves form a doubly linked chain in
//      pair order from the first leaf to the last leaf, and the nodes of every
//      inner level are chained the same way through the sibling fields.
//  (2) Within a node, entries are in ascending key order, and entries with
//      equal keys in ascending value order but for values set in place.
//  (3) In an inner node with leftmost child C and separators (K1, C1) ...
//      (Kk, Ck): every key under C is at most K1's; every key under Ci is at
//      least Ki's and at most K(i+1)'s. A separator is a copy of the lowest
//      pair under its child when it was made; removals may leave it lower than
//      the lowest pair present, which keeps it a lower bound. Without values
//      set in place the bounds hold for whole pairs: every pair under C is
//      lower than K1, every pair under Ci at least Ki and lower than K(i+1).
//  (4) A leaf emptied by a removal is unlinked and freed (the root leaf too,
//      which empties the tree); an inner node left without a child is freed;
//      a root left with only its leftmost child is replaced by that child.
//      So every node of a tree holds at least one pair or child, and the root,
//      when inner, at least two children.
//  (5) Free blocks form a singly linked list through their previous-sibling
//      field, newest first, from the header's free list; a free block's kind
//      field is 0.
//  (6) The key area of every node is packed as described above: each entry's
//      key starts where the previous entry's key ends, or is the previous
//      entry's copy; the last ends at B; the first starts at key area start.
//  (7) Every block 1 .. block count is either in the tree or on the free list,
//      exactly once.
#pragma once

#include <cstdint>

namespace btree {

enum : int {
    HEADER_BLOCK_SIZE = 0,
    HEADER_ROOT = 2,
    HEADER_BLOCK_COUNT = 6,
    HEADER_FIRST_LEAF = 10,
    HEADER_LAST_LEAF = 14,
    HEADER_FREE_LIST = 18,
    HEADER_HEIGHT = 22,
    HEADER_CHECK_WORD = 24,
    HEADER_SIZE = 26,

    NODE_KIND = 0,
    NODE_PREVIOUS = 4,
    NODE_NEXT = 8,
    NODE_COUNT = 12,
    NODE_KEY_START = 14,
    NODE_HEADER_SIZE = 16,

    ENTRY_KEY_OFFSET = 0,
    ENTRY_KEY_LENGTH = 2,
    ENTRY_VALUE = 4,
    ENTRY_CHILD = 8,
    LEAF_ENTRY_SIZE = 8,
    INNER_ENTRY_SIZE = 12,

    KIND_LEAF = -1,
    KIND_FREE = 0,

    DEFAULT_BLOCK_SIZE = 512,
    MIN_BLOCK_SIZE = 38,
    KEY_LIMIT_MARGIN = NODE_HEADER_SIZE + INNER_ENTRY_SIZE,  // longest key = B - 28
};

inline int16_t get16(const uint8_t* p) {
    return static_cast<int16_t>(p[0] | p[1] << 8);
}
inline int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void put16(uint8_t* p, int v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put32(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// The XOR of the twelve words at offsets 0 to 22 of a header.
inline int16_t header_check_word(const uint8_t* header) {
    uint16_t x = 0;
    for (int i = 0; i < HEADER_CHECK_WORD; i += 2) x ^= static_cast<uint16_t>(header[i] | header[i + 1] << 8);
    return static_cast<int16_t>(x);
}

inline int32_t node_kind(const uint8_t* node) {
    return get32(node + NODE_KIND);
}
inline bool node_is_leaf(const uint8_t* node) {
    return node_kind(node) == KIND_LEAF;
}
inline int32_t node_previous(const uint8_t* node) {
    return get32(node + NODE_PREVIOUS);
}
inline int32_t node_next(const uint8_t* node) {
    return get32(node + NODE_NEXT);
}
inline int node_count(const uint8_t* node) {
    return get16(node + NODE_COUNT);
}
inline int node_key_start(const uint8_t* node) {
    return get16(node + NODE_KEY_START);
}
inline int entry_size(const uint8_t* node) {
    return node_is_leaf(node) ? LEAF_ENTRY_SIZE : INNER_ENTRY_SIZE;
}

inline const uint8_t* entry_at(const uint8_t* node, int i) {
    return node + NODE_HEADER_SIZE + i * entry_size(node);
}
inline int entry_key_offset(const uint8_t* node, int i) {
    return get16(entry_at(node, i) + ENTRY_KEY_OFFSET);
}
inline int entry_key_length(const uint8_t* node, int i) {
    return get16(entry_at(node, i) + ENTRY_KEY_LENGTH);
}
inline const uint8_t* entry_key(const uint8_t* node, int i) {
    return node + entry_key_offset(node, i);
}
inline int32_t entry_value(const uint8_t* node, int i) {
    return get32(entry_at(node, i) + ENTRY_VALUE);
}
inline int32_t entry_child(const uint8_t* node, int i) {
    return get32(entry_at(node, i) + ENTRY_CHILD);
}

}  // namespace btree
