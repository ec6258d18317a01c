// The record layer's own records and the helpers its files share. Only the
// engine (and its tests) include this; callers see engine/db.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "engine/flat_table.h"
#include "engine/sorted_chunks.h"

// A fully qualified file name: at most 77 characters and the NUL.
constexpr int FILE_NAME_SIZE = 78;

// The built-in index that walks the data file in file order.
constexpr const char* PHYSICAL_INDEX_NAME = "Physical Index";

// Index numbers are the first byte of every key of their index. The default
// key order folds 'A'..'Z' (65..90) onto 'a'..'z', so numbers stay below 65.
constexpr int MAX_INDEX_NUMBER = 64;

// Key classes of the index file, by first byte.
constexpr uint8_t KEY_CATALOGUE = 0x00;
constexpr uint8_t KEY_HOLE_POSITION = 0xFE;
constexpr uint8_t KEY_HOLE_SIZE = 0xFF;

// The largest body a signed 16-bit length word can describe.
constexpr int MAX_BODY = 32767;

// Changes of an index's pairs held back, applied later in key order
// (index_changes.cpp states the rules).
struct HeldChange {
    uint32_t key;  // offset of the key in HeldChanges::keys
    int length;
    int32_t value;      // the pair's value in the tree
    int32_t new_value;  // the value it gets (a removal: equal to `value`)
    bool removal;
};

struct HeldChanges {
    std::vector<HeldChange> changes;
    std::vector<uint8_t> keys;
    // The change that gives each new value, by run of equal keys and value.
    FlatTable taken;
    FlatTable runs;  // a hash of every change's key, folded (values unused)
};

// A hole of the data file: the offset of its length word and its body size.
struct Hole {
    int32_t offset = 0;
    int size = 0;
};

// An entry of the free-space registry (engine/free_space.cpp): its kind (the
// key's first byte), the number its key holds (a size, or a position) and
// its value; ordered as the index file orders them.
struct RegistryPair {
    uint8_t kind;
    int32_t key;
    int32_t value;
    friend bool operator<(const RegistryPair& a, const RegistryPair& b) {
        if (a.kind != b.kind) return a.kind < b.kind;
        if (a.key != b.key) return a.key < b.key;
        return a.value < b.value;
    }
};

// The registry copied in memory, with its changes held (engine/free_space.cpp).
struct RegistryCopy {
    struct ByFirst {
        bool operator()(const std::pair<int32_t, int>& a, const std::pair<int32_t, int>& b) const {
            return a.first < b.first;
        }
    };
    struct HeldEntry {
        RegistryPair pair;
        bool added;  // added since the file was written, or removed
    };
    struct ByPair {
        bool operator()(const HeldEntry& a, const HeldEntry& b) const { return a.pair < b.pair; }
    };
    enum State { Unread, Copied, Refused } state = Unread;
    SortedChunks<std::pair<int32_t, int>, ByFirst> positions;  // position entries: (offset, size) by offset
    SortedChunks<std::pair<int, int32_t>> sizes;               // size entries: (size, offset)
    SortedChunks<HeldEntry, ByPair> held;                      // entries changed since the file was written
};

struct Index {
    Index* link;                      // next handle in the database's index list
    int16_t number;                   // 0 for "Physical Index", else the first byte of its keys
    std::string name;                 // as given at creation
    BTreeCursor* cursor;              // null for "Physical Index"
    Database* database;               // the owner
    int16_t key_field_count;          // "Physical Index": the field count
    std::vector<int16_t> key_fields;  // field numbers in key order
    int16_t state;                    // 1 on a record, -2 before the first, -3 past the last
    int32_t current_offset;           // "Physical Index" only: the current record, 0 when none
    HeldChanges held;                 // changes of its pairs held back (index_changes.cpp)
};

struct Database {
    Database* link;         // next handle in the open-database list
    std::string data_path;  // fully qualified, upper case
    int16_t data_file;      // -1 when not open
    int16_t field_count;
    std::vector<const char*> field_names;  // field count + 1 entries into name_text, last null
    std::vector<char> name_text;           // the names as stored in the data file header
    int16_t first_record_offset;           // name text length + 4
    std::string index_path;                // empty while no index file is attached
    BTreeCursor* catalog_cursor;           // default key order
    BTreeCursor* free_cursor;              // byte-wise key order: the free-space registry
    int16_t index_count;
    Index* indexes;  // newest first
    // Bytes of the data file from window_start, kept for reading (datafile.cpp).
    std::vector<uint8_t> window;
    int32_t window_start;
    int window_length;  // 0: nothing kept
    int window_fill;    // bytes asked for when the window was last filled
    // The size of the data file, once learned (datafile.cpp).
    int32_t end;
    bool end_known;
    // The walk in file order since its first record (datafile.cpp): damaged
    // places stepped over, and where damage that runs to the end starts (-1).
    int32_t skipped;
    int32_t damaged_end;
    // The record the walk found last and where the slot after it starts, so
    // that stepping past it does not examine it again; forgotten at every
    // change of the file (datafile.cpp).
    bool examined_known;
    int32_t examined_at;
    int64_t examined_next;
    // Changes and the change marker (db_files.cpp).
    std::string marker_path;  // the data file's name with the extension ".CHG"
    bool changing;            // the marker is on disk: changes since the last flush, or interrupted
    bool interrupted;         // the marker was there at open, or a change failed half-way
    std::string staged_path;  // a new index file being built beside the old one; empty when none
    size_t held_bytes;        // what the indexes' held changes take (index_changes.cpp)
    int hold_below;           // only indexes numbered below it may hold changes now
    RegistryCopy registry;    // the free-space registry in memory (free_space.cpp)
};

// A record read whole: its body, the body length and the field list into it.
struct RecordScratch {
    std::vector<char> body;
    int length = 0;
    std::vector<const char*> fields;  // field count + 1 entries, last null
};

// --- engine-wide state (db_frame.cpp) ---

extern Database* open_databases;
extern void (*db_progress)(long count);
// The key being built or read, sized to the pool block size, and the length
// of the last key built.
extern std::vector<uint8_t> key_buffer;
extern int key_length;

// Initialises the engine with 5 buffers of 512 bytes unless it is running.
int ensure_initialised();
// Makes the key buffer as large as the pool block size; code 5 on failure.
int ensure_key_buffer();
// 1 when the handle is an open database, else code 1 and 0.
int valid_database(Database* db);
// 1 when the handle is an index of db, else code 2 and 0.
int valid_index(Database* db, Index* ix);
// The open database whose data file has that fully qualified name, or null.
Database* find_open_database(const char* data_path);
void report_progress(long count);

// --- names (file_names.cpp) ---

// Builds the fully qualified name of `name` with `extension` (".DB", ".IDX")
// into `out` (FILE_NAME_SIZE bytes). Turns every "/" of `name` into "\" in
// place. 1, or -1 when a part is too long or malformed.
int make_file_name(char* name, const char* extension, char* out);
// Equality of names with ASCII letters folded, as names are looked up.
int names_equal(const char* a, const char* b);

// --- the data file (datafile.cpp) ---

int write_data_header(int16_t file, const char* const* field_names);
int read_data_header(Database* db);
// The length word at `offset`: 1, or -1 with code 7.
int read_length(Database* db, int32_t offset, int16_t* length);
int read_record(Database* db, int32_t offset, char* buffer, int buffer_size, const char** fields);
int load_record(Database* db, int32_t offset, RecordScratch* scratch);
int store_record(Database* db, const char* const* fields, int32_t* offset);
int rewrite_record(Database* db, int32_t offset, int old_length, const char* const* fields,
                   int32_t* new_offset);
int free_slot(Database* db, int32_t offset, int body_size);
// Registers every hole of the data file in a new, empty free-space registry:
// 1, or -1 (code 7 when a length word cannot be read, 9 when an entry cannot
// be inserted).
int register_data_file_holes(Database* db);
// The scan in file order: 1 with *offset set, -3 at the end of the file, -1
// (code 7) when the file cannot be read. Damage is stepped over to the next
// slot that reads whole (datafile.cpp says how it is told); the walk that
// first_record_offset starts counts the damaged places in db->skipped and
// notes in db->damaged_end where damage running to the end of the file starts.
int first_record_offset(Database* db, int32_t* offset);
int next_record_offset(Database* db, int32_t offset, int32_t* next);
// Walks the whole file and, when damage runs to its end (a record torn by a
// crash or a full disk, with nothing readable after it), cuts the file where
// that damage starts. 1, or -1 (code 7).
int cut_damaged_end(Database* db);
// The size of the data file: 1, or -1 with code 7.
int data_file_size(Database* db, int32_t* size);
// Sum of text + NUL over the first field_count fields; -1 when it exceeds
// the largest body.
int record_data_length(Database* db, const char* const* fields);

// --- the free-space registry (free_space.cpp) ---

// The memory the registry's copy may take (free_space.cpp); tests lower it.
extern long registry_copy_memory;
// A hole's entries added, removed, or replaced by another hole's: 1, or -1
// with code 9 (an entry not there, or one already there), 5.
int register_hole(Database* db, Hole hole);
int unregister_hole(Database* db, Hole hole);
int reregister_hole(Database* db, Hole old_hole, Hole new_hole);
// The largest registered hole (the highest offset among equal sizes): 1
// with *hole, 0 when there is none, -1.
int largest_hole(Database* db, Hole* hole);
// The registered holes just before and just after `offset` in file order:
// 1, or -1 with code 9 when `offset` is itself registered.
int neighbour_holes(Database* db, int32_t offset, Hole* previous, bool* has_previous, Hole* next,
                    bool* has_next);
// Writes the registry's held changes to the index file: 1, or -1 with code 9
// (the database is then interrupted).
int write_held_holes(Database* db);
// Forgets the copy (the index file is being detached; its changes written).
void forget_hole_copy(Database* db);

// --- changes and the change marker (db_files.cpp) ---

// Puts the change marker on disk before the first change since the database
// was opened or last flushed: 1, or -1 with code 7 (no change may start).
int begin_change(Database* db);

// One change of a database, from after its checks to its end: the marker is
// on disk before anything is written, and a change that ends with an error
// code set leaves the database interrupted (a change may have stopped half
// way, so its index file must be rebuilt from the data file before it is
// trusted again).
class ChangeScope {
  public:
    explicit ChangeScope(Database* db) : db_(db), started_(begin_change(db) == 1) {}
    ~ChangeScope() {
        if (started_ && db_error != DBE_NONE) db_->interrupted = true;
    }
    ChangeScope(const ChangeScope&) = delete;
    ChangeScope& operator=(const ChangeScope&) = delete;
    // False when the marker could not be written (code 7 is set).
    bool started() const { return started_; }

  private:
    Database* db_;
    bool started_;
};

// --- index files and handles (db_files.cpp) ---

// `data_path` ("...\NAME.DB") with another extension (".CHG", ".IXN", ".SRT").
std::string with_extension(const std::string& data_path, const char* extension);

// Creates an index file holding only the "Physical Index" catalogue entry.
int create_index_file(const char* index_path, int block_size);
// Opens the cursors and makes an Index handle per catalogue entry. On
// failure the file is detached again and "Physical Index" alone is given.
int attach_index_file(Database* db, const char* index_path);
// Closes every cursor and releases every Index handle; 1, or -1 with code 9.
int detach_index_file(Database* db);
Index* new_physical_index(Database* db);
void link_index(Database* db, Index* ix);
void release_index(Index* ix);

// --- filling a new index (index_build.cpp) ---

// The memory a fill may hold for its keys before it sorts them in runs on
// disk (index_build.cpp); tests lower it.
extern long index_build_memory;
// Adds the key of every record, walked in file order, to the new, empty
// index `ix`, reporting progress per record; "Physical Index" is left at
// the end. 1, or -1 (codes 5, 7, 9, 11; the walk goes on after a record that
// cannot be loaded or keyed).
int fill_index(Database* db, Index* ix);

// --- index changes held back (index_changes.cpp) ---

// The memory the held changes of a database may take (index_changes.cpp);
// 0 holds nothing (tests compare the two).
extern long index_hold_memory;

// Applies the held changes of one index, or of every index: 1, or -1 with
// code 9 (the database is then interrupted; changes not applied are dropped).
int settle_index(Database* db, Index* ix);
int settle_index_changes(Database* db);
// Whether a change may hold back changes of other indexes at all (a database
// not interrupted, no mark on a pair, no cursor resting before its index on
// a pair of another); when not, settles everything first. 1 yes, 0 no, -1
// failure.
int may_hold(Database* db);
// Whether the changes of `ix` to pairs whose keys have `key_length` bytes
// may be held now (may_hold said yes): its cursor is on no pair, no cursor
// past a lower index rests on a pair, and its file can hold such keys.
bool holds(Database* db, Index* ix, int key_length);
// Holds the removal of the pair (key, value) from `ix`, or the new value of
// that pair set in place. 1, or -1 (codes 5, 9).
int hold_removal(Database* db, Index* ix, const uint8_t* key, int length, int32_t value);
int hold_new_value(Database* db, Index* ix, const uint8_t* key, int length, int32_t value, int32_t new_value);
// Before a pair with `key` is inserted into `ix` now: settles that index when
// a held change there has an equal key (the insert's place may depend on it).
// 1, or -1.
int settle_before_insert(Database* db, Index* ix, const uint8_t* key, int length);
// After a call, or a change, that moved cursors: when one has come to rest
// on a pair of another index while changes it may meet are held, settles
// everything and puts the cursor where it would rest had nothing been held.
// Returns `result`, or -1.
int settled_positions(Database* db, int result);

// --- keys and positions (db_records.cpp) ---

// Builds the key of `ix` from a field list (stops at a null field) into the
// key buffer; 1, or -1 with code 11.
int build_key(Index* ix, const char* const* fields);
// The current record's offset of an index on a record: 1 with *offset, the
// state (-2, -3) when the index is not on a record of its own, or -1.
int current_offset(Index* ix, int32_t* offset);
// Takes over the cursor's position as the index state; returns it.
int sync_state(Index* ix);
