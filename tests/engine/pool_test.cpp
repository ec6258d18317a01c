// The block buffer pool: pinning, recency, eviction with lazy write-back,
// write-now, flushing, closing, and files it must refuse.
#include "engine/pool.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/engine/btree_test_support.h"

namespace {

// Block size shared by every pool and file here; block_on_disk slices with it, so it reads only
// files made with the default block_size.
constexpr int kBlock = 64;

// Each test creates its own pool; TearDown destroys it only while the pointer is non-null, so a
// test that destroys the pool itself must reset the pointer first.
class Pool : public ::testing::Test {
  protected:
    void SetUp() override {
        dos_boot();
        // Called after dos_boot, this maps drive T: onto the fixture's temporary directory.
        dos_map_drive('T', dir.path().c_str());
    }
    void TearDown() override {
        // A pool already destroyed by the test was set back to null, so it is not destroyed twice.
        if (pool) pool_destroy(pool);
    }

    // A file of `blocks` blocks of kBlock bytes; block n is filled with 'A' + n
    // after the 2-byte block size at the start of block 0.
    void make_file(const std::string& name, int blocks, int block_size = kBlock) {
        std::string bytes;
        // Each block is filled with its own letter: block 0 is 'A', block 2 is 'C', block 5 is
        // 'F'.
        for (int n = 0; n < blocks; ++n) bytes += std::string(block_size, static_cast<char>('A' + n));
        // The block size is stored low byte first over the first two 'A's of block 0: 64 gives
        // 40h,00h and 1024 gives 00h,04h.
        bytes[0] = static_cast<char>(block_size & 0xFF);
        bytes[1] = static_cast<char>(block_size >> 8);
        dir.write(name, bytes);
    }
    std::string block_on_disk(const std::string& name, int n) {
        // Block n starts at n * kBlock, so block 2 covers bytes 128 to 191.
        return dir.read(name).substr(n * kBlock, kBlock);
    }
    PoolFile* open(const std::string& name) { return pool_open_file(BTreeDrive::dos(name).c_str(), pool); }
    // Walks the recency list from most_recent through next and finds a block whether or not it is
    // pinned.
    bool holds(int16_t file, int32_t block) {
        for (PoolBuffer* b = pool->most_recent; b; b = b->next)
            if (b->file == file && b->block == block) return true;
        return false;
    }

    TempDir dir;
    BlockPool* pool = nullptr;
};

TEST_F(Pool, EveryBufferPinnedRefusesAnotherBlock) {
    pool = pool_create(kBlock, 4);
    ASSERT_NE(pool, nullptr);
    make_file("f", 8);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    uint8_t* pinned[4];
    // pinned[n] holds block n + 1, so pinned[1] is block 2 and pinned[2] is block 3.
    for (int n = 0; n < 4; ++n) ASSERT_NE(pinned[n] = pool_get(f, n + 1), nullptr);
    EXPECT_EQ(pool_get(f, 5), nullptr);
    EXPECT_EQ(pool_status, POOL_ALL_PINNED);
    EXPECT_EQ(pool_get_new(f, 9), nullptr);
    EXPECT_EQ(pool_status, POOL_ALL_PINNED);
    // A pinned block can still be had again (pins nest).
    uint8_t* again = pool_get(f, 2);
    EXPECT_EQ(again, pinned[1]);
    // Block 2 was pinned twice, so releasing one pin leaves it pinned.
    EXPECT_EQ(pool_release(f, again), 1);
    EXPECT_EQ(pool_release(f, pinned[2]), 1);
    uint8_t* fifth = pool_get(f, 5);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth[0], 'A' + 5);
    EXPECT_FALSE(holds(f->file, 3));
    // Each remaining pin is released once, so closing then succeeds with nothing pinned.
    for (uint8_t* p : {pinned[0], pinned[1], pinned[3], fifth}) EXPECT_EQ(pool_release(f, p), 1);
    EXPECT_EQ(pool_close_file(f), 1);
}

TEST_F(Pool, BlockInThePoolIsNotReadAgain) {
    pool = pool_create(kBlock, 4);
    make_file("f", 4);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    uint8_t* data = pool_get(f, 2);
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(pool_release(f, data), 1);
    // This writes over block 2 at byte 128 in the file only. The pooled copy keeps 'C', which
    // shows the second get came from the buffer.
    BTreeDrive::patch("f", 2 * kBlock, "changed behind the pool's back");
    data = pool_get(f, 2);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 'C');
    EXPECT_EQ(pool_release(f, data), 1);
    EXPECT_EQ(pool_close_file(f), 1);
}

TEST_F(Pool, LeastRecentlyUsedUnpinnedBufferIsReusedAndOnlyChangedOnesAreWritten) {
    pool = pool_create(kBlock, 3);
    make_file("f", 8);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    uint8_t* one = pool_get(f, 1);
    std::memcpy(one, "changed", 7);
    ASSERT_EQ(pool_put(f, one, 0), 1);
    uint8_t* two = pool_get(f, 2);
    std::memcpy(two, "scribbled", 9);  // released as unchanged: never written
    ASSERT_EQ(pool_release(f, two), 1);
    uint8_t* three = pool_get(f, 3);
    ASSERT_EQ(pool_release(f, three), 1);
    // Recency: 3, 2, 1 from the most recently used end.
    EXPECT_EQ(pool->most_recent->block, 3);
    EXPECT_EQ(pool->most_recent->next->block, 2);
    EXPECT_EQ(pool->least_recent->block, 1);
    EXPECT_EQ(block_on_disk("f", 1)[0], 'B');       // written lazily
    // All three buffers are unpinned, so block 4 takes the least recent one (block 1), and its
    // change reaches the file before the buffer is reused.
    ASSERT_EQ(pool_release(f, pool_get(f, 4)), 1);  // evicts 1, which is written first
    EXPECT_EQ(block_on_disk("f", 1).substr(0, 7), "changed");
    EXPECT_FALSE(holds(f->file, 1));
    // Block 2 is now least recent. It was released unchanged, so its scribble is dropped and the
    // file keeps the 'C' fill.
    ASSERT_EQ(pool_release(f, pool_get(f, 5)), 1);  // evicts 2, clean
    EXPECT_EQ(block_on_disk("f", 2), std::string(kBlock, 'C'));
    EXPECT_EQ(pool_close_file(f), 1);
    EXPECT_EQ(block_on_disk("f", 2), std::string(kBlock, 'C'));
}

TEST_F(Pool, WriteNowWritesAtOnceAndFlushWritesTheRest) {
    pool = pool_create(kBlock, 8);
    make_file("f", 4);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    uint8_t* one = pool_get(f, 1);
    one[0] = 'x';
    // A last argument of 1 writes the block at once.
    ASSERT_EQ(pool_put(f, one, 1), 1);
    EXPECT_EQ(block_on_disk("f", 1)[0], 'x');
    uint8_t* two = pool_get(f, 2);
    two[0] = 'y';
    ASSERT_EQ(pool_put(f, two, 0), 1);
    EXPECT_EQ(block_on_disk("f", 2)[0], 'C');
    ASSERT_EQ(pool_flush_file(f), 1);
    EXPECT_EQ(block_on_disk("f", 2)[0], 'y');
    // A new block is zeroed without reading the file and grows it when written.
    uint8_t* fresh = pool_get_new(f, 5);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(fresh), kBlock), std::string(kBlock, '\0'));
    ASSERT_EQ(pool_put(f, fresh, 1), 1);
    // Writing block 5 makes the file 6 blocks: 6 * 64 = 384 bytes.
    EXPECT_EQ(dir.read("f").size(), static_cast<size_t>(6 * kBlock));
    EXPECT_EQ(pool_close_file(f), 1);
}

TEST_F(Pool, DestroyWritesChangedBlocks) {
    pool = pool_create(kBlock, 8);
    make_file("f", 4);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    uint8_t* data = pool_get(f, 3);
    data[0] = 'z';
    ASSERT_EQ(pool_put(f, data, 0), 1);
    EXPECT_EQ(pool_destroy(pool), 1);
    // Reset so TearDown does not destroy the pool a second time.
    pool = nullptr;
    EXPECT_EQ(block_on_disk("f", 3)[0], 'z');
    // The address of a local pointer is not a pool: the call returns -1 and sets POOL_NOT_A_POOL.
    EXPECT_EQ(pool_destroy(reinterpret_cast<BlockPool*>(&data)), -1);
    EXPECT_EQ(pool_status, POOL_NOT_A_POOL);
}

TEST_F(Pool, ClosingWithABlockPinnedFailsButClosesTheFile) {
    pool = pool_create(kBlock, 4);
    make_file("f", 4);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    int16_t handle = f->file;
    uint8_t* data = pool_get(f, 1);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(pool_close_file(f), -1);
    // The DOS layer no longer knows the handle, which shows the failed close still closed the
    // file.
    EXPECT_EQ(dos_close(handle), DOSERR_INVALID_HANDLE);
    EXPECT_FALSE(holds(handle, 1));
    EXPECT_EQ(pool_get(f, 1), nullptr);
    EXPECT_EQ(pool_status, POOL_NOT_OPEN);
    // The pin is given back, so the buffer can serve again.
    EXPECT_EQ(pool_release(f, data), -1);
    PoolFile* g = open("f");
    ASSERT_NE(g, nullptr);
    uint8_t* pinned[4];
    for (int n = 0; n < 4; ++n) ASSERT_NE(pinned[n] = pool_get(g, n), nullptr);
    for (uint8_t* p : pinned) pool_release(g, p);
    EXPECT_EQ(pool_close_file(g), 1);
}

TEST_F(Pool, FileWithBiggerBlocksThanThePoolIsRefusedAndLeftClosed) {
    pool = pool_create(512, 4);
    make_file("big", 2, 1024);
    make_file("probe", 1);
    // Opening and closing a probe file records the handle number the DOS layer gives out next.
    int16_t probe = -1;
    ASSERT_EQ(dos_open(BTreeDrive::dos("probe").c_str(), DOS_OPEN_READ, &probe), 0);
    ASSERT_EQ(dos_close(probe), 0);
    EXPECT_EQ(open("big"), nullptr);
    EXPECT_EQ(pool_status, POOL_BLOCK_TOO_BIG);
    int16_t next = -1;
    ASSERT_EQ(dos_open(BTreeDrive::dos("probe").c_str(), DOS_OPEN_READ, &next), 0);
    // Getting the same number again shows the refused open closed its handle.
    EXPECT_EQ(next, probe);  // the refused file's handle was given back
    dos_close(next);
    EXPECT_EQ(open("missing"), nullptr);
    EXPECT_EQ(pool_status, POOL_IO);
}

// A block's checked mark follows it out of the pool and back only while the
// file holds the bytes that were checked: a clean buffer, or one written
// after a change its user vouched for (pool_put_checked). A change put
// plainly, a new block, or a file opened anew is checked again.
TEST_F(Pool, CheckedMarkSurvivesEvictionOnlyForCheckedBytes) {
    // With only two buffers, getting blocks 6 and 7 pushes any other block out of the pool.
    pool = pool_create(kBlock, 2);
    ASSERT_NE(pool, nullptr);
    make_file("f", 8);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    auto evict = [&]() {
        for (int n : {6, 7}) ASSERT_EQ(pool_release(f, pool_get(f, n)), 1);
    };
    // Evicts first, then gets the block back. A null result counts as unchecked.
    auto checked_after_eviction = [&](int block) {
        evict();
        uint8_t* data = pool_get(f, block);
        bool checked = data && pool_checked(data);
        pool_release(f, data);
        return checked;
    };

    uint8_t* data = pool_get(f, 1);
    EXPECT_FALSE(pool_checked(data));
    pool_mark_checked(data);
    ASSERT_EQ(pool_release(f, data), 1);
    EXPECT_TRUE(checked_after_eviction(1));

    data = pool_get(f, 1);
    data[10] = 'x';
    ASSERT_EQ(pool_put(f, data, 0), 1);
    // A plain put of changed bytes loses the mark once they are written and read back.
    EXPECT_FALSE(checked_after_eviction(1));

    data = pool_get(f, 2);
    pool_mark_checked(data);
    data[10] = 'y';
    ASSERT_EQ(pool_put_checked(f, data), 1);
    EXPECT_TRUE(checked_after_eviction(2));
    EXPECT_EQ(block_on_disk("f", 2)[10], 'y');

    data = pool_get(f, 3);
    pool_mark_checked(data);
    ASSERT_EQ(pool_release(f, data), 1);
    evict();
    data = pool_get_new(f, 3);  // zeros in place of the checked bytes
    ASSERT_EQ(pool_release(f, data), 1);
    EXPECT_FALSE(checked_after_eviction(3));

    ASSERT_EQ(pool_close_file(f), 1);
    // A newly opened file starts with no checked marks, even for block 2, which kept its mark
    // across eviction above.
    f = open("f");
    ASSERT_NE(f, nullptr);
    data = pool_get(f, 2);
    EXPECT_FALSE(pool_checked(data));
    ASSERT_EQ(pool_release(f, data), 1);
    EXPECT_EQ(pool_close_file(f), 1);
}

TEST_F(Pool, LookupsStayShortWithThousandsOfBuffers) {
    pool = pool_create(kBlock, 4096);
    ASSERT_NE(pool, nullptr);
    make_file("f", 4200);
    PoolFile* f = open("f");
    ASSERT_NE(f, nullptr);
    // Each block is read and released in turn, so the first 104 blocks get evicted.
    for (int n = 0; n < 4200; ++n) ASSERT_EQ(pool_release(f, pool_get(f, n)), 1);
    int longest = 0, held = 0;
    // Walks every hash chain, counting all buffers and the longest chain.
    for (int i = 0; i < pool->table_size; ++i) {
        int chain = 0;
        for (PoolBuffer* b = pool->table[i]; b; b = b->hash_next) ++chain, ++held;
        longest = std::max(longest, chain);
    }
    EXPECT_EQ(held, 4096);
    EXPECT_LE(longest, 8);
    // 4200 - 4096 = 104: the most recent blocks, 104 to 4199, stay in the pool.
    for (int n = 4200 - 4096; n < 4200; ++n) EXPECT_TRUE(holds(f->file, n));
    EXPECT_EQ(pool_close_file(f), 1);
}

}  // namespace
