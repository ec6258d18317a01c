// The frame of the record layer: the error code, start and shut-down, the
// registry of open databases and the checks of the handles given to every
// operation.
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/db_internal.h"

// Each public operation sets this to DBE_NONE on entry; a failing step stores its code here and
// the operation returns -1 or a null pointer, so the code is read after such a return.
int db_error = DBE_NONE;

// Singly linked through Database::link; db_open pushes each new database at the head, and
// valid_database and find_open_database walk it.
Database* open_databases = nullptr;
// Called by report_progress with a running count; null means no reports. db_copy's index
// definition saves, clears and restores it around db_create_index.
void (*db_progress)(long count) = nullptr;
// Sized to the pool's block size by ensure_key_buffer; append_key writes catalogue keys into it
// and refuses any key that would run past its end.
std::vector<uint8_t> key_buffer;
int key_length = 0;

namespace {

// Keeps std::atexit from being called again when db_init follows a db_shutdown.
bool exit_hook_registered = false;

void shutdown_at_exit() {
    // Does nothing when db_shutdown already ran, because the tree layer is then no longer
    // initialised.
    if (bt_initialised()) db_shutdown();
}

}  // namespace

int db_init(int buffer_count, int block_size) {
    if (bt_initialised()) {
        db_error = DBE_ALREADY_INIT;
        return -1;
    }
    if (!exit_hook_registered) {
        std::atexit(shutdown_at_exit);
        exit_hook_registered = true;
    }
    // Zero asks for the defaults; then a buffer count under 4 becomes 4 and a block size under 26
    // becomes 512, so (3, 20) is run as (4, 512).
    if (buffer_count == 0) buffer_count = 5;
    if (block_size == 0) block_size = 512;
    if (buffer_count < 4) buffer_count = 4;
    if (block_size < 26) block_size = 512;
    if (bt_init(block_size, buffer_count) != 1) {
        db_error = DBE_INTERNAL;
        return -1;
    }
    db_error = DBE_NONE;
    return 1;
}

int db_shutdown() {
    db_error = DBE_NONE;
    int first_failure = DBE_NONE;
    // db_close takes the database off the list even when it fails, so the loop ends; only the
    // first failure's code is kept.
    while (open_databases) {
        if (db_close(open_databases) != 1 && first_failure == DBE_NONE) first_failure = db_error;
    }
    if (bt_initialised() && bt_shutdown() != 1 && first_failure == DBE_NONE) first_failure = DBE_INTERNAL;
    db_error = first_failure;
    return first_failure == DBE_NONE ? 1 : -1;
}

void db_set_progress(void (*callback)(long count)) {
    db_progress = callback;
}

int ensure_initialised() {
    if (bt_initialised()) return 1;
    // Lazy start with the defaults; when already initialised it returns 1 and never reports
    // DBE_ALREADY_INIT.
    return db_init(5, 512);
}

int ensure_key_buffer() {
    size_t size = static_cast<size_t>(bt_pool_block_size());
    // Reallocated only when the pool's block size differs from the buffer's size.
    if (key_buffer.size() == size) return 1;
    try {
        key_buffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        db_error = DBE_NO_MEMORY;
        return -1;
    }
    return 1;
}

// Returns 0, not -1, on failure. The handle is only compared, never dereferenced, so a closed or
// stale pointer is rejected.
int valid_database(Database* db) {
    for (Database* open = open_databases; open; open = open->link) {
        if (open == db) return 1;
    }
    db_error = DBE_BAD_DATABASE;
    return 0;
}

int valid_index(Database* db, Index* ix) {
    for (Index* known = db->indexes; known; known = known->link) {
        if (known == ix) return 1;
    }
    db_error = DBE_BAD_INDEX;
    return 0;
}

Database* find_open_database(const char* data_path) {
    for (Database* open = open_databases; open; open = open->link) {
        if (open->data_path == data_path) return open;
    }
    return nullptr;
}

void report_progress(long count) {
    if (db_progress) db_progress(count);
}
