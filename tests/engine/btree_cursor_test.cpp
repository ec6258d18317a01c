// Cursors: search results, stepping across leaves and off the ends, marks,
// reading the pair under a cursor, the cursor rules on removal, shared file
// objects, and the layer's refusals of closed cursors and uninitialised use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/btree.h"
#include "tests/engine/btree_test_support.h"

namespace {

// Two-digit numbers give five-byte keys, so k(10) is "key10", matching the length 5 the tests
// pass.
std::string k(int n) {
    return "key" + std::to_string(n);
}  // "key10" .. "key99": 5 bytes

// Each test starts with a fresh C.IDX made with 64-byte blocks and no compare function; `tree` is
// the creating cursor and other cursors share its file.
class Cursor : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(drive.initialised());
        tree = bt_create(name.c_str(), nullptr, 64);
        ASSERT_NE(tree, nullptr);
    }
    void TearDown() override {
        // Guarded because some tests shut the layer down themselves and a second shutdown is
        // refused.
        if (bt_initialised()) bt_shutdown();
    }
    // Keys key10, key12, ... (even numbers) with the number as value; 64-byte
    // blocks hold at most three of them per leaf.
    void fill(int from = 10, int to = 40) {
        // Fifteen keys, key10 to key38, each valued by its number, so values alone identify pairs.
        for (int n = from; n < to; n += 2) ASSERT_EQ(bt_insert(tree, bytes(k(n)), 5, n, 1), 1);
    }
    BTreeCursor* cursor() { return bt_open(name.c_str(), nullptr); }
    // Any result but 1 comes back as "state n" so a failed expectation shows the code; relies on
    // bt_key ending short keys with NUL, as shown below.
    std::string key_under(BTreeCursor* c) {
        uint8_t buffer[64];
        int r = bt_key(c, buffer, sizeof buffer);
        if (r != 1) return "state " + std::to_string(r);
        return reinterpret_cast<char*>(buffer);
    }

    BTreeDrive drive;
    std::string name = BTreeDrive::dos("C.IDX");
    BTreeCursor* tree = nullptr;
};

TEST_F(Cursor, EmptyTree) {
    // With no pairs every move reports an end and nothing writes value, which stays -1.
    BTreeCursor* c = cursor();
    int32_t value = -1;
    EXPECT_EQ(bt_search(c, bytes("a"), 1, &value), BT_END);
    EXPECT_EQ(bt_last(c, &value), BT_BEGIN);
    EXPECT_EQ(bt_next(c, &value), BT_END);
    EXPECT_EQ(bt_prev(c, &value), BT_BEGIN);
    EXPECT_EQ(bt_value(c, &value), BT_BEGIN);
    EXPECT_EQ(value, -1);
}

TEST_F(Cursor, SearchLandsOnTheFirstPairNotBelowTheKey) {
    fill();
    BTreeCursor* c = cursor();
    int32_t value = 0;
    struct Case {
        std::string key;
        int result;
        int32_t value;
    } cases[] = {
        {"key10", BT_FOUND, 10}, {"KEY24", BT_FOUND, 24}, {"key25", BT_GREATER, 26}, {"key", BT_GREATER, 10},
        {"", BT_GREATER, 10},    {"key38", BT_FOUND, 38}, {"key39", BT_END, 0},      {"z", BT_END, 0},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.key);
        value = 0;
        EXPECT_EQ(bt_search(c, bytes(t.key), length(t.key), &value), t.result);
        EXPECT_EQ(value, t.value);
    }
    EXPECT_EQ(bt_search_pair(c, bytes("key20"), 5, 20, &value), BT_FOUND);
    // No pair (key20, 21) exists, so the search lands on key22 with value 22.
    EXPECT_EQ(bt_search_pair(c, bytes("key20"), 5, 21, &value), BT_GREATER);
    EXPECT_EQ(value, 22);
    // (key20, 19) sorts before (key20, 20), so that pair is the result but reported as GREATER
    // since the value differs.
    EXPECT_EQ(bt_search_pair(c, bytes("key20"), 5, 19, &value), BT_GREATER);
    EXPECT_EQ(value, 20);
}

TEST_F(Cursor, SteppingCrossesLeavesAndStopsAtTheEnds) {
    fill();
    BTreeCursor* c = cursor();
    int32_t value = 0;
    std::vector<int32_t> forward, backward;
    while (bt_next(c, &value) == 1) forward.push_back(value);
    EXPECT_EQ(bt_next(c, &value), BT_END);
    while (bt_prev(c, &value) == 1) backward.push_back(value);
    EXPECT_EQ(bt_prev(c, &value), BT_BEGIN);
    std::vector<int32_t> expected;
    for (int n = 10; n < 40; n += 2) expected.push_back(n);
    EXPECT_EQ(forward, expected);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);
    // From the end, one step back is the last pair; bt_last agrees.
    ASSERT_EQ(bt_search(c, bytes("z"), 1, &value), BT_END);
    EXPECT_EQ(bt_prev(c, &value), 1);
    EXPECT_EQ(value, 38);
    EXPECT_EQ(bt_next(c, &value), BT_END);
    EXPECT_EQ(bt_last(c, &value), 1);
    EXPECT_EQ(value, 38);
    EXPECT_EQ(key_under(c), "key38");
    int n = 0;
    EXPECT_EQ(bt_key_length(c, &n), 1);
    EXPECT_EQ(n, 5);
}

TEST_F(Cursor, KeyCopiesAtMostTheBufferAndEndsShortKeysWithNul) {
    fill();
    BTreeCursor* c = cursor();
    int32_t value = 0;
    ASSERT_EQ(bt_search(c, bytes("key12"), 5, &value), BT_FOUND);
    uint8_t buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // A buffer of 3 takes only "key" with no NUL; exactly 5 takes "key12" still without one; only
    // 8 leaves room for the NUL.
    EXPECT_EQ(bt_key(c, buffer, 3), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "key#####");
    EXPECT_EQ(bt_key(c, buffer, 5), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 8), "key12###");
    EXPECT_EQ(bt_key(c, buffer, 8), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), std::string("key12\0", 6));
    BTreeCursor* fresh = cursor();
    // An unpositioned cursor has no key and reports BT_BEGIN.
    EXPECT_EQ(bt_key(fresh, buffer, 8), BT_BEGIN);
}

TEST_F(Cursor, CursorStaysOnItsPairOrMovesToTheFollowingOneWhenItGoes) {
    fill();
    BTreeCursor* c = cursor();
    int32_t value = 0;
    ASSERT_EQ(bt_search(c, bytes("key20"), 5, &value), BT_FOUND);
    // Removing an earlier pair leaves the cursor on key20; removing its own pair moves it to
    // key22.
    ASSERT_EQ(bt_delete(tree, bytes("key18"), 5, 18), 1);
    EXPECT_EQ(bt_value(c, &value), 1);
    EXPECT_EQ(value, 20);
    ASSERT_EQ(bt_delete(tree, bytes("key20"), 5, 20), 1);
    EXPECT_EQ(bt_value(c, &value), 1);
    EXPECT_EQ(value, 22);
    EXPECT_EQ(key_under(c), "key22");
    // Removing every pair after it walks it to the end.
    for (int n = 22; n < 40; n += 2) ASSERT_EQ(bt_delete(tree, bytes(k(n)), 5, n), 1);
    EXPECT_EQ(bt_value(c, &value), BT_END);
    // Stepping back from the end gives 16, because key18 and key20 are already gone.
    EXPECT_EQ(bt_prev(c, &value), 1);
    EXPECT_EQ(value, 16);
    std::string report;
    EXPECT_EQ(bt_check(tree, &report), 1) << report;
}

TEST_F(Cursor, LastPairOfALeafStaysWhenAnEarlierGoesAndMovesToTheNextLeafWhenItGoes) {
    fill();
    ASSERT_EQ(bt_flush(tree), 1);
    std::string f = BTreeDrive::read("C.IDX");
    // Little-endian readers over the flushed file bytes.
    auto u16 = [&](size_t at) { return static_cast<uint8_t>(f[at]) | static_cast<uint8_t>(f[at + 1]) << 8; };
    auto i32 = [&](size_t at) { return static_cast<int32_t>(u16(at) | u16(at + 2) << 16); };
    // The code reads a block number at byte 10 and multiplies by the 64-byte block size; within
    // that block the count is at 12, eight-byte pairs start at 16 with the value in their last
    // four bytes, and the number at 8 is taken as the next leaf.
    size_t first_leaf = static_cast<size_t>(i32(10)) * 64;
    int count = u16(first_leaf + 12);
    // At least two pairs keeps the last pair apart from key10, which is removed first.
    ASSERT_GE(count, 2);
    int32_t last_value = i32(first_leaf + 16 + (count - 1) * 8 + 4);
    int32_t next_first = i32(static_cast<size_t>(i32(first_leaf + 8)) * 64 + 16 + 4);
    BTreeCursor* c = cursor();
    int32_t value = 0;
    ASSERT_EQ(bt_search_pair(c, bytes(k(last_value)), 5, last_value, &value), BT_FOUND);
    ASSERT_EQ(bt_delete(tree, bytes("key10"), 5, 10), 1);
    EXPECT_EQ(bt_value(c, &value), 1);
    EXPECT_EQ(value, last_value);
    ASSERT_EQ(bt_delete(tree, bytes(k(last_value)), 5, last_value), 1);
    EXPECT_EQ(bt_value(c, &value), 1);
    EXPECT_EQ(value, next_first);
}

TEST_F(Cursor, MarksSaveAndRestorePositions) {
    fill();
    BTreeCursor* c = cursor();
    int32_t value = 0;
    // Without a mark the call fails with -1 and sets bt_status.
    EXPECT_EQ(bt_goto_mark(c, &value), -1);
    EXPECT_EQ(bt_status, BT_NO_MARK);
    ASSERT_EQ(bt_search(c, bytes("z"), 1, &value), BT_END);
    ASSERT_EQ(bt_mark(c), 1);
    ASSERT_EQ(bt_search(c, bytes("key20"), 5, &value), BT_FOUND);
    // A mark set at the end restores the end.
    EXPECT_EQ(bt_goto_mark(c, &value), BT_END);
    ASSERT_EQ(bt_search(c, bytes("key24"), 5, &value), BT_FOUND);
    ASSERT_EQ(bt_mark(c), 1);
    ASSERT_EQ(bt_next(c, &value), 1);
    // The mark follows its pair like a cursor.
    ASSERT_EQ(bt_delete(tree, bytes("key10"), 5, 10), 1);
    // key10 gone and seven odd keys inserted before key24 can split and shift leaves, yet the mark
    // still finds key24.
    for (int n = 11; n < 24; n += 2) ASSERT_EQ(bt_insert(tree, bytes(k(n)), 5, n, 1), 1);
    EXPECT_EQ(bt_goto_mark(c, &value), 1);
    EXPECT_EQ(value, 24);
    ASSERT_EQ(bt_delete(tree, bytes("key24"), 5, 24), 1);
    EXPECT_EQ(bt_goto_mark(c, &value), 1);
    // Like a cursor, a mark on a removed pair moves to the following pair.
    EXPECT_EQ(value, 26);
    std::string report;
    EXPECT_EQ(bt_check(tree, &report), 1) << report;
}

TEST_F(Cursor, SecondOpenSharesTheFileAndTheLastCloseClosesIt) {
    fill();
    ASSERT_EQ(bt_flush(tree), 1);
    BTreeCursor* second = cursor();
    ASSERT_NE(second, nullptr);
    // Damage the header on disk: the shared file object does not read it again.
    BTreeDrive::patch("C.IDX", 24, "\x55\x55");
    BTreeCursor* third = cursor();
    ASSERT_NE(third, nullptr);
    ASSERT_EQ(bt_close(tree), 1);
    ASSERT_EQ(bt_close(third), 1);
    int32_t value = 0;
    // second still works after the other two cursors on the file are closed.
    EXPECT_EQ(bt_search(second, bytes("key30"), 5, &value), BT_FOUND);
    // The header is written again at the close, so the file opens afterwards.
    ASSERT_EQ(bt_insert(second, bytes("key99"), 5, 99, 1), 1);
    ASSERT_EQ(bt_close(second), 1);
    BTreeCursor* reopened = cursor();
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(bt_search(reopened, bytes("key99"), 5, &value), BT_FOUND);
    // Leaves `tree` pointing at an open cursor instead of the one closed above.
    tree = reopened;
}

TEST_F(Cursor, ClosedCursorsAndAnUninitialisedLayerAreRefused) {
    BTreeCursor* c = cursor();
    ASSERT_EQ(bt_close(c), 1);
    int32_t value = 0;
    EXPECT_EQ(bt_next(c, &value), -1);
    EXPECT_EQ(bt_status, BT_NOT_OPEN_CURSOR);
    // Both reads and writes through a closed cursor are refused with BT_NOT_OPEN_CURSOR.
    EXPECT_EQ(bt_insert(c, bytes("a"), 1, 1, 1), -1);
    EXPECT_EQ(bt_status, BT_NOT_OPEN_CURSOR);
    EXPECT_EQ(bt_close(c), -1);
    EXPECT_EQ(bt_open(BTreeDrive::dos("NONE.IDX").c_str(), nullptr), nullptr);
    EXPECT_EQ(bt_status, BT_CANNOT_OPEN);
    // The file open under `tree` cannot be created again.
    EXPECT_EQ(bt_create(name.c_str(), nullptr, 64), nullptr);
    EXPECT_EQ(bt_status, BT_CANNOT_CREATE);
    // A second bt_init while running is refused and leaves the layer as it was.
    EXPECT_EQ(bt_init(512, 22), -1);
    EXPECT_EQ(bt_status, BT_ALREADY_INITIALISED);
    EXPECT_EQ(bt_shutdown(), 1);
    // Shutdown works once; a second call reports the layer as not initialised, as do open and
    // create.
    EXPECT_EQ(bt_shutdown(), -1);
    EXPECT_EQ(bt_status, BT_NOT_INITIALISED);
    EXPECT_EQ(bt_open(name.c_str(), nullptr), nullptr);
    EXPECT_EQ(bt_status, BT_NOT_INITIALISED);
    EXPECT_EQ(bt_create(name.c_str(), nullptr, 64), nullptr);
    EXPECT_EQ(bt_status, BT_NOT_INITIALISED);
    // Shut-down closed the file and wrote it: it opens again after a new start.
    ASSERT_EQ(bt_init(512, 22), 1);
    BTreeCursor* again = cursor();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(bt_close(again), 1);
}

}  // namespace

namespace {

TEST_F(Cursor, ShutDownClosesOpenCursorsAndWritesTheirFiles) {
    fill();
    // A second file with its own compare function and 128-byte blocks, open alongside `tree` and
    // an unnamed third cursor when shutdown runs.
    BTreeCursor* other = bt_create(BTreeDrive::dos("OTHER.IDX").c_str(), bt_compare_bytes, 128);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(bt_insert(other, bytes("x"), 1, 7, 1), 1);
    ASSERT_NE(cursor(), nullptr);
    ASSERT_EQ(bt_shutdown(), 1);
    ASSERT_EQ(bt_init(512, 22), 1);
    int32_t value = 0;
    BTreeCursor* a = cursor();
    ASSERT_NE(a, nullptr);
    // Both files keep their pairs across shutdown and a new bt_init, and both pass bt_check.
    EXPECT_EQ(bt_search(a, bytes("key38"), 5, &value), BT_FOUND);
    BTreeCursor* b = bt_open(BTreeDrive::dos("OTHER.IDX").c_str(), bt_compare_bytes);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(bt_search(b, bytes("x"), 1, &value), BT_FOUND);
    EXPECT_EQ(value, 7);
    std::string report;
    EXPECT_EQ(bt_check(a, &report), 1) << report;
    EXPECT_EQ(bt_check(b, &report), 1) << report;
}

}  // namespace

namespace {

// Reduces any comparison result to -1, 0 or 1, since only the sign is specified.
int sign(int v) {
    return (v > 0) - (v < 0);
}

// The default order folds A..Z onto a..z and compares unsigned bytes, then
// lengths; equal runs longer than a machine word must not hide a difference
// or a fold behind them.
TEST(KeyOrder, DefaultOrderFoldsLettersAndComparesBytesThenLengths) {
    struct Case {
        std::string a, b;
        int expected;
    };
    // The run puts differences after 8, 16 and 20 equal bytes, across word-sized chunks.
    const std::string run = "0123456789abcdefghij";  // 20 equal bytes
    const Case cases[] = {
        {"abc", "ABC", 0},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"", "", 0},
        {"A", "[", 1},      // 'A' folds to 'a', above '['
        {"a", "\xE9", -1},  // bytes are unsigned
        {run + "X", run + "x", 0},
        {run + "Xa", run + "xb", -1},
        {run + "Z", run + "_", 1},
        {run.substr(0, 8) + "Q" + run, run.substr(0, 8) + "q" + run, 0},
        {run.substr(0, 16) + "M", run.substr(0, 16) + "N", -1},
        {run + run, run + run.substr(0, 19), 1},
        {"ABCDEFGHIJKLMNOP", "abcdefghijklmnop", 0},
        {"ABCDEFGHIJKLMNOP", "abcdefghijklmnoq", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sign(bt_compare_default(bytes(c.a), length(c.a), bytes(c.b), length(c.b))), c.expected)
            << c.a << " / " << c.b;
        // Swapping the operands must flip the sign, checking the order is antisymmetric.
        EXPECT_EQ(sign(bt_compare_default(bytes(c.b), length(c.b), bytes(c.a), length(c.a))), -c.expected)
            << c.b << " / " << c.a;
    }
}

}  // namespace
