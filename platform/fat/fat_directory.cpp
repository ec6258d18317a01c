// Directories of a FAT volume: entries, names, dates and times; listing,
// path lookup and the volume label.
//
// Directory entry (32 bytes; numbers little-endian)
//   offset size  field
//      0     8   name, padded with blanks. Its first byte also marks the entry:
//                  00h  the end of the directory: neither this entry nor any after it is in use
//                  E5h  a deleted entry
//                  05h  a name whose first byte is E5h (a code page 437 character)
//      8     3   extension, padded with blanks
//     11     1   attributes: 01h read-only, 02h hidden, 04h system, 08h volume label,
//                10h directory, 20h archive
//     12     1   reserved (later systems keep lower-case flags here; DOS shows names as stored)
//     13     9   creation time and date, last access date   (not used)
//     20     2   high word of the first cluster on FAT32     (not used)
//     22     2   last-write time
//     24     2   last-write date
//     26     2   first cluster; 0 for an empty file, and in ".." when the parent is the root
//     28     4   size in bytes; 0 for directories and labels
//
// Long-name entries. An entry whose attributes have 0Fh in their low six bits (read-only,
// hidden, system and volume label at once) holds 13 UCS-2 characters of a long name at
// offsets 1, 14 and 28, its sequence number at 0 (40h set on the last) and a checksum of the
// short name at 13. They stand just before the short-name entry they belong to. This reader
// skips them, as DOS does, and shows the short names; deleted long-name entries carry E5h at 0.
//
// Date word: bits 15-9 year - 1980, bits 8-5 month (1-12), bits 4-0 day (1-31).
// Time word: bits 15-11 hours (0-23), bits 10-5 minutes, bits 4-0 seconds / 2.
// Both are handed on as stored, whatever their values.
//
// Where directories are:
//   (1) The root directory is root_entries entries from root_sector on; it has no "." or "..".
//   (2) A sub-directory fills the clusters of its chain; its first two entries are "." (its own
//       first cluster) and ".." (its parent's, 0 for the root).
//   (3) A directory ends at the first entry whose name begins with 00h, or at the end of its
//       region or chain, whichever comes first; a walk never reads past either. The root is read
//       a sector at a time and a sub-directory a cluster at a time, so a read fault beyond the
//       end of a directory is never met.
//   (4) The volume label is the first entry of the root with the volume-label attribute and
//       without the directory attribute; its 11 name bytes read as a name and an extension.
#include <algorithm>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"
#include "platform/fat/fat_internal.h"

namespace fat_internal {

namespace {

constexpr size_t kEntrySize = 32;

bool is_label(uint8_t attributes) {
    return (attributes & DOS_ATTR_VOLUME) != 0 && (attributes & DOS_ATTR_DIRECTORY) == 0;
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(const char* stored, const std::string& given) {
    if (std::strlen(stored) != given.size()) return false;
    for (size_t i = 0; i < given.size(); ++i) {
        if (upper(stored[i]) != upper(given[i])) return false;
    }
    return true;
}

// The cluster a directory entry's contents start at; 0 for the root, whose
// pseudo-entry is the only one named "" (no path component is empty). A
// sub-directory whose entry names cluster 0 is damage unless it is "..".
int directory_cluster(const FatEntry& directory, uint32_t* cluster) {
    *cluster = directory.first_cluster;
    if (*cluster == 0 && directory.name[0] != '\0' && std::strcmp(directory.name, "..") != 0) {
        return DOSERR_GENERAL_FAILURE;
    }
    return 0;
}

FatEntry root_entry() {
    FatEntry root{};
    root.attributes = DOS_ATTR_DIRECTORY;
    return root;
}

}  // namespace

DirectoryReader::DirectoryReader(Mounted& mounted, uint32_t first_cluster)
    : mounted_(mounted), root_(first_cluster == 0), chain_(mounted, first_cluster) {}

int DirectoryReader::fill() {
    const FatVolume& volume = *mounted_.volume;
    if (root_) {
        if (root_read_ >= volume.root_entries) return DOSERR_NO_MORE_FILES;
        uint32_t entries =
            std::min<uint32_t>(volume.bytes_per_sector / kEntrySize, volume.root_entries - root_read_);
        uint64_t at =
            uint64_t{volume.root_sector} * volume.bytes_per_sector + uint64_t{root_read_} * kEntrySize;
        block_.resize(entries * kEntrySize);
        root_read_ += entries;
        loaded_ = true;
        return mounted_.read_at(at, block_.data(), block_.size());
    }
    uint32_t cluster = 0;
    if (int result = chain_.next(&cluster)) return result;
    block_.resize(cluster_bytes(volume));
    loaded_ = true;
    return mounted_.read_at(cluster_offset(volume, cluster), block_.data(), block_.size());
}

int DirectoryReader::next(const uint8_t** entry) {
    for (;;) {
        if (ended_) return DOSERR_NO_MORE_FILES;
        if (!loaded_ || position_ + kEntrySize > block_.size()) {
            position_ = 0;
            if (int result = fill()) {
                ended_ = true;
                return result;
            }
        }
        const uint8_t* raw = block_.data() + position_;
        position_ += kEntrySize;
        if (raw[0] == 0x00) {
            ended_ = true;
            return DOSERR_NO_MORE_FILES;
        }
        if (raw[0] == 0xE5 || (raw[11] & 0x3F) == 0x0F) continue;
        *entry = raw;
        return 0;
    }
}

void unpack_entry(const uint8_t* raw, FatEntry* entry) {
    *entry = FatEntry{};
    size_t length = 0;
    size_t name_end = 8;
    while (name_end > 0 && raw[name_end - 1] == ' ') --name_end;
    for (size_t i = 0; i < name_end; ++i) entry->name[length++] = static_cast<char>(raw[i]);
    if (length > 0 && raw[0] == 0x05) entry->name[0] = static_cast<char>(0xE5);
    size_t extension_end = 11;
    while (extension_end > 8 && raw[extension_end - 1] == ' ') --extension_end;
    if (extension_end > 8) {
        entry->name[length++] = '.';
        for (size_t i = 8; i < extension_end; ++i) entry->name[length++] = static_cast<char>(raw[i]);
    }
    entry->name[length] = '\0';
    entry->attributes = raw[11];
    entry->time = static_cast<uint16_t>(raw[22] | raw[23] << 8);
    entry->date = static_cast<uint16_t>(raw[24] | raw[25] << 8);
    entry->first_cluster = static_cast<uint16_t>(raw[26] | raw[27] << 8);
    entry->size =
        static_cast<uint32_t>(raw[28] | raw[29] << 8 | raw[30] << 16) | static_cast<uint32_t>(raw[31]) << 24;
}

int lookup(Mounted& mounted, const std::vector<std::string>& path, FatEntry* entry) {
    FatEntry current = root_entry();
    size_t last = path.size();
    while (last > 0 && path[last - 1].empty()) --last;
    for (size_t i = 0; i < last; ++i) {
        const std::string& component = path[i];
        if (component.empty()) continue;
        if ((current.attributes & DOS_ATTR_DIRECTORY) == 0) return DOSERR_PATH_NOT_FOUND;
        uint32_t cluster = 0;
        if (int result = directory_cluster(current, &cluster)) return result;
        DirectoryReader reader(mounted, cluster);
        const uint8_t* raw = nullptr;
        bool found = false;
        int result = 0;
        while ((result = reader.next(&raw)) == 0) {
            if (is_label(raw[11])) continue;
            FatEntry candidate;
            unpack_entry(raw, &candidate);
            if (same_name(candidate.name, component)) {
                current = candidate;
                found = true;
                break;
            }
        }
        if (!found) {
            if (result != DOSERR_NO_MORE_FILES) return result;
            return i + 1 == last ? DOSERR_FILE_NOT_FOUND : DOSERR_PATH_NOT_FOUND;
        }
    }
    *entry = current;
    return 0;
}

}  // namespace fat_internal

int fat_lookup(FatVolume* volume, const std::vector<std::string>& path, FatEntry* entry) {
    fat_internal::Mounted mounted;
    if (int result = fat_internal::mount(volume, &mounted)) return result;
    return fat_internal::lookup(mounted, path, entry);
}

int fat_list(FatVolume* volume, const std::vector<std::string>& directory, std::vector<FatEntry>* entries) {
    entries->clear();
    fat_internal::Mounted mounted;
    if (int result = fat_internal::mount(volume, &mounted)) return result;
    FatEntry found;
    int result = fat_internal::lookup(mounted, directory, &found);
    if (result == DOSERR_FILE_NOT_FOUND) return DOSERR_PATH_NOT_FOUND;
    if (result != 0) return result;
    if ((found.attributes & DOS_ATTR_DIRECTORY) == 0) return DOSERR_PATH_NOT_FOUND;
    uint32_t cluster = 0;
    if ((result = fat_internal::directory_cluster(found, &cluster))) return result;
    fat_internal::DirectoryReader reader(mounted, cluster);
    const uint8_t* raw = nullptr;
    while ((result = reader.next(&raw)) == 0) {
        FatEntry entry;
        fat_internal::unpack_entry(raw, &entry);
        entries->push_back(entry);
    }
    return result == DOSERR_NO_MORE_FILES ? 0 : result;
}

int fat_label(FatVolume* volume, FatEntry* label) {
    fat_internal::Mounted mounted;
    if (int result = fat_internal::mount(volume, &mounted)) return result;
    fat_internal::DirectoryReader reader(mounted, 0);
    const uint8_t* raw = nullptr;
    int result = 0;
    while ((result = reader.next(&raw)) == 0) {
        if (fat_internal::is_label(raw[11])) {
            fat_internal::unpack_entry(raw, label);
            return 0;
        }
    }
    return result == DOSERR_NO_MORE_FILES ? DOSERR_FILE_NOT_FOUND : result;
}
