// The B-tree file layer: one B+tree per index file, reached through cursors.
// The file format and its invariants are stated in engine/btree_format.h.
//
// Contracts shared by every call:
//  (1) Results: a cursor or null; 1 (or the other values listed) or -1 with
//      the reason in bt_status. -2 (BT_BEGIN) and -3 (BT_END) say that a
//      cursor is before the first or past the last pair; they are not
//      failures. bt_status is set only on failure (a call that succeeds
//      leaves it as it was); a key length below 0, or one that the file
//      cannot hold, gives -1 without a status. Nothing throws.
//  (2) A cursor is valid from bt_create or bt_open until bt_close or
//      bt_shutdown; any other pointer gives -1 (status 15). Every cursor of
//      one file name shares the file: its blocks, its header and every
//      change; the file is opened with its first cursor and closed with its
//      last.
//  (3) Pairs are (key, value): keys of 0 to B - 28 bytes (B the file's
//      block size), values signed 32-bit. A file holds each pair once, in
//      the order of its cursor's comparison, then by value. Each cursor has
//      its comparison (null gives bt_compare_default); cursors of one file
//      that search or change the same keys use the same one.
//  (4) A cursor is on a pair (1), before the first (-2) or past the last
//      (-3); a new cursor is before the first. Cursors stay on their pairs
//      while other pairs come and go and entries move between blocks; a
//      cursor whose pair is removed moves onto the pair that followed it, or
//      past the last. Marks follow their pairs the same way.
//  (5) Blocks pass through the pool (engine/pool.h), which writes changed
//      ones when it needs their buffers; the file is whole on disk only
//      after bt_flush, bt_commit or bt_close. Damage found in a block is
//      reported (status 6, 20, 7; 12 for the header's check word) rather
//      than followed outside the file.
//  (6) Threads: the layer's state is global (bt_status, the open files and
//      cursors, the pool); it is not thread-safe and is called from one
//      thread.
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

// --- the layer (engine/btree_file.cpp) ---

// Makes the pool: `buffer_count` buffers of `block_size` bytes, the largest
// block size of any file. 1, or -1: status 4 when running, 5 when the pool
// cannot be made.
int bt_init(int block_size, int buffer_count);
// Closes every cursor (bt_close: files written), then frees the pool. 1, or
// -1: status 3 when not running, the first failed close's status, 10 when
// the pool cannot write a changed block; everything is freed all the same.
int bt_shutdown();
// 1 while the layer runs, else 0.
int bt_initialised();
// The pool's block size, 0 when the layer is not running.
int bt_pool_block_size();

// --- files (engine/btree_file.cpp) ---

// Creates (or empties) the file `name`, a DOS path, with the header of an
// empty tree in blocks of `block_size` bytes (0 gives 512, below 38 gives
// 38), and returns a cursor on it. Null: status 3, 13 for a block size above
// the pool's, 1 when a cursor holds the file open or it cannot be created,
// 5, 8 when it cannot be written, 2 when it cannot be opened, 7.
BTreeCursor* bt_create(const char* name, bt_compare compare, int block_size);
// A new cursor on the file `name`; opens the file and reads its header
// unless a cursor holds it already. Null: status 3, 5, 2 when it cannot be
// opened, 13 for a block size above the pool's, 12 for a header whose check
// word is wrong, 6 when the header cannot be read or makes no sense, 9.
BTreeCursor* bt_open(const char* name, bt_compare compare);
// Closes the cursor, and the file with its last cursor, after writing the
// file's changed blocks and header; closed even when that writing fails.
// 1, or -1: status 15, 14, 10, 6, 8 (writing), 11 (closing the file).
int bt_close(BTreeCursor* cursor);
// Writes the file's changed blocks, then its header when it changed.
// 1, or -1: status 15, 14, 10, 6, 8.
int bt_flush(BTreeCursor* cursor);
// bt_flush, then the file committed to the disk itself (DOS function 68h).
// 1, or -1: as bt_flush, 10 when the commit fails.
int bt_commit(BTreeCursor* cursor);
// Reads the block size from a file's header on disk (check word verified),
// open or not; -1 on failure, without a status.
int bt_read_block_size(const char* name);

// --- moving and reading (engine/btree_cursor.cpp) ---
// Where `value` is an out-parameter it may be null; it is set only when
// the cursor lands on a pair (1, 2, 3).

// Puts the cursor on the first pair whose key is not below `key` (pairs of
// equal keys in order of value, from 0): 2 (BT_FOUND) when its key equals
// `key`, 3 (BT_GREATER) when it is above, -3 when no key is (the cursor is
// past the last pair), or -1 (status 6 and the like for damage).
int bt_search(BTreeCursor* cursor, const uint8_t* key, int length, int32_t* value);
// The same for the pair (key, value): 2 when that pair is there, 3 on the
// first pair above it, -3, or -1.
int bt_search_pair(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value, int32_t* value_out);
// The next pair (from before the first, the first): 1, or -3 at the end
// (the cursor past the last pair), or -1.
int bt_next(BTreeCursor* cursor, int32_t* value);
// The previous pair (from past the last, the last): 1, or -2 at the
// beginning (the cursor before the first pair), or -1.
int bt_prev(BTreeCursor* cursor, int32_t* value);
// The last pair of the file: 1, or -2 when it is empty, or -1.
int bt_last(BTreeCursor* cursor, int32_t* value);
// The value of the pair under the cursor: 1, the cursor's -2 or -3, or -1
// (status 16 when the cursor's place is not in its block).
int bt_value(BTreeCursor* cursor, int32_t* value);
// Copies at most `size` bytes of the key under the cursor into `buffer`,
// with a NUL after it when it is shorter than `size`: 1, the cursor's -2 or
// -3, or -1 (status 16 as bt_value).
int bt_key(BTreeCursor* cursor, uint8_t* buffer, int size);
// The length of the key under the cursor: 1, the cursor's -2 or -3, or -1.
int bt_key_length(BTreeCursor* cursor, int* length);
// One mark per cursor: bt_mark remembers the cursor's place (1, or -1 for a
// cursor not open); bt_goto_mark goes back there: 1, or the marked -2 or
// -3, or -1: status 22 when no mark was set; the cursor stays where it was
// when the marked pair cannot be read.
int bt_mark(BTreeCursor* cursor);
int bt_goto_mark(BTreeCursor* cursor, int32_t* value);
// Whether the cursor is on a pair, and whether its mark is: 1 or 0, or -1
// for a cursor not open. Reads nothing.
int bt_on_pair(BTreeCursor* cursor);
int bt_mark_on_pair(BTreeCursor* cursor);
// The longest key the cursor's file holds (B - 28), or -1 for a cursor not open.
int bt_key_limit(BTreeCursor* cursor);

// --- changing (engine/btree_insert.cpp, engine/btree_delete.cpp) ---
// A change refused by its checks (status 17, 18, 19, 21, a key too long)
// changes nothing; one that fails reading or writing a block may leave the
// file changed in part. Cursors stay on their pairs (4).

// Adds the pair (key, value). 1, or -1: status 18 when the pair is there,
// 17 when `equal_keys` is 0 and a pair with an equal key is there, 6, 7,
// 8 when blocks cannot be read, allocated or written.
int bt_insert(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value, int equal_keys);
// Removes the pair (key, value). 1, or -1: status 19 when the file is
// empty, 21 when the pair is not there, 6, 8.
int bt_delete(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value);
// Replaces the pair (old_key, old_value) by (new_key, new_value), as one
// bt_delete and one bt_insert; the old key does not count as an equal key
// of the new one. 1 also when the two pairs are equal (nothing changes), or
// -1: status 21 when the old pair is not there, 18 when the new one is, 17
// as bt_insert (both checked before anything changes), 6, 7, 8.
int bt_replace(BTreeCursor* cursor, const uint8_t* old_key, int old_length, int32_t old_value,
               const uint8_t* new_key, int new_length, int32_t new_value, int equal_keys);
// Gives the pair (key, old_value) the value new_value where it stands: it
// keeps its place among the pairs with its key, and cursors on it stay on
// it (engine/btree_values.cpp). 1, or -1: status 21 when the pair is not
// there, 18 when (key, new_value) is found where it would stand.
int bt_set_value(BTreeCursor* cursor, const uint8_t* key, int length, int32_t old_value, int32_t new_value);
// The two halves of bt_set_value, for a caller that checks many new values
// in one order and sets them in another: whether (key, value) is found where
// it would stand (1 or 0, -1; moves no cursor), and the setting alone (1,
// or -1: status 21 when the pair is not there).
int bt_pair_near(BTreeCursor* cursor, const uint8_t* key, int length, int32_t value);
int bt_put_value(BTreeCursor* cursor, const uint8_t* key, int length, int32_t old_value, int32_t new_value);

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
