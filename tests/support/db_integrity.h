// Reading a database's files back for tests: the data file's slots, the
// free-space registry, the index file's own integrity walk, and one check of
// a whole database (every record under every index, holes registered exactly,
// a sound index file).
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/btree.h"
#include "engine/db.h"
#include "engine/db_internal.h"
#include "platform/dos/dos.h"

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
// database's byte-order cursor once the changes held in memory are written.
inline std::vector<RegistryEntry> registry_of(Database* db) {
    std::vector<RegistryEntry> entries;
    if (!db->free_cursor) return entries;
    if (write_held_holes(db) != 1) return {{0, -1, -1}};  // never a registry: always a failure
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

// The fields of every record reachable through ix, in index order.
inline std::vector<std::vector<std::string>> records_through(Database* db, Index* ix) {
    std::vector<std::vector<std::string>> records;
    int count = db_field_count(db);
    std::vector<char*> fields(static_cast<size_t>(count) + 1);
    std::vector<char> buffer(40000);
    for (int r = db_first(db, ix); r == 1; r = db_next(db, ix)) {
        std::vector<std::string> record;
        if (db_read(db, ix, fields.data(), buffer.data(), static_cast<int>(buffer.size())) != 1) {
            record.push_back("<unreadable: " + std::to_string(db_error) + ">");
        } else {
            for (int i = 0; i < count; ++i)
                record.push_back(fields[static_cast<size_t>(i)] ? fields[static_cast<size_t>(i)] : "<null>");
        }
        records.push_back(record);
    }
    return records;
}

// What is wrong with an open database, "" when nothing: each named index
// reaches exactly the records of the data file ("Physical Index"), each once,
// and finds each record by the key its fields make;
// the data file is a gap-free run of slots whose holes are exactly those the
// free-space registry holds; bt_check finds the index file sound.
inline std::string database_faults(Database* db, const std::vector<std::string>& index_names) {
    std::ostringstream faults;
    Index* physical = db_index(db, PHYSICAL_INDEX_NAME);
    if (!physical) return "no Physical Index";
    std::vector<std::vector<std::string>> in_file = records_through(db, physical);
    std::sort(in_file.begin(), in_file.end());
    for (const std::string& name : index_names) {
        Index* ix = db_index(db, name.c_str());
        if (!ix) {
            faults << "no index " << name << "\n";
            continue;
        }
        std::vector<std::vector<std::string>> reached = records_through(db, ix);
        std::sort(reached.begin(), reached.end());
        if (reached != in_file)
            faults << name << " reaches " << reached.size() << " records, the data file holds "
                   << in_file.size() << "\n";
        // Each record's key, built from its fields, is found exactly.
        std::vector<size_t> key_fields;
        for (const char* const* key = db_index_field_names(db, ix); key && *key; ++key)
            for (size_t i = 0; db_field_names(db)[i]; ++i)
                if (names_equal(db_field_names(db)[i], *key)) key_fields.push_back(i);
        for (const std::vector<std::string>& record : in_file) {
            std::vector<const char*> values;
            for (size_t i : key_fields) values.push_back(i < record.size() ? record[i].c_str() : "");
            values.push_back(nullptr);
            if (db_find(db, ix, values.data()) != DB_EXACT) {
                faults << name << " has no key for a record whose first field is \""
                       << (record.empty() ? "" : record[0]) << "\"\n";
                break;
            }
        }
    }
    char host[1024];
    if (dos_host_path(db->data_path.c_str(), host, sizeof host) != 0)
        return faults.str() + "data file not found";
    std::ifstream in(host, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    ParsedDataFile parsed = parse_data_file(bytes);
    if (!parsed.gap_free) faults << "the data file's slots do not end at its end\n";
    size_t records = 0;
    for (const Slot& slot : parsed.slots) records += slot.length > 0;
    if (records != in_file.size())
        faults << records << " record slots, " << in_file.size() << " records read\n";
    if (registry_of(db) != registry_for(parsed)) faults << "the free-space registry differs from the holes\n";
    std::string report;
    if (check_index_file(db, &report) != 1) faults << "index file: " << report << "\n";
    return faults.str();
}
