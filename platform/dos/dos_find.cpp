// Find first / find next: directory searches with DOS wildcards.
//
// A search keeps its matches in a table of the DOS layer; the find record's
// reserved bytes hold the search's slot and serial number, so a record
// copied or reused by the caller goes on where it left off, and a stale
// record (its slot taken by a newer search) ends with "no more files".
#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"
#include "platform/dos/short_names.h"

namespace {

constexpr int kSearchSlots = 32;
constexpr uint8_t kSearchMagic = 0xF7;

struct Search {
    uint32_t serial = 0;
    std::vector<DosEntry> matches;
    size_t next = 0;
};

struct Searches {
    Search slots[kSearchSlots];
    uint32_t serial = 0;
    int next_slot = 0;
};

Searches& searches() {
    static Searches& table = *new Searches;
    return table;
}

// A name or pattern in the 11-character form of a directory entry: the base
// padded to 8, the extension to 3, "*" filling its part with "?".
std::string fcb_form(const std::string& name) {
    std::string base = name, extension;
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && name != "." && name != "..") {
        base = name.substr(0, dot);
        extension = name.substr(dot + 1);
    }
    auto part = [](const std::string& text, size_t width) {
        std::string out;
        for (char c : text) {
            if (out.size() == width) break;
            if (c == '*') {
                out.append(width - out.size(), '?');
                break;
            }
            out += c;
        }
        out.append(width - out.size(), ' ');
        return dos_upper(out);
    };
    return part(base, 8) + part(extension, 3);
}

bool matches_pattern(const std::string& pattern, const std::string& name) {
    std::string want = fcb_form(pattern);
    if (name == "." || name == "..")  // found only by a pattern that takes any base name
        return want.compare(0, 8, "????????") == 0;
    std::string have = fcb_form(name);
    for (size_t i = 0; i < 11; ++i)
        if (want[i] != '?' && want[i] != have[i]) return false;
    return true;
}

bool attributes_admit(uint16_t wanted, uint8_t attributes) {
    if (attributes & DOS_ATTR_VOLUME) return (wanted & DOS_ATTR_VOLUME) != 0;
    uint8_t special = attributes & (DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM | DOS_ATTR_DIRECTORY);
    return (special & ~wanted) == 0;
}

void fill_record(DosFindRecord* record, int slot, uint32_t serial, const DosEntry& entry) {
    std::memset(record, 0, sizeof *record);
    record->reserved[0] = kSearchMagic;
    record->reserved[1] = static_cast<uint8_t>(slot);
    std::memcpy(record->reserved + 2, &serial, sizeof serial);
    record->attribute = entry.attributes;
    record->time = entry.time;
    record->date = entry.date;
    record->size = entry.size;
    std::strncpy(record->name, entry.name.c_str(), sizeof record->name - 1);
}

int deliver_next(DosFindRecord* record, int slot) {
    Search& search = searches().slots[slot];
    if (search.next >= search.matches.size()) {
        search.matches.clear();
        return DOSERR_NO_MORE_FILES;
    }
    fill_record(record, slot, search.serial, search.matches[search.next++]);
    return 0;
}

}  // namespace

int dos_find_first(const char* pattern, uint16_t attributes, DosFindRecord* record) {
    ParsedPath parsed;
    if (int error = parse_path(pattern, &parsed)) return error;
    if (parsed.path.empty()) return DOSERR_NO_MORE_FILES;  // the root itself is no entry
    std::string name_pattern = parsed.path.back();
    DosPath directory(parsed.path.begin(), parsed.path.end() - 1);
    std::vector<DosEntry> entries;
    int error = on_drive(parsed.drive, false, [&](Drive* drive) { return drive->list(directory, &entries); });
    if (error) return error;

    Searches& table = searches();
    int slot = table.next_slot;
    table.next_slot = (table.next_slot + 1) % kSearchSlots;
    Search& search = table.slots[slot];
    search.serial = ++table.serial;
    search.matches.clear();
    search.next = 0;
    bool label_only = attributes == DOS_ATTR_VOLUME;
    for (const DosEntry& entry : entries) {
        if (label_only && !(entry.attributes & DOS_ATTR_VOLUME)) continue;
        if (!attributes_admit(attributes, entry.attributes)) continue;
        if (matches_pattern(name_pattern, entry.name)) search.matches.push_back(entry);
    }
    if (search.matches.empty()) return DOSERR_NO_MORE_FILES;
    return deliver_next(record, slot);
}

int dos_find_next(DosFindRecord* record) {
    if (record->reserved[0] != kSearchMagic || record->reserved[1] >= kSearchSlots)
        return DOSERR_NO_MORE_FILES;
    int slot = record->reserved[1];
    uint32_t serial;
    std::memcpy(&serial, record->reserved + 2, sizeof serial);
    if (searches().slots[slot].serial != serial) return DOSERR_NO_MORE_FILES;
    return deliver_next(record, slot);
}
