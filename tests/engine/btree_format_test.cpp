// The index file's bytes: new files, the first leaf, the header check word,
// key limits, block sizes, shared key copies, the free list, and the shapes
// that shifting, splitting and merging leave behind.
#include <gtest/gtest.h>

#include "engine/btree.h"
#include "tests/engine/btree_test_support.h"

namespace {

// Reads a little-endian unsigned 16-bit value.
uint16_t u16(const std::string& f, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8);
}
// Casting the high half to uint32_t before the shift keeps the shift unsigned, so values with the
// top bit set become negative only at the final cast.
int32_t i32(const std::string& f, size_t at) {
    return static_cast<int32_t>(u16(f, at) | static_cast<uint32_t>(u16(f, at + 2)) << 16);
}

// A node of a file as read back from its bytes.
struct NodeBytes {
    // kind is a block's first field. It is -1 for a leaf, the leftmost child for an inner node and
    // 0 for a free block. used counts the 16-byte head, the entries, and the key bytes from
    // key_start to the end of the block.
    int32_t kind, previous, next;
    int count, key_start;
    std::vector<std::string> keys;
    std::vector<int32_t> values, children;
    int used;
};

// Decodes one block. The count is read as a signed 16-bit value, so a damaged count above 32767
// gives no entries.
NodeBytes node_at(const std::string& f, int block, int B) {
    size_t base = static_cast<size_t>(block) * B;
    NodeBytes n{i32(f, base), i32(f, base + 4), i32(f, base + 8), static_cast<int16_t>(u16(f, base + 12)),
                u16(f, base + 14), {}, {}, {}, 0};
    // Leaf entries are 8 bytes (key offset, key length, value). Inner entries add a 4-byte child
    // and are 12 bytes.
    int size = n.kind == -1 ? 8 : 12;
    for (int i = 0; i < n.count; ++i) {
        size_t e = base + 16 + i * size;
        n.keys.push_back(f.substr(base + u16(f, e), u16(f, e + 2)));
        n.values.push_back(i32(f, e + 4));
        if (size == 12) n.children.push_back(i32(f, e + 8));
    }
    // For example, a 512-byte leaf holding two pairs that share one 5-byte key has key_start 507,
    // so used is 16 + 2 * 8 + 5 = 37.
    n.used = 16 + n.count * size + (B - n.key_start);
    return n;
}

struct Header {
    int block_size;
    int32_t root, block_count, first_leaf, last_leaf, free_list;
    int height;
};

Header header_of(const std::string& f) {
    // Header offsets: block size 0, root 2, block count 6, first leaf 10, last leaf 14, free list
    // 18 and height 22, with the check word at 24.
    return Header{u16(f, 0), i32(f, 2), i32(f, 6), i32(f, 10), i32(f, 14), i32(f, 18), u16(f, 22)};
}

// The length argument keeps the zero bytes at both ends, which a plain C-string constructor would
// drop.
const std::string physical_index = std::string("\0Physical Index\0", 16);

class IndexFile : public ::testing::Test {
protected:
    BTreeDrive drive;
    std::string name = BTreeDrive::dos("DATA.IDX");

    // Flushes so the cursor's changed blocks reach the file before it is read back.
    std::string bytes_after_flush(BTreeCursor* c) {
        EXPECT_EQ(bt_flush(c), 1);
        return BTreeDrive::read("DATA.IDX");
    }
};

TEST_F(IndexFile, NewFileIsOneBlockHoldingTheHeaderOfAnEmptyTree) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 512);
    ASSERT_NE(c, nullptr);
    std::string f = BTreeDrive::read("DATA.IDX");
    // A new file is only the header block, with block count 0 and root 0.
    ASSERT_EQ(f.size(), 512u);
    std::string expected(512, '\0');
    expected[1] = 0x02;   // block size 512
    expected[25] = 0x02;  // check word: the XOR of words 0 to 11 is 512
    EXPECT_EQ(f, expected);
    ASSERT_EQ(bt_close(c), 1);
    EXPECT_EQ(BTreeDrive::read("DATA.IDX"), expected);
}

TEST_F(IndexFile, FirstPairMakesBlockOneTheRootLeafByteForByte) {
    // Asking for block size 0 gives the default size of 512.
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 0);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(bt_insert(c, bytes(physical_index), length(physical_index), 0, 0), 1);
    std::string f = bytes_after_flush(c);
    // 1024 bytes are the header block 0 plus leaf block 1.
    ASSERT_EQ(f.size(), 1024u);
    Header h = header_of(f);
    EXPECT_EQ(h.block_size, 512);
    EXPECT_EQ(h.root, 1);
    EXPECT_EQ(h.block_count, 1);
    EXPECT_EQ(h.first_leaf, 1);
    EXPECT_EQ(h.last_leaf, 1);
    EXPECT_EQ(h.free_list, 0);
    EXPECT_EQ(h.height, 1);
    // Recomputes the check word as the XOR of the twelve header words and compares it with the
    // stored one.
    uint16_t check = 0;
    for (int i = 0; i < 24; i += 2) check ^= u16(f, i);
    EXPECT_EQ(u16(f, 24), check);
    EXPECT_EQ(f.substr(26, 512 - 26), std::string(512 - 26, '\0'));

    std::string leaf(512, '\0');
    // Leaf head: kind -1, previous 0 and next 0, then count 1 and key area start 0x01F0 = 496. The
    // one entry has key offset 496, length 16 and value 0. The 16-byte key fills bytes 496 to 511.
    std::string head = "\xFF\xFF\xFF\xFF" + std::string(8, '\0') + std::string("\x01\x00\xF0\x01", 4) +
                       std::string("\xF0\x01\x10\x00", 4) + std::string(4, '\0');
    leaf.replace(0, head.size(), head);
    leaf.replace(496, 16, physical_index);
    EXPECT_EQ(f.substr(512), leaf);
    ASSERT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, AnyChangeToTheCheckedHeaderBytesFailsTheNextOpen) {
    {
        BTreeCursor* c = bt_create(name.c_str(), nullptr, 512);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(bt_insert(c, bytes(physical_index), length(physical_index), 0, 0), 1);
        ASSERT_EQ(bt_close(c), 1);
    }
    const std::string good = BTreeDrive::read("DATA.IDX");
    // Flips bit 0x10 in each checked byte in turn. After each try the good header is patched back,
    // so every open sees exactly one changed byte.
    for (int offset = 0; offset < 24; ++offset) {
        SCOPED_TRACE("byte " + std::to_string(offset));
        std::string damaged = good;
        damaged[offset] = static_cast<char>(damaged[offset] ^ 0x10);
        BTreeDrive::patch("DATA.IDX", 0, damaged.substr(0, 26));
        EXPECT_EQ(bt_open(name.c_str(), nullptr), nullptr);
        // The block size itself is read first: a larger one is too big for the pool.
        if (offset >= 2) {
            EXPECT_EQ(bt_status, BT_BAD_CHECK_WORD);
        }
        // Reading the block size alone must also reject every damaged header with -1.
        EXPECT_EQ(bt_read_block_size(name.c_str()), -1);
        BTreeDrive::patch("DATA.IDX", 0, good.substr(0, 26));
    }
    BTreeCursor* c = bt_open(name.c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(bt_read_block_size(name.c_str()), 512);
    EXPECT_EQ(bt_close(c), 1);
}

// 484 is 512 - 28.
TEST_F(IndexFile, KeysUpToBlockSizeLess28AreAccepted) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 512);
    ASSERT_NE(c, nullptr);
    std::string longest(484, 'k'), too_long(485, 'k');
    // Resetting the status first makes the next check meaningful: the too-long key is refused with
    // -1 while bt_status stays BT_OK.
    bt_status = BT_OK;
    EXPECT_EQ(bt_insert(c, bytes(too_long), length(too_long), 1, 1), -1);
    EXPECT_EQ(bt_status, BT_OK);  // refused before anything, without a status
    EXPECT_EQ(bt_insert(c, bytes(longest), length(longest), 1, 1), 1);
    EXPECT_EQ(bt_replace(c, bytes(longest), length(longest), 1, bytes(too_long), length(too_long), 2, 1), -1);
    // Eleven pairs on the longest key cannot fit in one 512-byte block. Even with a shared copy,
    // 16 + 484 + 11 * 8 is over 512, so this forces splits with long separators.
    for (int i = 2; i < 12; ++i) ASSERT_EQ(bt_insert(c, bytes(longest), length(longest), i, 1), 1);
    std::string report;
    EXPECT_EQ(bt_check(c, &report), 1) << report;
    EXPECT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, BlockSizesAreAdjustedAndBoundedByThePool) {
    struct Case {
        int asked, made;
    } cases[] = {{0, 512}, {20, 38}, {-5, 38}, {37, 38}, {38, 38}, {100, 100}, {512, 512}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.asked);
        BTreeCursor* c = bt_create(name.c_str(), nullptr, k.asked);
        ASSERT_NE(c, nullptr);
        std::string f = BTreeDrive::read("DATA.IDX");
        EXPECT_EQ(f.size(), static_cast<size_t>(k.made));
        EXPECT_EQ(u16(f, 0), k.made);
        EXPECT_EQ(bt_read_block_size(name.c_str()), k.made);
        ASSERT_EQ(bt_close(c), 1);
    }
    // 513 is over the pool's limit, so nothing is created.
    EXPECT_EQ(bt_create(name.c_str(), nullptr, 513), nullptr);
    EXPECT_EQ(bt_status, BT_BLOCK_TOO_BIG);
}

TEST_F(IndexFile, AdjacentKeysEqualUnderTheComparisonShareOneCopy) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 512);
    ASSERT_NE(c, nullptr);
    // The keys differ only in letter case, and the default comparison orders them as equal, so the
    // second insert shares the first one's stored bytes.
    std::string lower("\x01" "abc\0", 5), upper("\x01" "ABC\0", 5);
    ASSERT_EQ(bt_insert(c, bytes(lower), 5, 100, 1), 1);
    ASSERT_EQ(bt_insert(c, bytes(upper), 5, 200, 1), 1);
    NodeBytes leaf = node_at(bytes_after_flush(c), 1, 512);
    ASSERT_EQ(leaf.count, 2);
    // key_start 507 means one 5-byte copy serves both entries.
    EXPECT_EQ(leaf.key_start, 512 - 5);
    EXPECT_EQ(leaf.keys[0], lower);
    EXPECT_EQ(leaf.keys[1], lower);  // the copy stored first
    int32_t value = 0;
    // A key search returns the first pair of the equal run, which has value 100. The pair search
    // matches on key and value together, so it finds 200 even though it is given the lower-case
    // key.
    EXPECT_EQ(bt_search(c, bytes(upper), 5, &value), BT_FOUND);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(bt_search_pair(c, bytes(lower), 5, 200, &value), BT_FOUND);
    EXPECT_EQ(value, 200);
    // A byte-order cursor on another file keeps them apart.
    BTreeCursor* b = bt_create(BTreeDrive::dos("BYTES.IDX").c_str(), bt_compare_bytes, 512);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(bt_insert(b, bytes(lower), 5, 100, 1), 1);
    ASSERT_EQ(bt_insert(b, bytes(upper), 5, 200, 1), 1);
    ASSERT_EQ(bt_flush(b), 1);
    NodeBytes apart = node_at(BTreeDrive::read("BYTES.IDX"), 1, 512);
    // Byte order keeps the keys distinct, so both copies are stored: 512 - 2 * 5.
    EXPECT_EQ(apart.key_start, 512 - 10);
    EXPECT_EQ(bt_close(b), 1);
    // Removing one of the sharing pair keeps the copy for the other.
    ASSERT_EQ(bt_delete(c, bytes(lower), 5, 100), 1);
    leaf = node_at(bytes_after_flush(c), 1, 512);
    ASSERT_EQ(leaf.count, 1);
    EXPECT_EQ(leaf.keys[0], lower);
    EXPECT_EQ(leaf.values[0], 200);
    EXPECT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, RemovingTheOnlyPairEmptiesTheTreeAndTheBlockIsReused) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 512);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(bt_insert(c, bytes(physical_index), 16, 0, 0), 1);
    ASSERT_EQ(bt_delete(c, bytes(physical_index), 16, 0), 1);
    // After the only pair is removed, the header shows an empty tree with block 1 on the free
    // list. The block count stays at 1, so the file does not shrink.
    std::string f = bytes_after_flush(c);
    Header h = header_of(f);
    EXPECT_EQ(h.root, 0);
    EXPECT_EQ(h.height, 0);
    EXPECT_EQ(h.first_leaf, 0);
    EXPECT_EQ(h.last_leaf, 0);
    EXPECT_EQ(h.free_list, 1);
    EXPECT_EQ(h.block_count, 1);
    EXPECT_EQ(i32(f, 512), 0);  // a free block's first field
    EXPECT_EQ(i32(f, 516), 0);  // end of the free list
    // Deleting from an empty tree fails with BT_EMPTY.
    EXPECT_EQ(bt_delete(c, bytes(physical_index), 16, 0), -1);
    EXPECT_EQ(bt_status, BT_EMPTY);
    // Inserting again takes block 1 back from the free list rather than growing the file.
    ASSERT_EQ(bt_insert(c, bytes(physical_index), 16, 0, 0), 1);
    h = header_of(bytes_after_flush(c));
    EXPECT_EQ(h.root, 1);
    EXPECT_EQ(h.free_list, 0);
    EXPECT_EQ(h.block_count, 1);
    EXPECT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, InsertRefusesExistingPairsAndEqualKeysWhenAskedTo) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 512);
    ASSERT_NE(c, nullptr);
    std::string k = "key";
    // The last argument 0 refuses a key equal to one already stored, and 1 allows it. Repeating an
    // exact key and value pair is refused either way.
    ASSERT_EQ(bt_insert(c, bytes(k), 3, 5, 0), 1);
    EXPECT_EQ(bt_insert(c, bytes(k), 3, 5, 1), -1);
    EXPECT_EQ(bt_status, BT_PAIR_EXISTS);
    // "KEY" has a new value but compares equal to "key", so it is refused only while equal keys
    // are not allowed.
    EXPECT_EQ(bt_insert(c, bytes("KEY"), 3, 6, 0), -1);
    EXPECT_EQ(bt_status, BT_EQUAL_KEY);
    EXPECT_EQ(bt_insert(c, bytes("KEY"), 3, 6, 1), 1);
    EXPECT_EQ(bt_close(c), 1);
}

// 64-byte blocks hold four entries with 3-byte keys (16 + 4 * 11 = 60).
std::string k3(int n) { return "k" + std::to_string(n); }

TEST_F(IndexFile, FullLeafSplitsNearTheMiddleOfItsBytes) {
    // A fifth 11-byte entry would need 16 + 5 * 11 = 71 bytes, over the 64 available, so the leaf
    // must split.
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 64);
    ASSERT_NE(c, nullptr);
    for (int n : {10, 20, 30, 40, 50}) ASSERT_EQ(bt_insert(c, bytes(k3(n)), 3, n, 1), 1);
    std::string f = bytes_after_flush(c);
    Header h = header_of(f);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.block_count, 3);
    // The split keeps two pairs in block 1, moves three to new block 2, and puts a new root in
    // block 3. The root's leftmost child is 1, and its single separator k30 leads to 2.
    NodeBytes left = node_at(f, 1, 64), right = node_at(f, 2, 64), root = node_at(f, 3, 64);
    EXPECT_EQ(left.keys, (std::vector<std::string>{"k10", "k20"}));
    EXPECT_EQ(right.keys, (std::vector<std::string>{"k30", "k40", "k50"}));
    EXPECT_EQ(left.next, 2);
    EXPECT_EQ(right.previous, 1);
    EXPECT_EQ(h.first_leaf, 1);
    EXPECT_EQ(h.last_leaf, 2);
    EXPECT_EQ(root.kind, 1);  // leftmost child
    EXPECT_EQ(root.keys, (std::vector<std::string>{"k30"}));
    EXPECT_EQ(root.children, (std::vector<int32_t>{2}));
    EXPECT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, FullLeafShiftsIntoItsRightSiblingInsteadOfSplitting) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 64);
    ASSERT_NE(c, nullptr);
    // The first five inserts split as above into {k10 k20} and {k30 k40 k50}. Then k11 and k12
    // fill the left leaf.
    for (int n : {10, 20, 30, 40, 50, 11, 12}) ASSERT_EQ(bt_insert(c, bytes(k3(n)), 3, n, 1), 1);
    // Leaf 1 holds k10 k11 k12 k20 and is full; leaf 2 has room for one more.
    BTreeCursor* on_k20 = bt_open(name.c_str(), nullptr);
    int32_t value = 0;
    ASSERT_EQ(bt_search(on_k20, bytes("k20"), 3, &value), BT_FOUND);
    // Inserting k13 into the full left leaf pushes its last pair, k20, into the right leaf. The
    // root's separator becomes the right leaf's new first pair.
    ASSERT_EQ(bt_insert(c, bytes("k13"), 3, 13, 1), 1);
    std::string f = bytes_after_flush(c);
    EXPECT_EQ(header_of(f).block_count, 3);  // no split
    EXPECT_EQ(node_at(f, 1, 64).keys, (std::vector<std::string>{"k10", "k11", "k12", "k13"}));
    EXPECT_EQ(node_at(f, 2, 64).keys, (std::vector<std::string>{"k20", "k30", "k40", "k50"}));
    NodeBytes root = node_at(f, 3, 64);
    EXPECT_EQ(root.keys, (std::vector<std::string>{"k20"}));  // the sibling's new first pair
    EXPECT_EQ(root.values, (std::vector<int32_t>{20}));
    // The cursor went with its pair.
    EXPECT_EQ(bt_value(on_k20, &value), 1);
    EXPECT_EQ(value, 20);
    std::string report;
    EXPECT_EQ(bt_check(c, &report), 1) << report;
    EXPECT_EQ(bt_close(on_k20), 1);
    EXPECT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, IncreasingKeysGrowTheTreeOneLevelAtATime) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 64);
    ASSERT_NE(c, nullptr);
    int height = 1;
    for (int n = 100; n < 600; ++n) {
        // Length 4 covers the whole key, such as "k100". Each insert may raise the height by at
        // most one level.
        ASSERT_EQ(bt_insert(c, bytes(k3(n)), 4, n, 1), 1);
        int now = header_of(bytes_after_flush(c)).height;
        ASSERT_TRUE(now == height || now == height + 1) << n;
        height = now;
    }
    EXPECT_GE(height, 4);
    std::string f = bytes_after_flush(c);
    Header h = header_of(f);
    // The leaf chain holds every key in order.
    int expected = 100;
    // Follows next links from the first leaf. It expects keys k100 to k599 in order and expects
    // the leaf with no next link to be the header's last leaf.
    for (int32_t leaf = h.first_leaf; leaf != 0;) {
        NodeBytes n = node_at(f, leaf, 64);
        for (const std::string& key : n.keys) EXPECT_EQ(key, k3(expected++));
        if (n.next == 0) {
            EXPECT_EQ(leaf, h.last_leaf);
        }
        leaf = n.next;
    }
    EXPECT_EQ(expected, 600);
    EXPECT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, UnderfullLeafMergesIntoItsLeftNeighbourOnlyBelowThreeQuarters) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 512);
    ASSERT_NE(c, nullptr);
    // Keys are 44 bytes, such as "mmm...m1000", and all distinct, so no copies are shared.
    auto key = [](int n) { return std::string(40, 'm') + std::to_string(1000 + n); };  // 44 bytes
    // Inserts until the root leaf first splits, leaving two leaves under an inner root.
    for (int n = 0; header_of(bytes_after_flush(c)).height < 2; ++n)
        ASSERT_EQ(bt_insert(c, bytes(key(n)), 44, n, 1), 1);
    // Two leaves under the root; take pairs out of the right one.
    for (int removal = 0;; ++removal) {
        std::string f = bytes_after_flush(c);
        Header h = header_of(f);
        NodeBytes root = node_at(f, h.root, 512);
        ASSERT_EQ(root.count, 1);
        NodeBytes left = node_at(f, root.kind, 512), right = node_at(f, root.children[0], 512);
        ASSERT_GE(right.count, 2);
        // Each removal frees one 8-byte entry and one 44-byte key. For example, a right leaf using
        // 300 bytes uses 248 after the removal.
        int right_after = right.used - (8 + 44);
        // A merge is expected only when the right leaf falls below 372 bytes and the two leaves
        // together, counting one 16-byte head, would stay below 372.
        bool merge = right_after < 372 && left.used + right_after - 16 < 372;
        ASSERT_EQ(bt_delete(c, bytes(right.keys[0]), 44, right.values[0]), 1);
        f = bytes_after_flush(c);
        Header after = header_of(f);
        ASSERT_EQ(after.height == 1, merge) << "removal " << removal;
        if (merge) {
            // After a merge the left leaf becomes the root. It holds every remaining pair, and the
            // inner root and its separator are gone.
            EXPECT_EQ(after.root, root.kind);
            EXPECT_EQ(node_at(f, after.root, 512).count, left.count + right.count - 1);
            EXPECT_EQ(left.used + right_after - 16, node_at(f, after.root, 512).used);
            EXPECT_GT(removal, 0);  // the first removals left the pair too big to merge
            break;
        }
    }
    std::string report;
    EXPECT_EQ(bt_check(c, &report), 1) << report;
    EXPECT_EQ(bt_close(c), 1);
}

TEST_F(IndexFile, ReplacingByItselfOrByAnExistingPairChangesNothing) {
    BTreeCursor* c = bt_create(name.c_str(), nullptr, 64);
    ASSERT_NE(c, nullptr);
    for (int n = 10; n < 40; ++n) ASSERT_EQ(bt_insert(c, bytes(k3(n)), 3, n, 1), 1);
    std::string before = bytes_after_flush(c);
    // K15 with value 15 is the same pair under the default comparison, so the replace succeeds
    // without changing any bytes.
    EXPECT_EQ(bt_replace(c, bytes("k15"), 3, 15, bytes("K15"), 3, 15, 1), 1);
    EXPECT_EQ(bt_replace(c, bytes("k15"), 3, 15, bytes("k16"), 3, 16, 1), -1);
    EXPECT_EQ(bt_status, BT_PAIR_EXISTS);
    // (k15, 99) is not stored, so there is nothing to replace.
    EXPECT_EQ(bt_replace(c, bytes("k15"), 3, 99, bytes("k99"), 3, 99, 1), -1);
    EXPECT_EQ(bt_status, BT_NO_SUCH_PAIR);
    // With equal keys refused, replacing by k16 fails because k16 is already stored with another
    // value.
    EXPECT_EQ(bt_replace(c, bytes("k15"), 3, 15, bytes("k16"), 3, 99, 0), -1);
    EXPECT_EQ(bt_status, BT_EQUAL_KEY);
    // None of the four calls above may change a byte of the file.
    EXPECT_EQ(bytes_after_flush(c), before);
    // Same key, new value: with equal keys refused, this still works because the only equal key is
    // the pair being replaced.
    EXPECT_EQ(bt_replace(c, bytes("k15"), 3, 15, bytes("k15"), 3, 77, 0), 1);
    int32_t value = 0;
    EXPECT_EQ(bt_search(c, bytes("k15"), 3, &value), BT_FOUND);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(bt_close(c), 1);
}

}  // namespace
