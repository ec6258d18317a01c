// mtools' own view of floppy images (mdir, mattrib, mcopy, minfo), to
// compare the FAT reader with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/floppy_image.h"

namespace fat_fixture {

using namespace floppy;

// One row of `mdir -a`.
struct MdirRow {
    std::string name;  // as mdir shows it (lower case when the entry carries lower-case flags)
    std::string extension;
    bool directory = false;
    uint64_t size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string long_name;  // "" when the entry has none
};

// `mdir -a` of one directory of an image ("/" or "/SUB/DEEP"); false when
// mdir fails or prints an entry row that does not parse.
bool mdir_rows(const std::string& image, const std::string& directory, std::vector<MdirRow>* rows);
// The label mdir reports, trailing blanks dropped ("" for none).
bool mdir_label(const std::string& image, std::string* label);
// mdir's "bytes free".
bool mdir_bytes_free(const std::string& image, uint64_t* bytes);
// `mattrib -/` over the whole image: each path as mattrib prints it
// ("::/SUB/Long name.dat") with its attribute bits (01h R, 02h H, 04h S, 20h A).
bool mattrib_all(const std::string& image, std::map<std::string, uint8_t>* attributes);
// A file's bytes as mcopy copies them out.
bool mcopy_out(const Workspace& workspace, const std::string& image, const std::string& path,
               std::string* bytes);

// A DOS date and time word pair, or a "YYYY-MM-DD HH:MM:SS" text, in fields.
struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp decode_stamp(uint16_t date, uint16_t time);
Stamp parse_stamp(const std::string& text);

// The boot sector's numbers as minfo prints them.
struct MinfoGeometry {
    uint32_t bytes_per_sector = 0, sectors_per_cluster = 0, reserved_sectors = 0, fats = 0, root_entries = 0,
             total_sectors = 0, sectors_per_fat = 0;
};
bool minfo_geometry(const std::string& image, MinfoGeometry* geometry);

}  // namespace fat_fixture
