// A database from outside: the input is a data file and an index file
// (the first 2 bytes, little-endian, give the data file's length; the rest
// after it is the index file). Opens it, walks every index both ways,
// reads, adds, updates and deletes, closes and opens it again. Damage must
// give error codes, never a crash, a hang or a read past a buffer.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/headless/temp_dir.h"

namespace {

constexpr int MAX_STEPS = 64;

std::string setup_drive() {
    static const TempDir dir("kestle-fuzz");
    const std::string& root = dir.path();
    std::filesystem::create_directories(root + "/WORK");
    dos_boot();
    dos_map_drive('T', root.c_str());
    dos_set_current("T:\\WORK");
    db_init(8, 512);
    return root;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Walks an index both ways and reads what it finds.
void walk(Database* db, Index* ix, std::vector<char*>& fields) {
    char buffer[300];
    int r = db_first(db, ix);
    for (int steps = 0; r == 1 && steps < MAX_STEPS; ++steps) {
        db_read(db, ix, fields.data(), buffer, sizeof buffer);
        int length = 0;
        db_record_length(db, ix, &length);
        const char* values[] = {"", "", nullptr};
        db_key_has_prefix(db, ix, values);
        r = db_next(db, ix);
    }
    r = db_last(db, ix);
    for (int steps = 0; r == 1 && steps < MAX_STEPS; ++steps) {
        db_read(db, ix, fields.data(), buffer, 5);
        db_set_mark(db, ix);
        r = db_prev(db, ix);
    }
    db_goto_mark(db, ix);
    const char* values[] = {"a", "b", nullptr};
    db_find(db, ix, values);
    db_key_matches(db, ix, values);
}

void exercise(Database* db, bool change) {
    int count = db_field_count(db);
    if (count < 1) return;
    std::vector<char*> fields(static_cast<size_t>(count) + 1);
    std::vector<Index*> indexes;
    for (const char* const* name = db_index_names(db); name && *name && indexes.size() < 300; ++name)
        indexes.push_back(db_index(db, *name));
    for (Index* ix : indexes) {
        if (ix) walk(db, ix, fields);
    }
    if (!change || indexes.empty() || !indexes.front()) return;
    std::vector<std::string> texts(static_cast<size_t>(count), "fz");
    std::vector<const char*> record;
    for (const std::string& text : texts) record.push_back(text.c_str());
    record.push_back(nullptr);
    db_add(db, indexes.front(), record.data());
    for (Index* ix : indexes) {
        if (!ix) continue;
        if (db_first(db, ix) == 1) {
            texts[0] = "a longer field that moves the record to another place";
            record[0] = texts[0].c_str();
            db_update(db, ix, record.data());
        }
        if (db_first(db, ix) == 1) db_delete(db, ix);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = setup_drive();
    if (size < 2) return 0;
    size_t data_length = data[0] | (static_cast<size_t>(data[1]) << 8);
    if (data_length > size - 2) data_length = size - 2;
    write_file(root + "/WORK/DATA.DB", data + 2, data_length);
    write_file(root + "/WORK/DATA.IDX", data + 2 + data_length, size - 2 - data_length);

    char name[] = "data";
    if (Database* db = db_open(name)) {
        exercise(db, true);
        db_close(db);
    }
    if (Database* db = db_open(name)) {
        exercise(db, false);
        db_close(db);
    }
    return 0;
}
