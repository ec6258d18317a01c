// The B-tree file layer: one B+tree per index file, reached through cursors.
// The file format and its invariants are stated in engine/btree_format.h.
#pragma once

#include <cstdint>
#include <string>

// Compares two keys: negative, zero or positive.
using bt_compare = int (*)(const uint8_t* a, int length_a, const uint8_t* b, int length_b);

// The default order: ASCII letters folded to lower case, bytes unsigned.
int bt_compare_default(const uint8_t* a, int length_a, const uint8_t* b, int length_b);
// Plain unsigned byte order (the free-space registry's cursor).
int bt_compare_bytes(const uint8_t* a, int length_a, const uint8_t* b, int length_b);

struct BTreeFile;
struct BTreeCursor;

// Status of the last failed operation of the layer.
enum : int16_t {
    BT_OK = 0,
    BT_CANNOT_CREATE = 1,
    BT_CANNOT_OPEN = 2,
    BT_NOT_INITIALISED = 3,
    BT_ALREADY_INITIALISED = 4,
    BT_NO_MEMORY = 5,
    BT_READ_FAILED = 6,
    BT_NEW_BLOCK_FAILED = 7,
    BT_WRITE_FAILED = 8,
    BT_RELEASE_FAILED = 9,
    BT_FLUSH_FAILED = 10,
    BT_CLOSE_FAILED = 11,
    BT_BAD_CHECK_WORD = 12,
    BT_BLOCK_TOO_BIG = 13,
    BT_NOT_OPEN_FILE = 14,
    BT_NOT_OPEN_CURSOR = 15,
    BT_BAD_CURSOR_INDEX = 16,
    BT_EQUAL_KEY = 17,
    BT_PAIR_EXISTS = 18,
    BT_EMPTY = 19,
    BT_FREE_BLOCK_IN_TREE = 20,
    BT_NO_SUCH_PAIR = 21,
    BT_NO_MARK = 22,
};
extern int16_t bt_status;

// Cursor and search results besides 1 and -1.
enum : int { BT_FOUND = 2, BT_GREATER = 3, BT_BEGIN = -2, BT_END = -3 };

int bt_init(int block_size, int buffer_count);
int bt_shutdown();
int bt_initialised();
int bt_pool_block_size();

BTreeCursor* bt_create(const char* name, bt_compare compare, int block_size);
BTreeCursor* bt_open(const char* name, bt_compare compare);
// Closes the cursor, and the file with its last cursor, after writing the
// file's changed blocks and header; closed even when that writing fails (-1).
int bt_close(BTreeCursor* cursor);
int bt_flush(BTreeCursor* cursor);
// bt_flush, then the file committed to the disk itself (DOS function 68h).
int bt_commit(BTreeCursor* cursor);
// Reads the block size from a file's header (check word verified); -1 on failure.
int bt_read_block_size(const char* name);

int bt_search(BTreeCursor* cursor, const uint8_t* key, int length, int32_t* value);
int bt_search_pair(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value, int32_t* value_out);
int bt_next(BTreeCursor* cursor, int32_t* value);
int bt_prev(BTreeCursor* cursor, int32_t* value);
int bt_last(BTreeCursor* cursor, int32_t* value);
int bt_value(BTreeCursor* cursor, int32_t* value);
int bt_key(BTreeCursor* cursor, uint8_t* buffer, int size);
int bt_key_length(BTreeCursor* cursor, int* length);
int bt_mark(BTreeCursor* cursor);
int bt_goto_mark(BTreeCursor* cursor, int32_t* value);

int bt_insert(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value, int equal_keys);
int bt_delete(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value);
int bt_replace(BTreeCursor* cursor, const uint8_t* old_key, int old_length, int32_t old_value,
               const uint8_t* new_key, int new_length, int32_t new_value, int equal_keys);

// A run of pairs handed out one at a time, in ascending pair order under the
// comparison of the cursor they are loaded through.
class BTreePairSource {
  public:
    virtual ~BTreePairSource() = default;
    // 1 with the next pair (the key stays valid until the next call), 0 at
    // the end of the run, -1 on a failure of the source.
    virtual int next(const uint8_t** key, int* length, int32_t* value) = 0;
};

// Loads a run of pairs (equal keys allowed) into the tree a leaf at a time
// (engine/btree_load.cpp): the leaves are packed left to right where the run
// belongs and the levels above get their separators as insertion gives them.
// Fastest when no pair of the tree lies among the run's pairs (a new index);
// a run that meets pairs of the tree goes on after each. A pair that does
// not ascend, is in the tree already or whose key is too long is refused
// (status 18) and the result is -1; the rest still load. 1, or -1 (also on
// a failure of the source).
int bt_load_sorted(BTreeCursor* cursor, BTreePairSource& source);

// Integrity walk of the whole file under `cursor` (tests and fuzzing): checks
// every invariant of the format, reading blocks through the pool without
// changing them. Returns 1 when sound, else 0 with a description naming the
// block at fault in *report.
int bt_check(BTreeCursor* cursor, std::string* report);
