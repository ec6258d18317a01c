#include "tests/platform/fat/fat_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fat_fixture {

namespace {

bool mdir(const std::string& image, const std::string& directory, std::string* output) {
    return run("mdir -a -i " + quote(image) + " " + quote("::" + directory), output) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// "  1 447 936 bytes free" and the like: the digits before `suffix`.
bool number_before(const std::string& line, const std::string& suffix, uint64_t* value) {
    size_t at = line.find(suffix);
    if (at == std::string::npos) return false;
    std::string digits;
    for (char c : line.substr(0, at)) {
        if (c >= '0' && c <= '9') digits += c;
    }
    if (digits.empty()) return false;
    *value = std::stoull(digits);
    return true;
}

bool parse_row(const std::string& line, MdirRow* row) {
    if (line.size() < 13) return false;
    row->name = trim_right(line.substr(0, 8));
    row->extension = trim_right(line.substr(9, 3));
    std::istringstream rest(line.substr(12));
    std::string size, date, time;
    if (!(rest >> size >> date >> time)) return false;
    if (size == "<DIR>") {
        row->directory = true;
    } else {
        if (size.find_first_not_of("0123456789") != std::string::npos) return false;
        row->size = std::stoull(size);
    }
    if (std::sscanf(date.c_str(), "%d-%d-%d", &row->year, &row->month, &row->day) != 3) return false;
    if (std::sscanf(time.c_str(), "%d:%d", &row->hour, &row->minute) != 2) return false;
    std::string long_name;
    std::getline(rest, long_name);
    size_t start = long_name.find_first_not_of(' ');
    row->long_name = start == std::string::npos ? "" : trim_right(long_name.substr(start));
    return true;
}

}  // namespace

bool mdir_rows(const std::string& image, const std::string& directory, std::vector<MdirRow>* rows) {
    rows->clear();
    std::string output;
    if (!mdir(image, directory, &output)) return false;
    bool in_rows = false;
    for (const std::string& line : lines_of(output)) {
        if (line.rfind("Directory for ", 0) == 0) {
            in_rows = true;
            continue;
        }
        if (!in_rows || line.empty()) continue;
        if (line[0] == ' ') break;  // the totals: "        3 files   12 bytes"
        MdirRow row;
        if (!parse_row(line, &row)) return false;
        rows->push_back(row);
    }
    return in_rows;
}

bool mdir_label(const std::string& image, std::string* label) {
    std::string output;
    if (!mdir(image, "/", &output)) return false;
    label->clear();
    const std::string marker = " Volume in drive : is ";
    for (const std::string& line : lines_of(output)) {
        if (line.rfind(marker, 0) == 0) *label = trim_right(line.substr(marker.size()));
    }
    return true;
}

bool mdir_bytes_free(const std::string& image, uint64_t* bytes) {
    std::string output;
    if (!mdir(image, "/", &output)) return false;
    for (const std::string& line : lines_of(output)) {
        if (number_before(line, "bytes free", bytes)) return true;
    }
    return false;
}

bool mattrib_all(const std::string& image, std::map<std::string, uint8_t>* attributes) {
    attributes->clear();
    std::string output;
    if (run("mattrib -/ -i " + quote(image) + " ::/", &output) != 0) return false;
    for (const std::string& line : lines_of(output)) {
        size_t at = line.find("::/");
        if (at == std::string::npos || at < 8) return false;
        uint8_t bits = 0;
        if (line[2] == 'A') bits |= 0x20;
        if (line[5] == 'S') bits |= 0x04;
        if (line[6] == 'H') bits |= 0x02;
        if (line[7] == 'R') bits |= 0x01;
        (*attributes)[line.substr(at)] = bits;
    }
    return true;
}

bool mcopy_out(const Workspace& workspace, const std::string& image, const std::string& path,
               std::string* bytes) {
    std::string host = workspace.path("copied-out");
    std::filesystem::remove(host);
    if (run("mcopy -n -i " + quote(image) + " " + quote("::" + path) + " " + quote(host)) != 0) return false;
    *bytes = read_file(host);
    return true;
}

Stamp decode_stamp(uint16_t date, uint16_t time) {
    return Stamp{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                 time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

Stamp parse_stamp(const std::string& text) {
    Stamp stamp;
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &stamp.year, &stamp.month, &stamp.day, &stamp.hour,
                &stamp.minute, &stamp.second);
    return stamp;
}

bool minfo_geometry(const std::string& image, MinfoGeometry* geometry) {
    std::string output;
    if (run("minfo -i " + quote(image) + " ::", &output) != 0) return false;
    *geometry = MinfoGeometry{};
    uint32_t small_size = 0, big_size = 0;
    for (const std::string& line : lines_of(output)) {
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "sector size: %u bytes", &value) == 1)
            geometry->bytes_per_sector = value;
        if (std::sscanf(line.c_str(), "cluster size: %u sectors", &value) == 1)
            geometry->sectors_per_cluster = value;
        if (std::sscanf(line.c_str(), "reserved (boot) sectors: %u", &value) == 1)
            geometry->reserved_sectors = value;
        if (std::sscanf(line.c_str(), "fats: %u", &value) == 1) geometry->fats = value;
        if (std::sscanf(line.c_str(), "max available root directory slots: %u", &value) == 1) {
            geometry->root_entries = value;
        }
        if (std::sscanf(line.c_str(), "small size: %u sectors", &value) == 1) small_size = value;
        if (std::sscanf(line.c_str(), "big size: %u sectors", &value) == 1) big_size = value;
        if (std::sscanf(line.c_str(), "sectors per fat: %u", &value) == 1) geometry->sectors_per_fat = value;
    }
    geometry->total_sectors = small_size != 0 ? small_size : big_size;
    return geometry->bytes_per_sector != 0 && geometry->sectors_per_cluster != 0 &&
           geometry->total_sectors != 0 && geometry->sectors_per_fat != 0 && geometry->fats != 0;
}

}  // namespace fat_fixture
