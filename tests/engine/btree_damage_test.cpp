// Damaged index files: every count, offset, length and block number read from
// the file is checked before use. Damage gives a failed read (or a free block
// met in the tree), the integrity walk names the block at fault, and nothing
// crashes or loops.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "engine/btree.h"
#include "tests/engine/btree_test_support.h"

namespace {

// Blocks of 64 bytes keep nodes small, so the 40 keys that build() inserts give a tree at least
// three levels high, which build() checks.
constexpr int B = 64;

// Every key is six characters long for n from 0 to 899, matching the length 6 passed everywhere.
// For example, key(0) is "key100" and key(45) is "key145".
std::string key(int n) { return "key" + std::to_string(100 + n); }

// Writes the low byte first, so put16(f, 0, 512) stores 0x00 then 0x02.
void put16(std::string& f, size_t at, int v) {
    f[at] = static_cast<char>(v & 0xFF);
    f[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Writes the low 16 bits before the high 16 bits. Masking keeps the two's-complement bits, so -1
// becomes four 0xFF bytes.
void put32(std::string& f, size_t at, int32_t v) {
    put16(f, at, v & 0xFFFF);
    put16(f, at + 2, (v >> 16) & 0xFFFF);
}
// Reads an unsigned little-endian 16-bit value in the range 0 to 65535.
int get16(const std::string& f, size_t at) { return static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8; }
int32_t get32(const std::string& f, size_t at) { return static_cast<int32_t>(get16(f, at) | get16(f, at + 2) << 16); }
// XORs the twelve 16-bit words in header bytes 0 to 23 and stores the result at byte 24. Header
// damage needs this so that opening does not stop at the check word and the damaged field itself
// is what gets judged.
void fix_check_word(std::string& f) {
    int x = 0;
    for (int i = 0; i < 24; i += 2) x ^= get16(f, i);
    put16(f, 24, x);
}

// Holds block numbers read from the built file's header: the root from offset 2, the block count
// from 6 and the first leaf from 10. The second leaf is reached through the first leaf's next link
// at offset 8 in its block.
struct Layout {
    int32_t root, first_leaf, second_leaf, block_count;
};

struct Damage {
    const char* what;
    // Damages the file; returns the block that the integrity walk must name.
    std::function<int32_t(std::string&, const Layout&)> apply;
};

// Node fields sit at these offsets in a block: 0 holds the leftmost child (or -1 in a leaf), 8 the
// next link, 12 the count and 14 the key area start. Entries start at 16 with a key offset, a key
// length and a value; inner entries add a child at +8. So "child link 0" overwrites the root's
// first entry child.
const Damage damages[] = {
    {"leaf claiming 5000 entries",
     [](std::string& f, const Layout& l) { put16(f, l.first_leaf * B + 12, 5000); return l.first_leaf; }},
    {"key offset past the block",
     [](std::string& f, const Layout& l) { put16(f, l.second_leaf * B + 16, 200); return l.second_leaf; }},
    {"negative key length",
     [](std::string& f, const Layout& l) { put16(f, l.first_leaf * B + 18, 0xFFFF); return l.first_leaf; }},
    {"key area start beyond the block",
     [](std::string& f, const Layout& l) { put16(f, l.first_leaf * B + 14, 900); return l.first_leaf; }},
    {"child link 0",
     [](std::string& f, const Layout& l) { put32(f, l.root * B + 16 + 8, 0); return l.root; }},
    {"child link beyond the block count",
     [](std::string& f, const Layout& l) { put32(f, l.root * B + 16 + 8, 99999); return l.root; }},
    {"leftmost child beyond the block count",
     [](std::string& f, const Layout& l) { put32(f, l.root * B, 7777); return l.root; }},
    {"free block in the tree",
     [](std::string& f, const Layout& l) { put32(f, l.first_leaf * B, 0); return l.first_leaf; }},
    {"sibling chain cycle",
     [](std::string& f, const Layout& l) { put32(f, l.first_leaf * B + 8, l.first_leaf); return l.first_leaf; }},
    {"entries out of order",
     [](std::string& f, const Layout& l) {
         // e is the first leaf's first entry. a and b are the values of its first two entries, and
         // ka and kb are their keys, cut from the block using each entry's offset and length.
         size_t e = l.first_leaf * B + 16;
         int32_t a = get32(f, e + 4), b = get32(f, e + 8 + 4);
         std::string ka = f.substr(l.first_leaf * B + get16(f, e), get16(f, e + 2));
         std::string kb = f.substr(l.first_leaf * B + get16(f, e + 8), get16(f, e + 10));
         // If the two keys are equal, swapping the values puts the pairs out of order by value.
         // Otherwise, byte 3 of the second key is overwritten; for example, "key101" becomes
         // "key001", which sorts below "key100".
         if (ka == kb) {
             put32(f, e + 4, b);
             put32(f, e + 12, a);
         } else {
             f[l.first_leaf * B + get16(f, e + 8) + 3] = '0';  // second key below the first
         }
         return l.first_leaf;
     }},
    {"free list naming the root",
     [](std::string& f, const Layout& l) {
         // Header offset 18 is the free-list head. Pointing it at the root makes a block in use
         // also appear free.
         put32(f, 18, l.root);
         fix_check_word(f);
         return l.root;
     }},
    {"block count beyond the end of the file",
     [](std::string& f, const Layout& l) {
         // Header offset 6 is the block count. Raising it by 5 names blocks past the file's end,
         // and the walk is expected to name the last of them.
         put32(f, 6, l.block_count + 5);
         fix_check_word(f);
         return l.block_count + 5;
     }},
    {"height one too many",
     [](std::string& f, const Layout& l) {
         // Header offset 22 is the height. With one level too many, the walk expects another level
         // below the leaves, so the first leaf is named.
         put16(f, 22, get16(f, 22) + 1);
         fix_check_word(f);
         return l.first_leaf;
     }},
    {"lost block",
     [](std::string& f, const Layout& l) {
         // Appends one zeroed block and marks it as a leaf with kind -1. The block count grows to
         // cover it, but nothing in the tree links to it. Block n starts at n * B because block 0
         // holds the header, so the new block is number block_count + 1.
         put32(f, 6, l.block_count + 1);
         f += std::string(B, '\0');
         put32(f, (l.block_count + 1) * B, -1);
         fix_check_word(f);
         return l.block_count + 1;
     }},
};

class DamagedFile : public ::testing::TestWithParam<Damage> {
protected:
    BTreeDrive drive;
    std::string name = BTreeDrive::dos("D.IDX");

    // Inserts 40 pairs whose value is their key's number, with equal keys allowed. It then closes
    // the file and reads the layout from the bytes on disk.
    Layout build() {
        BTreeCursor* c = bt_create(name.c_str(), nullptr, B);
        EXPECT_NE(c, nullptr);
        for (int n = 0; n < 40; ++n) EXPECT_EQ(bt_insert(c, bytes(key(n)), 6, n, 1), 1);
        EXPECT_EQ(bt_close(c), 1);
        std::string f = BTreeDrive::read("D.IDX");
        Layout l{get32(f, 2), get32(f, 10), 0, get32(f, 6)};
        l.second_leaf = get32(f, l.first_leaf * B + 8);
        EXPECT_GE(get16(f, 22), 3);
        return l;
    }
};

::testing::AssertionResult failed_as_damage(int result) {
    // Any result other than -1 counts as a normal outcome. A -1 passes only with one of the
    // statuses listed here; any other status fails and is shown in the message.
    if (result != -1) return ::testing::AssertionSuccess();
    switch (bt_status) {
        case BT_READ_FAILED:
        case BT_FREE_BLOCK_IN_TREE:
        case BT_BAD_CURSOR_INDEX:
        case BT_NEW_BLOCK_FAILED:
        case BT_PAIR_EXISTS:
        case BT_NO_SUCH_PAIR:
            return ::testing::AssertionSuccess();
        default:
            return ::testing::AssertionFailure() << "status " << bt_status;
    }
}

// Opening must still succeed, because every damage leaves a header that passes the open checks.
// The integrity walk must then return 0 and name the block at fault. After that, every call only
// has to return normally or fail with a damage status.
TEST_P(DamagedFile, IsReportedNeverFollowedBlindly) {
    Layout layout = build();
    std::string f = BTreeDrive::read("D.IDX");
    int32_t at_fault = GetParam().apply(f, layout);
    // Removes the host file first, then writes the damaged bytes under the same file name in the
    // drive's directory.
    std::remove(BTreeDrive::host("D.IDX").c_str());
    drive.dir().write(std::filesystem::path(BTreeDrive::host("D.IDX")).filename().string(), f);

    BTreeCursor* c = bt_open(name.c_str(), nullptr);
    ASSERT_NE(c, nullptr) << "status " << bt_status;
    std::string report;
    EXPECT_EQ(bt_check(c, &report), 0);
    EXPECT_NE(report.find("block " + std::to_string(at_fault) + ":"), std::string::npos) << report;

    int32_t value = 0;
    // Searches 45 keys, so the last five were never inserted and must come back not found or
    // failed.
    for (int n = 0; n < 45; ++n) {
        int r = bt_search(c, bytes(key(n)), 6, &value);
        EXPECT_TRUE(failed_as_damage(r)) << key(n);
    }
    // The step caps, 200 forward and 400 in all, end both walks even when damage such as the
    // sibling cycle would otherwise keep bt_next or bt_prev returning 1.
    int steps = 0;
    for (int r = bt_next(c, &value); r == 1 && steps < 200; r = bt_next(c, &value)) ++steps;
    for (int r = bt_prev(c, &value); r == 1 && steps < 400; r = bt_prev(c, &value)) ++steps;
    EXPECT_TRUE(failed_as_damage(bt_last(c, &value)));
    // Inserts keys 40 to 59, which were never in the file, so a working tree would take them.
    for (int n = 40; n < 60; ++n) EXPECT_TRUE(failed_as_damage(bt_insert(c, bytes(key(n)), 6, n, 1)));
    // Deletes every third key from 0 to 57. Keys from 40 upward may or may not have been inserted.
    for (int n = 0; n < 60; n += 3) EXPECT_TRUE(failed_as_damage(bt_delete(c, bytes(key(n)), 6, n)));
    EXPECT_TRUE(failed_as_damage(bt_replace(c, bytes(key(1)), 6, 1, bytes(key(99)), 6, 99, 1)));
    // The final check's result is not tested; it only has to run over a tree the calls above may
    // have changed.
    bt_check(c, &report);
    bt_close(c);
}

// Turns each description into a test name by replacing every non-alphanumeric character with '_'.
// For example, "child link 0" becomes "child_link_0".
INSTANTIATE_TEST_SUITE_P(Damages, DamagedFile, ::testing::ValuesIn(damages), [](const auto& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace

namespace {

// Headers whose check word is right but whose numbers cannot be: refused at
// the first open rather than followed.
TEST(DamagedHeader, NonsenseWithAGoodCheckWordIsRefusedAtOpen) {
    // Each case rewrites one header field, given as its offset and width of 2 or 4 bytes, and
    // names the status the refused open must set.
    struct Case {
        const char* what;
        size_t offset;
        int width;
        int32_t value;
        int16_t status;
    } cases[] = {
        {"block size too small to hold the header", 0, 2, 20, BT_READ_FAILED},
        {"block size below 38", 0, 2, 30, BT_READ_FAILED},
        {"block size 0", 0, 2, 0, BT_CANNOT_OPEN},
        {"negative block count", 6, 4, -1, BT_READ_FAILED},
        {"root beyond the block count", 2, 4, 9, BT_READ_FAILED},
        {"free list beyond the block count", 18, 4, 9, BT_READ_FAILED},
        {"negative height", 22, 2, 0xFFFF, BT_READ_FAILED},
        {"height without a root", 22, 2, 0, BT_READ_FAILED},
        {"block count past 2 GB", 6, 4, 0x7FFFFFF0, BT_READ_FAILED},
    };
    BTreeDrive drive;
    std::string name = BTreeDrive::dos("H.IDX");
    // A small file of 10 pairs in 64-byte blocks. Every case below changes only its header.
    BTreeCursor* c = bt_create(name.c_str(), nullptr, B);
    ASSERT_NE(c, nullptr);
    for (int n = 0; n < 10; ++n) ASSERT_EQ(bt_insert(c, bytes(key(n)), 6, n, 1), 1);
    ASSERT_EQ(bt_close(c), 1);
    const std::string good = BTreeDrive::read("H.IDX");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::string f = good;
        // A 2-byte value of 0xFFFF is -1 when read as a signed height.
        if (k.width == 2) put16(f, k.offset, k.value);
        else put32(f, k.offset, k.value);
        fix_check_word(f);
        // Rewrites only the first 26 bytes of the file: the checked header fields plus the check
        // word.
        BTreeDrive::patch("H.IDX", 0, f.substr(0, 26));
        EXPECT_EQ(bt_open(name.c_str(), nullptr), nullptr);
        EXPECT_EQ(bt_status, k.status);
    }
    // Restoring the good header must give a file that opens and checks clean. This shows that the
    // patches touched nothing else.
    BTreeDrive::patch("H.IDX", 0, good.substr(0, 26));
    c = bt_open(name.c_str(), nullptr);
    ASSERT_NE(c, nullptr);
    std::string report;
    EXPECT_EQ(bt_check(c, &report), 1) << report;
    EXPECT_EQ(bt_close(c), 1);
}

}  // namespace
