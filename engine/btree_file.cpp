// Index files: the layer's lists, creating, opening, flushing and closing
// files, the header, and allocation and release of blocks.
#include <new>

#include "engine/btree_internal.h"
#include "platform/dos/dos.h"

// The layer's last error. Failing calls set it and successful calls leave it unchanged, so read it
// only right after a call returned -1 or null.
int16_t bt_status = BT_OK;

namespace btree {

BlockPool* pool = nullptr;
// Open files and cursors are singly linked through their link fields, newest first, because every
// create and open pushes onto the head.
BTreeFile* files = nullptr;
BTreeCursor* cursors = nullptr;

namespace {

// Returns the first open record whose name compares equal, or null. bt_create uses it to refuse a
// name that is open; bt_open uses it to share one record among cursors.
BTreeFile* find_file(const char* name) {
    for (BTreeFile* f = files; f; f = f->link)
        if (f->name == name) return f;
    return nullptr;
}

// Walking the address of each link makes removing the head the same step as removing a later
// record. A record that is not on the list is left alone.
void unlink_file(BTreeFile* file) {
    for (BTreeFile** f = &files; *f; f = &(*f)->link) {
        if (*f == file) {
            *f = file->link;
            return;
        }
    }
}

void unlink_cursor(BTreeCursor* cursor) {
    for (BTreeCursor** c = &cursors; *c; c = &(*c)->link) {
        if (*c == cursor) {
            *c = cursor->link;
            return;
        }
    }
}

// Returns null only when allocation fails. The cursor is not on the cursors list yet, so callers
// link it once the file is ready and may delete it freely before that.
BTreeCursor* new_cursor(BTreeFile* file, bt_compare compare) {
    BTreeCursor* cursor = new (std::nothrow) BTreeCursor{};
    if (!cursor) return nullptr;
    cursor->file = file;
    cursor->compare = compare ? compare : bt_compare_default;
    cursor->state = BT_BEGIN;
    cursor->block = -1;
    cursor->index = -1;
    cursor->mark_state = -1;
    cursor->mark_block = -1;
    cursor->mark_index = -1;
    return cursor;
}

// The check word is computed last because it covers the words written before it.
void fill_header(const BTreeFile* f, uint8_t* header) {
    put16(header + HEADER_BLOCK_SIZE, f->block_size);
    put32(header + HEADER_ROOT, f->root);
    put32(header + HEADER_BLOCK_COUNT, f->block_count);
    put32(header + HEADER_FIRST_LEAF, f->first_leaf);
    put32(header + HEADER_LAST_LEAF, f->last_leaf);
    put32(header + HEADER_FREE_LIST, f->free_list);
    put16(header + HEADER_HEIGHT, f->height);
    put16(header + HEADER_CHECK_WORD, header_check_word(header));
}

// Zero passes because it means none. The bound is inclusive: with block_count 5, blocks 0 to 5
// pass and 6 fails.
bool in_range(int32_t block, int32_t block_count) {
    return block >= 0 && block <= block_count;
}

// Reads block 0 into the file record: status 6, 12 or 9 on failure.
bool read_header(BTreeFile* f, PoolFile* pool_file) {
    if (pool_file->block_size < MIN_BLOCK_SIZE) {  // too small to hold a header and a node
        bt_status = BT_READ_FAILED;
        return false;
    }
    uint8_t* header = pool_get(pool_file, 0);
    if (!header) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    // The check word and all fields are taken before the release, after which the header bytes may
    // not be read. The block is released even when the check word is wrong, so it never stays
    // held.
    int16_t stored = get16(header + HEADER_CHECK_WORD);
    bool check_ok = stored == header_check_word(header);
    f->block_size = get16(header + HEADER_BLOCK_SIZE);
    f->root = get32(header + HEADER_ROOT);
    f->block_count = get32(header + HEADER_BLOCK_COUNT);
    f->first_leaf = get32(header + HEADER_FIRST_LEAF);
    f->last_leaf = get32(header + HEADER_LAST_LEAF);
    f->free_list = get32(header + HEADER_FREE_LIST);
    f->height = get16(header + HEADER_HEIGHT);
    f->check_word = stored;
    f->header_changed = false;
    if (pool_release(pool_file, header) != 1) {
        bt_status = BT_RELEASE_FAILED;
        return false;
    }
    if (!check_ok) {
        bt_status = BT_BAD_CHECK_WORD;
        return false;
    }
    // A header with a sound check word can still be nonsense; refuse it here
    // rather than follow its numbers.
    bool empty = f->root == 0;
    // The file's last byte, (block_count + 1) * B - 1, must fit a signed 32-bit offset: with B
    // 512, block_count 4194303 gives exactly INT32_MAX and one more is refused. An empty tree has
    // root, height and both leaves 0; a non-empty one has none of them 0.
    bool sane = f->block_size >= MIN_BLOCK_SIZE && f->block_count >= 0 &&
                static_cast<int64_t>(f->block_count + 1) * f->block_size - 1 <= INT32_MAX &&
                in_range(f->root, f->block_count) && in_range(f->first_leaf, f->block_count) &&
                in_range(f->last_leaf, f->block_count) && in_range(f->free_list, f->block_count) &&
                f->height >= 0 && f->height <= f->block_count && empty == (f->height == 0) &&
                empty == (f->first_leaf == 0) && empty == (f->last_leaf == 0);
    if (!sane) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    return true;
}

// Writes the file's changed blocks, then its header when it changed.
bool flush_file(BTreeFile* f) {
    // The data blocks go first, so the header is written after the blocks it describes.
    if (pool_flush_file(f->pool_file) != 1) {
        bt_status = BT_FLUSH_FAILED;
        return false;
    }
    if (!f->header_changed) return true;
    uint8_t* header = pool_get(f->pool_file, 0);
    if (!header) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    fill_header(f, header);
    f->check_word = get16(header + HEADER_CHECK_WORD);
    if (pool_put(f->pool_file, header, 1) != 1) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    // The flag is cleared only after the put succeeds, so a failed write leaves the header marked
    // and the next flush tries again.
    f->header_changed = false;
    return true;
}

// Frees a cursor whose close cannot complete (shut-down), and its file with
// the last cursor.
void drop_cursor(BTreeCursor* cursor) {
    unlink_cursor(cursor);
    BTreeFile* f = cursor->file;
    delete cursor;
    // Nothing is flushed here and pool_close_file's result is ignored. The file record goes with
    // its last cursor.
    if (--f->reference_count <= 0) {
        pool_close_file(f->pool_file);
        unlink_file(f);
        delete f;
    }
}

}  // namespace

bool cursor_usable(BTreeCursor* cursor) {
    bool open = false;
    // The cursor pointer is only compared, never read, until it is found on the list, so a closed
    // cursor passed back is refused.
    for (BTreeCursor* c = cursors; c && !open; c = c->link) open = c == cursor;
    if (!open) {
        bt_status = BT_NOT_OPEN_CURSOR;
        return false;
    }
    for (BTreeFile* f = files; f; f = f->link)
        if (f == cursor->file) return true;
    bt_status = BT_NOT_OPEN_FILE;
    return false;
}

Tree tree_of(BTreeCursor* cursor) {
    // B is the file's own block size from its header, which may be smaller than the pool's.
    return Tree{cursor, cursor->file, cursor->compare, cursor->file->block_size};
}

void header_changed(BTreeFile* file) {
    file->header_changed = true;
}

bool allocate_block(const Tree& t, int32_t* block) {
    BTreeFile* f = t.file;
    // A freed block is reused first. Its link to the next free block sits in the previous-sibling
    // field.
    if (f->free_list != 0) {
        int32_t b = f->free_list;
        uint8_t* data = pool_get(f->pool_file, b);
        if (!data) {
            bt_status = BT_READ_FAILED;
            return false;
        }
        int32_t next_free = node_previous(data);
        // The head must still be a free block whose link is in range and is not itself, since a
        // self-link would hand out the same block again. The block is released before the verdict
        // so that no failure leaves it held.
        bool sound = node_kind(data) == KIND_FREE && in_range(next_free, f->block_count) && next_free != b;
        if (pool_release(f->pool_file, data) != 1) {
            bt_status = BT_RELEASE_FAILED;
            return false;
        }
        if (!sound) {
            bt_status = BT_NEW_BLOCK_FAILED;
            return false;
        }
        f->free_list = next_free;
        header_changed(f);
        *block = b;
        return true;
    }
    int32_t b = f->block_count + 1;
    // This is the same limit as read_header's: with B 512, b may reach 4194303, and 4194304 fails
    // with BT_NEW_BLOCK_FAILED.
    if (static_cast<int64_t>(b + 1) * t.B - 1 > INT32_MAX) {
        bt_status = BT_NEW_BLOCK_FAILED;
        return false;
    }
    uint8_t* data = pool_get_new(f->pool_file, b);
    if (!data) {
        bt_status = BT_NEW_BLOCK_FAILED;
        return false;
    }
    if (pool_put(f->pool_file, data, 1) != 1) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    // block_count moves only once the new block is put, so a failure leaves the header unchanged.
    // In both branches the caller then writes its node into the block.
    f->block_count = b;
    header_changed(f);
    *block = b;
    return true;
}

bool release_block(const Tree& t, int32_t block) {
    BTreeFile* f = t.file;
    uint8_t* data = pool_get(f->pool_file, block);
    if (!data) {
        bt_status = BT_READ_FAILED;
        return false;
    }
    // The block becomes the new free-list head. Kind 0 marks it free, and its previous-sibling
    // field keeps the old head.
    put32(data + NODE_KIND, KIND_FREE);
    put32(data + NODE_PREVIOUS, f->free_list);
    if (pool_put(f->pool_file, data, 0) != 1) {
        bt_status = BT_WRITE_FAILED;
        return false;
    }
    f->free_list = block;
    header_changed(f);
    return true;
}

}  // namespace btree

using namespace btree;

int bt_init(int block_size, int buffer_count) {
    if (pool) {
        bt_status = BT_ALREADY_INITIALISED;
        return -1;
    }
    pool = pool_create(block_size, buffer_count);
    if (!pool) {
        bt_status = BT_NO_MEMORY;
        return -1;
    }
    return 1;
}

int bt_shutdown() {
    if (!pool) {
        bt_status = BT_NOT_INITIALISED;
        return -1;
    }
    int16_t failure = BT_OK;
    // bt_close unlinks the cursor even when its flush fails, so the loop advances. A cursor
    // refused by cursor_usable stays listed and is dropped here; without that the loop would never
    // end.
    while (cursors) {
        BTreeCursor* cursor = cursors;
        if (bt_close(cursor) != 1) {
            // The first failure's status is the one reported.
            if (failure == BT_OK) failure = bt_status;
            bool still_open = false;
            for (BTreeCursor* c = cursors; c; c = c->link) still_open = still_open || c == cursor;
            if (still_open) drop_cursor(cursor);
        }
    }
    if (pool_destroy(pool) != 1 && failure == BT_OK) failure = BT_FLUSH_FAILED;
    // The pool is gone even after a failure, so bt_init may run again.
    pool = nullptr;
    if (failure != BT_OK) {
        bt_status = failure;
        return -1;
    }
    return 1;
}

int bt_initialised() {
    return pool ? 1 : 0;
}

int bt_pool_block_size() {
    return pool ? pool->block_size : 0;
}

BTreeCursor* bt_create(const char* name, bt_compare compare, int block_size) {
    if (!pool) {
        bt_status = BT_NOT_INITIALISED;
        return nullptr;
    }
    // 0 selects 512, and anything below 38 is raised to 38. A size larger than the pool's blocks
    // is refused, for example 2048 on a pool of 1024.
    if (block_size == 0) block_size = DEFAULT_BLOCK_SIZE;
    if (block_size < MIN_BLOCK_SIZE) block_size = MIN_BLOCK_SIZE;
    if (block_size > pool->block_size) {
        bt_status = BT_BLOCK_TOO_BIG;
        return nullptr;
    }
    // Truncating a file that cursors hold open would pull its blocks out from
    // under them.
    if (find_file(name)) {
        bt_status = BT_CANNOT_CREATE;
        return nullptr;
    }
    // Neither record is linked anywhere until the end, so fail can delete both outright.
    BTreeFile* f = new (std::nothrow) BTreeFile{};
    BTreeCursor* cursor = f ? new_cursor(f, compare) : nullptr;
    if (!cursor) {
        delete f;
        bt_status = BT_NO_MEMORY;
        return nullptr;
    }
    auto fail = [&](int16_t status) -> BTreeCursor* {
        delete cursor;
        delete f;
        bt_status = status;
        return nullptr;
    };
    int16_t handle = -1;
    // The new file first holds only the 2-byte block size, which pool_open_file reads. A failed
    // close counts as a failed write.
    if (dos_create(name, 0, &handle) != DOSERR_NONE) return fail(BT_CANNOT_CREATE);
    uint8_t size_bytes[2];
    put16(size_bytes, block_size);
    uint16_t done = 0;
    bool written = dos_write(handle, size_bytes, 2, &done) == DOSERR_NONE && done == 2;
    if (dos_close(handle) != DOSERR_NONE) written = false;
    if (!written) return fail(BT_WRITE_FAILED);
    PoolFile* pool_file = pool_open_file(name, pool);
    if (!pool_file) return fail(pool_status == POOL_BLOCK_TOO_BIG ? BT_BLOCK_TOO_BIG : BT_CANNOT_OPEN);
    f->name = name;
    f->block_size = static_cast<int16_t>(block_size);
    f->pool_file = pool_file;
    uint8_t* header = pool_get_new(pool_file, 0);
    if (!header) {
        pool_close_file(pool_file);
        return fail(BT_NEW_BLOCK_FAILED);
    }
    // The record is still zeroed apart from block_size, so this is the header of an empty tree:
    // root, leaves, free list, height and block_count are all 0.
    fill_header(f, header);
    f->check_word = get16(header + HEADER_CHECK_WORD);
    if (pool_put(pool_file, header, 1) != 1) {
        pool_close_file(pool_file);
        return fail(BT_WRITE_FAILED);
    }
    // The record and cursor are linked only after the header is put, so a failure leaves both
    // lists unchanged.
    f->reference_count = 1;
    f->link = files;
    files = f;
    cursor->link = cursors;
    cursors = cursor;
    return cursor;
}

BTreeCursor* bt_open(const char* name, bt_compare compare) {
    if (!pool) {
        bt_status = BT_NOT_INITIALISED;
        return nullptr;
    }
    // A name that is already open shares its record, and each cursor adds one to reference_count.
    BTreeFile* f = find_file(name);
    bool new_file = !f;
    if (new_file) {
        f = new (std::nothrow) BTreeFile{};
        if (!f) {
            bt_status = BT_NO_MEMORY;
            return nullptr;
        }
        f->name = name;
    }
    BTreeCursor* cursor = new_cursor(f, compare);
    if (!cursor) {
        if (new_file) delete f;
        bt_status = BT_NO_MEMORY;
        return nullptr;
    }
    // Only a new record has a count of 0, because a record whose count falls to 0 is unlinked and
    // deleted. So the header is read only once per open file.
    if (f->reference_count == 0) {
        PoolFile* pool_file = pool_open_file(name, pool);
        if (!pool_file) {
            delete cursor;
            if (new_file) delete f;
            bt_status = pool_status == POOL_BLOCK_TOO_BIG ? BT_BLOCK_TOO_BIG : BT_CANNOT_OPEN;
            return nullptr;
        }
        if (!read_header(f, pool_file)) {
            // The status set by read_header is kept across the close, so the caller sees why the
            // header was refused.
            int16_t status = bt_status;
            pool_close_file(pool_file);
            delete cursor;
            if (new_file) delete f;
            bt_status = status;
            return nullptr;
        }
        f->pool_file = pool_file;
    }
    ++f->reference_count;
    if (new_file) {
        f->link = files;
        files = f;
    }
    cursor->link = cursors;
    cursors = cursor;
    return cursor;
}

int bt_flush(BTreeCursor* cursor) {
    if (!cursor_usable(cursor)) return -1;
    return flush_file(cursor->file) ? 1 : -1;
}

int bt_commit(BTreeCursor* cursor) {
    if (!cursor_usable(cursor)) return -1;
    if (!flush_file(cursor->file)) return -1;
    // After the pool has written its blocks, the DOS handle is committed so the data reaches the
    // disk.
    if (dos_commit(cursor->file->pool_file->file) != DOSERR_NONE) {
        bt_status = BT_FLUSH_FAILED;
        return -1;
    }
    return 1;
}

// The cursor is closed even when the file's blocks cannot be written: a file
// left open with changes it cannot write would be found again by the next
// bt_open of its name, blocks and all.
int bt_close(BTreeCursor* cursor) {
    if (!cursor_usable(cursor)) return -1;
    bool flushed = flush_file(cursor->file);
    // The flush status is saved before the teardown, and a flush failure is reported ahead of a
    // close failure.
    int16_t status = bt_status;
    unlink_cursor(cursor);
    BTreeFile* f = cursor->file;
    delete cursor;
    // Other cursors still hold the file, so it stays open and only the flush decides the result.
    if (--f->reference_count > 0) return flushed ? 1 : -1;
    int closed = pool_close_file(f->pool_file);
    unlink_file(f);
    delete f;
    if (!flushed) {
        bt_status = status;
        return -1;
    }
    if (closed != 1) {
        bt_status = BT_CLOSE_FAILED;
        return -1;
    }
    return 1;
}

// Reads the header straight through DOS, so it needs no bt_init and never sets bt_status. Returns
// -1 when the file cannot be opened, the read is short or the check word is bad.
int bt_read_block_size(const char* name) {
    int16_t handle = -1;
    if (dos_open(name, DOS_OPEN_READ, &handle) != DOSERR_NONE) return -1;
    uint8_t header[HEADER_SIZE];
    uint16_t done = 0;
    bool read = dos_read(handle, header, HEADER_SIZE, &done) == DOSERR_NONE && done == HEADER_SIZE;
    dos_close(handle);
    if (!read || get16(header + HEADER_CHECK_WORD) != header_check_word(header)) return -1;
    return get16(header + HEADER_BLOCK_SIZE);
}
