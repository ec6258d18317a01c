// The block buffer pool: one fixed set of equal-size buffers through which
// every block of every open index file passes.
//
// Invariants:
//  (1) Every buffer is on the recency list exactly once, most recently used
//      first; pool_get, pool_get_new, pool_put and pool_release move the
//      buffer they touch to the front.
//  (2) A buffer is empty (file -1, block -1), clean, or changed; a changed
//      buffer is written before it is reused or forgotten.
//  (3) Only a buffer with pin count 0 is reused; pins only nest within one
//      operation of the caller.
//  (4) At most one buffer holds a given (file, block); the lookup table holds
//      exactly the non-empty buffers.
//  (5) Data areas are allocated once, with the pool; no block access allocates.
//  (6) A buffer marked checked has not changed since its user verified it:
//      reading a block into it, pool_get_new and pool_put clear the mark.
#pragma once

#include <cstdint>

struct PoolBuffer {
    PoolBuffer* previous;  // toward the most recently used end
    PoolBuffer* next;      // toward the least recently used end
    int16_t pin_count;
    int16_t file;           // file handle, -1 when empty
    int32_t block;          // block number, -1 when empty
    int16_t transfer_size;  // block size of the file the block belongs to
    int16_t changed;
    uint8_t* data;          // pool block size bytes, right behind this header
    PoolBuffer* hash_next;  // chain of the lookup table
    int16_t checked;        // the user verified the data as they are (6)
};

struct BlockPool {
    BlockPool* link;
    PoolBuffer* most_recent;
    PoolBuffer* least_recent;
    int16_t block_size;
    PoolBuffer** table;  // lookup by (file, block)
    int table_size;      // a power of two
};

struct PoolFile {
    PoolFile* link;
    int16_t file;
    BlockPool* pool;
    int16_t block_size;
};

// Status of the last pool operation.
enum : int16_t {
    POOL_OK = 0,
    POOL_NOT_A_POOL = 1,
    POOL_NO_MEMORY = 2,
    POOL_ALL_PINNED = 3,
    POOL_IO = 4,
    POOL_BLOCK_TOO_BIG = 7,
    POOL_NOT_OPEN = 8,
};
extern int16_t pool_status;

BlockPool* pool_create(int block_size, int count);
int pool_destroy(BlockPool* pool);
// Opens `name` read-write and reads its block size from its first 2 bytes.
PoolFile* pool_open_file(const char* name, BlockPool* pool);
int pool_close_file(PoolFile* file);
// REQUIRES for get/get_new: block * file block size fits a signed 32-bit offset.
uint8_t* pool_get(PoolFile* file, int32_t block);
uint8_t* pool_get_new(PoolFile* file, int32_t block);
// REQUIRES for put/release: `data` came from pool_get/pool_get_new on `file`
// and is still pinned.
int pool_put(PoolFile* file, uint8_t* data, int write_now);
int pool_release(PoolFile* file, uint8_t* data);
int pool_flush_file(PoolFile* file);
// The mark of (6) on a pinned block: whether its data passed the user's
// check since they last changed, and setting it after a check.
// REQUIRES: `data` came from pool_get/pool_get_new and is still pinned.
bool pool_checked(const uint8_t* data);
void pool_mark_checked(uint8_t* data);
