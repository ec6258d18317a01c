// A damaged catalogue met by the program as it starts and first opens it:
// what an interrupted utility left is dealt with, the catalogue is opened
// (an index rebuilt from the records when the catalogue was not closed
// properly), every index is walked and every record read, the changes are
// committed and the catalogue closed. Whatever the files hold: a message, never
// a crash, a hang or a read past a buffer.
//
// The input: a flags byte (bit 0: the change marker is there, as after a
// crash), 2 bytes little-endian giving the data file's length, the data file,
// then the index file. Every question is answered yes, every notice taken
// with a key.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/screens.h"
#include "app/maintenance/maintenance.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "platform/headless/headless.h"
#include "screen/display.h"

namespace {

constexpr int MAX_STEPS = 400;
int keys_given = 0;

// Keys for whatever the program asks beyond the first ones, yes and a blank
// by turns; a program that asks on and on is a hang.
void more_keys() {
    if (++keys_given > 2000) std::abort();
    headless_keys(keys_given % 2 ? "y" : " ");
}

std::string start_program() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestle-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    std::string root = mkdtemp(buffer.data());
    headless_start();
    headless_set_exhausted_handler(more_keys);
    dos_boot();
    dos_map_drive('D', root.c_str());
    dos_set_current("D:\\");
    display_init();
    display_set_blink(0);
    screen_capture(80, 25);
    create_windows();
    paint_static_screens();
    std::snprintf(config_path, sizeof config_path, "D:\\kestl.ini");
    std::snprintf(data_path, sizeof data_path, "D:");
    std::snprintf(catalog_name, sizeof catalog_name, "D:\\kestle");
    db_init(22, 512);
    return root;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void read_everything(Database* db) {
    for (const CatalogIndex& index : catalog_indexes) {
        Index* ix = db_index(db, index.name);
        if (!ix) continue;
        int r = db_first(db, ix);
        for (int steps = 0; r == 1 && steps < MAX_STEPS; ++steps) {
            load_current_record(db, ix);
            r = db_next(db, ix);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string root = start_program();
    if (size < 3) return 0;
    const bool crashed = data[0] & 1;
    size_t data_length = data[1] | (static_cast<size_t>(data[2]) << 8);
    data += 3;
    size -= 3;
    if (data_length > size) data_length = size;
    for (const auto& entry : std::filesystem::directory_iterator(root)) std::filesystem::remove_all(entry);
    write_file(root + "/kestle.db", data, data_length);
    write_file(root + "/kestle.idx", data + data_length, size - data_length);
    if (crashed) write_file(root + "/kestle.CHG", data, 0);

    keys_given = 0;
    headless_keys(std::string(16, 'y'));  // taken at once; more_keys only when these run out
    finish_interrupted_maintenance();
    if (Database* db = open_catalog_database()) {
        read_everything(db);
        db_flush(db);
        db_close(db);
    }
    release_catalog_lock();
    headless_discard_keys();
    return 0;
}
