// Shared pieces of the record-layer tests: a fresh drive T: with current
// directory T:\WORK per test, field lists from strings, the bytes of a file,
// a corrupt(file, offset, bytes) helper, and readers for the data file's
// slots and the free-space registry.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "engine/db_internal.h"
#include "platform/dos/dos.h"
#include "tests/support/temp_dir.h"

// A null-terminated list of C strings that owns its texts.
class List {
  public:
    List(std::initializer_list<std::string> items) : texts_(items) { point(); }
    explicit List(std::vector<std::string> items) : texts_(std::move(items)) { point(); }
    List(const List& other) : texts_(other.texts_) { point(); }
    List& operator=(const List& other) {
        texts_ = other.texts_;
        point();
        return *this;
    }
    const char* const* get() const { return pointers_.data(); }
    operator const char* const*() const { return get(); }
    const std::vector<std::string>& texts() const { return texts_; }

  private:
    void point() {
        pointers_.clear();
        for (const std::string& text : texts_) pointers_.push_back(text.c_str());
        pointers_.push_back(nullptr);
    }
    std::vector<std::string> texts_;
    std::vector<const char*> pointers_;
};

// A name the engine may change in place ("/" becomes "\").
class Name {
  public:
    explicit Name(const std::string& text) : text_(text.begin(), text.end()) { text_.push_back('\0'); }
    operator char*() { return text_.data(); }
    std::string str() const { return text_.data(); }

  private:
    std::vector<char> text_;
};

struct Slot {
    int32_t offset;
    int16_t length;  // > 0 record, < 0 hole
    bool operator==(const Slot&) const = default;
};

inline void PrintTo(const Slot& s, std::ostream* os) {
    *os << "{" << s.offset << ", " << s.length << "}";
}

struct ParsedDataFile {
    int names_length = 0;
    int field_count = 0;
    std::vector<Slot> slots;
    bool gap_free = false;  // the slots end exactly at the end of the file
};

struct RegistryEntry {
    uint8_t kind;  // 0xFF size entry, 0xFE position entry
    int32_t offset;
    int size;
    bool operator==(const RegistryEntry&) const = default;
};

inline void PrintTo(const RegistryEntry& e, std::ostream* os) {
    *os << (e.kind == KEY_HOLE_SIZE       ? "size"
            : e.kind == KEY_HOLE_POSITION ? "position"
                                          : "other")
        << "{" << e.offset << ", " << e.size << "}";
}

inline int16_t le16(const std::string& bytes, size_t at) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

inline ParsedDataFile parse_data_file(const std::string& bytes) {
    ParsedDataFile parsed;
    if (bytes.size() < 4) return parsed;
    parsed.names_length = le16(bytes, 0);
    parsed.field_count = le16(bytes, 2);
    size_t at = 4 + static_cast<size_t>(parsed.names_length);
    while (at + 2 <= bytes.size()) {
        int16_t length = le16(bytes, at);
        if (length == 0) return parsed;
        parsed.slots.push_back({static_cast<int32_t>(at), length});
        at += static_cast<size_t>(length < 0 ? -length : length) + 2;
    }
    parsed.gap_free = at == bytes.size();
    return parsed;
}

// Every entry of the free-space registry, in key order, read through the
// database's byte-order cursor.
inline std::vector<RegistryEntry> registry_of(Database* db) {
    std::vector<RegistryEntry> entries;
    if (!db->free_cursor) return entries;
    uint8_t start = KEY_HOLE_POSITION;
    int32_t value = 0;
    int r = bt_search(db->free_cursor, &start, 1, &value);
    while (r == 1 || r == BT_FOUND || r == BT_GREATER) {
        uint8_t key[8] = {};
        int length = 0;
        bt_key_length(db->free_cursor, &length);
        bt_key(db->free_cursor, key, sizeof key);
        if (key[0] == KEY_HOLE_POSITION && length == 5) {
            int32_t offset = static_cast<int32_t>((uint32_t(key[1]) << 24) | (uint32_t(key[2]) << 16) |
                                                  (uint32_t(key[3]) << 8) | key[4]);
            entries.push_back({KEY_HOLE_POSITION, offset, value});
        } else if (key[0] == KEY_HOLE_SIZE && length == 3) {
            entries.push_back({KEY_HOLE_SIZE, value, (key[1] << 8) | key[2]});
        } else {
            entries.push_back({key[0], -1, -1});  // not a registry entry: always a failure
        }
        r = bt_next(db->free_cursor, &value);
    }
    return entries;
}

// The registry entries that the holes of a parsed data file call for: the
// position entries by offset, then the size entries by size and offset.
inline std::vector<RegistryEntry> registry_for(const ParsedDataFile& parsed) {
    std::vector<RegistryEntry> positions, sizes;
    for (const Slot& slot : parsed.slots) {
        if (slot.length < 0) positions.push_back({KEY_HOLE_POSITION, slot.offset, -slot.length});
    }
    sizes = positions;
    for (auto& entry : sizes) entry.kind = KEY_HOLE_SIZE;
    std::sort(sizes.begin(), sizes.end(), [](const RegistryEntry& a, const RegistryEntry& b) {
        return a.size != b.size ? a.size < b.size : a.offset < b.offset;
    });
    positions.insert(positions.end(), sizes.begin(), sizes.end());
    return positions;
}

// The order the index file really holds: the free-space registry (first
// byte FE or FF) in byte order, every other key in the default order. Each
// cursor sees only its own classes, so neither of the two comparisons alone
// can check a whole file.
inline int index_file_order(const uint8_t* a, int length_a, const uint8_t* b, int length_b) {
    if (length_a > 0 && length_b > 0 && a[0] >= KEY_HOLE_POSITION && b[0] >= KEY_HOLE_POSITION)
        return bt_compare_bytes(a, length_a, b, length_b);
    return bt_compare_default(a, length_a, b, length_b);
}

// bt_check over the database's index file in that order: 1, or 0 and why.
inline int check_index_file(Database* db, std::string* report) {
    BTreeCursor* cursor = bt_open(db->index_path.c_str(), index_file_order);
    if (!cursor) {
        *report = "cannot open " + db->index_path;
        return 0;
    }
    int sound = bt_check(cursor, report);
    bt_close(cursor);
    return sound;
}

class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "WORK");
        dos_boot();
        ASSERT_EQ(dos_map_drive('T', dir.path().c_str()), 0);
        ASSERT_EQ(dos_set_current("T:\\WORK"), 0);
    }
    void TearDown() override {
        db_set_progress(nullptr);
        db_shutdown();
    }

    std::string host(const std::string& dos_path) {
        char path[1024];
        if (dos_host_path(dos_path.c_str(), path, sizeof path) != 0) return "";
        return path;
    }
    std::string bytes_of(const std::string& dos_path) {
        std::ifstream in(host(dos_path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& dos_path) {
        uint16_t attributes = 0;
        return dos_get_attributes(dos_path.c_str(), &attributes) == 0;
    }
    void write_bytes(const std::string& dos_path, const std::string& bytes) {
        int16_t handle = -1;
        ASSERT_EQ(dos_create(dos_path.c_str(), 0, &handle), 0);
        uint16_t done = 0;
        if (!bytes.empty()) {
            ASSERT_EQ(dos_write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &done), 0);
        }
        dos_close(handle);
    }
    // Overwrites bytes of a file at an offset (the file grows when needed).
    void corrupt(const std::string& dos_path, size_t offset, const std::string& bytes) {
        std::fstream file(host(dos_path), std::ios::binary | std::ios::in | std::ios::out);
        ASSERT_TRUE(file.is_open()) << dos_path;
        file.seekp(static_cast<std::streamoff>(offset));
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    void truncate(const std::string& dos_path, size_t size) {
        std::filesystem::resize_file(host(dos_path), size);
    }

    Database* create(const std::string& name, const List& fields, int block_size = 0) {
        Name n(name);
        return db_create(n, block_size, fields);
    }
    Database* open(const std::string& name) {
        Name n(name);
        return db_open(n);
    }

    // The fields of the current record of ix, or {"<r>"} for a result r != 1.
    std::vector<std::string> current(Database* db, Index* ix) {
        std::vector<char*> fields(static_cast<size_t>(db_field_count(db)) + 1);
        std::vector<char> buffer(40000);
        int r = db_read(db, ix, fields.data(), buffer.data(), static_cast<int>(buffer.size()));
        if (r != 1) return {"<" + std::to_string(r) + ">"};
        std::vector<std::string> out;
        for (int i = 0; i < db_field_count(db); ++i) out.push_back(fields[i] ? fields[i] : "<null>");
        return out;
    }

    // Every record of ix, in index order, by db_first and db_next.
    std::vector<std::vector<std::string>> walk(Database* db, Index* ix) {
        std::vector<std::vector<std::string>> records;
        for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) records.push_back(current(db, ix));
        return records;
    }

    TempDir dir;
};
