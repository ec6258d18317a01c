// The block buffer pool (invariants in engine/pool.h).
//
// Block n of a file with block size b occupies file offsets n * b to
// n * b + b - 1. Buffers are found through a hash table keyed by (file, block);
// the recency list only decides which buffer is reused next.
#include "engine/pool.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dos/dos.h"

int16_t pool_status = POOL_OK;

namespace {

BlockPool* pools = nullptr;      // every pool built (one in practice)
PoolFile* open_files = nullptr;  // every open pool file

// Walks every pool built, so a pointer that pool_create never returned, or one already destroyed,
// is refused before it is used.
bool is_pool(const BlockPool* pool) {
    for (BlockPool* p = pools; p; p = p->link)
        if (p == pool) return true;
    return false;
}

bool is_open(const PoolFile* file) {
    for (PoolFile* f = open_files; f; f = f->link)
        if (f == file) return true;
    return false;
}

// Each buffer's header sits directly before its data in one calloc'd block (see pool_create), so
// stepping back sizeof(PoolBuffer) bytes from a data pointer reaches the header; this holds only
// for pointers that pool_get or pool_get_new returned.
PoolBuffer* buffer_of(uint8_t* data) {
    return reinterpret_cast<PoolBuffer*>(data - sizeof(PoolBuffer));
}

// Multiplies the block number by a large odd constant, mixes in the file, then folds the high bits
// down; the mask works only because table_size is always a power of two, e.g. 64 keeps the low 6
// bits.
unsigned slot_of(const BlockPool* pool, int16_t file, int32_t block) {
    uint32_t h = static_cast<uint32_t>(block) * 2654435761u ^ static_cast<uint32_t>(file) * 40503u;
    h ^= h >> 15;
    return h & static_cast<unsigned>(pool->table_size - 1);
}

// Only buffers holding a block are in the chains: make_empty takes a buffer out before clearing
// its file and block.
PoolBuffer* lookup(const BlockPool* pool, int16_t file, int32_t block) {
    for (PoolBuffer* b = pool->table[slot_of(pool, file, block)]; b; b = b->hash_next)
        if (b->file == file && b->block == block) return b;
    return nullptr;
}

void table_add(BlockPool* pool, PoolBuffer* buffer) {
    // Pushes onto the front of the chain without checking for a duplicate; assign is reached only
    // after lookup misses or make_empty has removed the old entry.
    PoolBuffer** head = &pool->table[slot_of(pool, buffer->file, buffer->block)];
    buffer->hash_next = *head;
    *head = buffer;
}

void table_remove(BlockPool* pool, PoolBuffer* buffer) {
    for (PoolBuffer** p = &pool->table[slot_of(pool, buffer->file, buffer->block)]; *p;
         p = &(*p)->hash_next) {
        if (*p == buffer) {
            *p = buffer->hash_next;
            buffer->hash_next = nullptr;
            return;
        }
    }
}

void make_empty(BlockPool* pool, PoolBuffer* buffer) {
    // Removal must come before file and block are cleared, since table_remove finds the chain from
    // them; pin count and recency position are left as they are.
    if (buffer->file != -1) table_remove(pool, buffer);
    buffer->file = -1;
    buffer->block = -1;
    buffer->changed = 0;
    buffer->checked = 0;
}

void unlink_buffer(BlockPool* pool, PoolBuffer* buffer) {
    // The recency list runs from most_recent through next to least_recent, and back through
    // previous.
    if (buffer->previous)
        buffer->previous->next = buffer->next;
    else
        pool->most_recent = buffer->next;
    if (buffer->next)
        buffer->next->previous = buffer->previous;
    else
        pool->least_recent = buffer->previous;
    buffer->previous = buffer->next = nullptr;
}

void make_most_recent(BlockPool* pool, PoolBuffer* buffer) {
    // Also covers a one-buffer list, which needs no relinking.
    if (pool->most_recent == buffer) return;
    unlink_buffer(pool, buffer);
    buffer->next = pool->most_recent;
    if (pool->most_recent) pool->most_recent->previous = buffer;
    pool->most_recent = buffer;
    // Reached when the buffer was the only one, so unlinking left the list empty.
    if (!pool->least_recent) pool->least_recent = buffer;
}

// The file offset of a block, or -1 when it does not fit a signed 32-bit offset.
int32_t block_offset(int32_t block, int block_size) {
    if (block < 0 || block_size <= 0) return -1;
    int64_t offset = static_cast<int64_t>(block) * block_size;
    // The last byte must fit as well: with block size 512, block 4194303 gives offset 2147483136
    // and last byte 2147483647, accepted; block 4194304 is refused.
    if (offset + block_size - 1 > INT32_MAX) return -1;
    return static_cast<int32_t>(offset);
}

bool write_buffer(PoolBuffer* buffer) {
    // Uses the transfer size recorded by assign, which is the file's block size and may be below
    // the pool's.
    int32_t offset = block_offset(buffer->block, buffer->transfer_size);
    if (offset < 0) return false;
    if (dos_seek(buffer->file, offset, DOS_SEEK_SET, nullptr) != DOSERR_NONE) return false;
    uint16_t done = 0;
    if (dos_write(buffer->file, buffer->data, static_cast<uint16_t>(buffer->transfer_size), &done) !=
        DOSERR_NONE)
        return false;
    // A short write counts as failure; the caller decides what happens to the changed flag.
    return done == static_cast<uint16_t>(buffer->transfer_size);
}

// Step 3 of a get: the least recently used unpinned buffer, written first when
// changed, emptied. Null (status set) when none can be had.
PoolBuffer* take_victim(BlockPool* pool) {
    // Starts at the tail, so the least recently used buffer is tried first; pinned buffers are
    // passed over.
    for (PoolBuffer* b = pool->least_recent; b; b = b->previous) {
        if (b->pin_count != 0) continue;
        // A changed buffer whose write fails keeps its data and flag, and the search goes on to
        // the next buffer.
        if (b->changed && !write_buffer(b)) {
            pool_status = POOL_IO;
            continue;
        }
        make_empty(pool, b);
        return b;
    }
    // Also reached when every unpinned buffer failed to write.
    pool_status = POOL_ALL_PINNED;
    return nullptr;
}

// Leaves the buffer pinned once and most recent, with the checked flag cleared for fresh contents.
void assign(BlockPool* pool, PoolBuffer* buffer, const PoolFile* file, int32_t block) {
    buffer->file = file->file;
    buffer->block = block;
    buffer->transfer_size = file->block_size;
    buffer->changed = 0;
    buffer->checked = 0;
    buffer->pin_count = 1;
    table_add(pool, buffer);
    make_most_recent(pool, buffer);
}

// The pinned buffer a data pointer names, for unpinning after its file was
// closed under it; null when the pointer is no pinned buffer of any pool.
PoolBuffer* find_pinned(uint8_t* data) {
    // Searches every pool, since the file, and with it its pool pointer, may already be gone.
    for (BlockPool* p = pools; p; p = p->link)
        for (PoolBuffer* b = p->most_recent; b; b = b->next)
            if (b->data == data && b->pin_count > 0) return b;
    return nullptr;
}

void free_pool_memory(BlockPool* pool) {
    // Buffers are reached only through the recency list, so this also frees a partly built pool;
    // each was placement-constructed in calloc memory, hence the explicit destructor call before
    // free.
    PoolBuffer* b = pool->most_recent;
    while (b) {
        PoolBuffer* next = b->next;
        b->~PoolBuffer();
        std::free(b);
        b = next;
    }
    std::free(pool->table);
    delete pool;
}

}  // namespace

BlockPool* pool_create(int block_size, int count) {
    pool_status = POOL_OK;
    // The bound matches the int16_t field the size is stored in.
    if (block_size < 1 || block_size > INT16_MAX || count < 1) {
        pool_status = POOL_NO_MEMORY;
        return nullptr;
    }
    BlockPool* pool = new (std::nothrow) BlockPool{};
    if (!pool) {
        pool_status = POOL_NO_MEMORY;
        return nullptr;
    }
    pool->block_size = static_cast<int16_t>(block_size);
    pool->table_size = 16;
    while (pool->table_size < 2 * count) pool->table_size *= 2;
    pool->table = static_cast<PoolBuffer**>(std::calloc(pool->table_size, sizeof(PoolBuffer*)));
    if (!pool->table) {
        free_pool_memory(pool);
        pool_status = POOL_NO_MEMORY;
        return nullptr;
    }
    for (int i = 0; i < count; ++i) {
        void* memory = std::calloc(1, sizeof(PoolBuffer) + block_size);
        if (!memory) {
            free_pool_memory(pool);
            pool_status = POOL_NO_MEMORY;
            return nullptr;
        }
        PoolBuffer* b = new (memory) PoolBuffer{};
        b->file = -1;
        b->block = -1;
        b->data = static_cast<uint8_t*>(memory) + sizeof(PoolBuffer);
        // Appended at the tail, so a new pool's list is in creation order and every buffer starts
        // empty.
        b->previous = pool->least_recent;
        if (pool->least_recent)
            pool->least_recent->next = b;
        else
            pool->most_recent = b;
        pool->least_recent = b;
    }
    // Registered only once all allocation has succeeded.
    pool->link = pools;
    pools = pool;
    return pool;
}

int pool_destroy(BlockPool* pool) {
    pool_status = POOL_OK;
    if (!is_pool(pool)) {
        pool_status = POOL_NOT_A_POOL;
        return -1;
    }
    int result = 1;
    for (PoolBuffer* b = pool->most_recent; b; b = b->next) {
        // Changed flags are not cleared, since every buffer is freed below; a failed write still
        // lets destruction finish and returns -1.
        if (b->file != -1 && b->changed && !write_buffer(b)) {
            pool_status = POOL_IO;
            result = -1;
        }
    }
    // Files still open on this pool are closed with it: their handles would
    // otherwise outlive every buffer that could hold their blocks.
    for (PoolFile** f = &open_files; *f;) {
        if ((*f)->pool == pool) {
            PoolFile* gone = *f;
            *f = gone->link;
            dos_close(gone->file);
            delete gone;
        } else {
            f = &(*f)->link;
        }
    }
    for (BlockPool** p = &pools; *p; p = &(*p)->link) {
        if (*p == pool) {
            *p = pool->link;
            break;
        }
    }
    free_pool_memory(pool);
    return result;
}

PoolFile* pool_open_file(const char* name, BlockPool* pool) {
    pool_status = POOL_OK;
    if (!is_pool(pool)) {
        pool_status = POOL_NOT_A_POOL;
        return nullptr;
    }
    int16_t handle = -1;
    if (dos_open(name, DOS_OPEN_READ_WRITE, &handle) != DOSERR_NONE) {
        pool_status = POOL_IO;
        return nullptr;
    }
    uint8_t size_bytes[2] = {0, 0};
    uint16_t done = 0;
    // The file's first two bytes give its block size, low byte first: 0x00 then 0x02 means 512.
    if (dos_read(handle, size_bytes, 2, &done) != DOSERR_NONE || done != 2) {
        dos_close(handle);
        pool_status = POOL_IO;
        return nullptr;
    }
    int16_t block_size = static_cast<int16_t>(size_bytes[0] | size_bytes[1] << 8);
    // Blocks smaller than the pool's buffers are allowed; larger ones could not fit.
    if (block_size > pool->block_size) {
        dos_close(handle);
        pool_status = POOL_BLOCK_TOO_BIG;
        return nullptr;
    }
    if (block_size < 1) {  // no block could be placed in such a file
        dos_close(handle);
        pool_status = POOL_IO;
        return nullptr;
    }
    PoolFile* file = new (std::nothrow) PoolFile{};
    if (!file) {
        dos_close(handle);
        pool_status = POOL_NO_MEMORY;
        return nullptr;
    }
    file->file = handle;
    file->pool = pool;
    file->block_size = block_size;
    file->link = open_files;
    open_files = file;
    return file;
}

int pool_flush_file(PoolFile* file) {
    pool_status = POOL_OK;
    if (!is_open(file)) {
        pool_status = POOL_NOT_OPEN;
        return -1;
    }
    int result = 1;
    for (PoolBuffer* b = file->pool->most_recent; b; b = b->next) {
        // Failed writes leave the buffer changed, so a later flush tries again.
        if (b->file != file->file || !b->changed) continue;
        if (write_buffer(b)) {
            b->changed = 0;
        } else {
            pool_status = POOL_IO;
            result = -1;
        }
    }
    return result;
}

int pool_close_file(PoolFile* file) {
    if (!is_open(file)) {
        pool_status = POOL_NOT_OPEN;
        return -1;
    }
    int result = pool_flush_file(file);
    // Every buffer of the file is forgotten even when a write failed or a
    // block is pinned: the handle is closed below and DOS hands the same
    // number to the next file opened, which must never find these blocks.
    BlockPool* pool = file->pool;
    for (PoolBuffer* b = pool->most_recent; b; b = b->next) {
        if (b->file != file->file) continue;
        // A pinned buffer is emptied too, with its pin count kept; it stays out of victim choice
        // until pool_put or pool_release is called with its data, which then goes through
        // find_pinned.
        if (b->pin_count > 0) result = -1;
        make_empty(pool, b);
    }
    dos_close(file->file);
    for (PoolFile** f = &open_files; *f; f = &(*f)->link) {
        if (*f == file) {
            *f = file->link;
            break;
        }
    }
    delete file;
    return result;
}

uint8_t* pool_get(PoolFile* file, int32_t block) {
    pool_status = POOL_OK;
    if (!is_open(file)) {
        pool_status = POOL_NOT_OPEN;
        return nullptr;
    }
    BlockPool* pool = file->pool;
    if (!is_pool(pool)) {
        pool_status = POOL_NOT_A_POOL;
        return nullptr;
    }
    // A hit pins again and needs no disk read; pins are counted, so each get needs its own put or
    // release.
    if (PoolBuffer* b = lookup(pool, file->file, block)) {
        ++b->pin_count;
        make_most_recent(pool, b);
        return b->data;
    }
    // Checked before a victim is taken, so a block number out of range costs no buffer.
    int32_t offset = block_offset(block, file->block_size);
    if (offset < 0) {
        pool_status = POOL_IO;
        return nullptr;
    }
    PoolBuffer* victim = take_victim(pool);
    if (!victim) return nullptr;
    uint16_t done = 0;
    if (dos_seek(file->file, offset, DOS_SEEK_SET, nullptr) != DOSERR_NONE ||
        dos_read(file->file, victim->data, static_cast<uint16_t>(file->block_size), &done) != DOSERR_NONE ||
        done != static_cast<uint16_t>(file->block_size)) {
        // The victim is already emptied and unpinned, so it stays free; only a successful read
        // leads to assign, so the table never names a half-read buffer.
        pool_status = POOL_IO;
        return nullptr;
    }
    assign(pool, victim, file, block);
    return victim->data;
}

uint8_t* pool_get_new(PoolFile* file, int32_t block) {
    pool_status = POOL_OK;
    if (!is_open(file)) {
        pool_status = POOL_NOT_OPEN;
        return nullptr;
    }
    BlockPool* pool = file->pool;
    if (!is_pool(pool)) {
        pool_status = POOL_NOT_A_POOL;
        return nullptr;
    }
    if (block_offset(block, file->block_size) < 0) {
        pool_status = POOL_IO;
        return nullptr;
    }
    // A buffer already holding the block is reused, so that (4) holds.
    PoolBuffer* buffer = lookup(pool, file->file, block);
    if (buffer) {
        // A pinned copy cannot be replaced while a caller holds its data; an unpinned one is
        // emptied and reused so that a block is never held in two buffers.
        if (buffer->pin_count != 0) {
            pool_status = POOL_ALL_PINNED;
            return nullptr;
        }
        make_empty(pool, buffer);
    } else {
        buffer = take_victim(pool);
        if (!buffer) return nullptr;
    }
    // Zeroed over the whole buffer with nothing read from disk; the block reaches the file only
    // through a later put, flush or victim write.
    std::memset(buffer->data, 0, pool->block_size);
    assign(pool, buffer, file, block);
    return buffer->data;
}

int pool_put(PoolFile* file, uint8_t* data, int write_now) {
    pool_status = POOL_OK;
    if (!is_open(file)) {
        // The file pointer no longer names an open file, so the buffer is found by its data
        // pointer and its pin dropped all the same.
        if (PoolBuffer* b = find_pinned(data)) --b->pin_count;
        pool_status = POOL_NOT_OPEN;
        return -1;
    }
    PoolBuffer* b = buffer_of(data);
    if (b->pin_count > 0) --b->pin_count;
    // Contents may have changed since pool_mark_checked, so the flag is cleared; pool_release
    // keeps it.
    b->checked = 0;
    make_most_recent(file->pool, b);
    if (!write_now) {
        // Deferred: written by a flush, by pool_destroy, or when the buffer is taken as a victim.
        b->changed = 1;
        return 1;
    }
    if (!write_buffer(b)) {
        b->changed = 1;  // kept, so that a later flush can still write it
        pool_status = POOL_IO;
        return -1;
    }
    b->changed = 0;
    return 1;
}

int pool_release(PoolFile* file, uint8_t* data) {
    pool_status = POOL_OK;
    if (!is_open(file)) {
        if (PoolBuffer* b = find_pinned(data)) --b->pin_count;
        pool_status = POOL_NOT_OPEN;
        return -1;
    }
    PoolBuffer* b = buffer_of(data);
    if (b->pin_count > 0) --b->pin_count;
    make_most_recent(file->pool, b);
    return 1;
}

bool pool_checked(const uint8_t* data) {
    // The same address step as buffer_of, kept const for a const data pointer.
    return reinterpret_cast<const PoolBuffer*>(data - sizeof(PoolBuffer))->checked != 0;
}

void pool_mark_checked(uint8_t* data) {
    buffer_of(data)->checked = 1;
}
