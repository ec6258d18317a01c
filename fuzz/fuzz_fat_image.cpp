// The input is a floppy image: mount it, list the root and its
// sub-directories, read every file, the label and the free space. Bounded
// so that one input stays quick whatever its directories hold.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"

namespace {

// Caps on directories visited, path depth, files read and bytes read per file, so a looping or
// huge directory tree cannot make one input slow.
constexpr int kMaxDirectories = 48;
constexpr size_t kMaxDepth = 8;
constexpr int kMaxFiles = 128;
constexpr uint32_t kMaxFileBytes = 256 * 1024;

// The image lives in memory; the reader opens it by name like any image.
const std::string& image_path() {
    // The in-memory file is made once; its path under /proc/self/fd lets the mount open it by
    // name, and an empty path marks a failed creation.
    static const std::string path = [] {
        int fd = memfd_create("fuzz_fat_image", 0);
        return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
    }();
    return path;
}

// Dot entries are skipped so a directory is not queued again through itself or its parent.
bool is_dot(const FatEntry& entry) {
    return std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0;
}

void read_file(FatVolume* volume, const std::vector<std::string>& path) {
    FatFile file;
    if (fat_open_file(volume, path, &file) != 0) return;
    static char buffer[8192];
    // Reads in 8192-byte steps up to the recorded size, at most kMaxFileBytes; a read error ends
    // the file.
    for (uint32_t offset = 0; offset < file.entry.size && offset < kMaxFileBytes; offset += sizeof buffer) {
        uint32_t done = 0;
        if (fat_read(&file, offset, buffer, sizeof buffer, &done) != 0) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = image_path();
    if (path.empty()) return 0;
    // The descriptor is the number after the path's last slash.
    int fd = std::stoi(path.substr(path.rfind('/') + 1));
    // Truncating first keeps no bytes of a longer earlier input behind a shorter one.
    if (ftruncate(fd, 0) != 0 || (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        return 0;

    FatVolume volume;
    if (fat_mount(path.c_str(), &volume) != 0) return 0;
    FatSpace space;
    fat_free_space(&volume, &space);
    FatEntry entry;
    fat_label(&volume, &entry);

    // A stack of paths, starting with the root as an empty path, so directories are taken depth
    // first.
    std::vector<std::vector<std::string>> pending{{}};
    int directories = 0, files = 0;
    while (!pending.empty() && directories < kMaxDirectories) {
        std::vector<std::string> directory = std::move(pending.back());
        pending.pop_back();
        ++directories;
        std::vector<FatEntry> entries;
        if (fat_list(&volume, directory, &entries) != 0) continue;
        for (const FatEntry& found : entries) {
            std::vector<std::string> child = directory;
            child.emplace_back(found.name);
            if ((found.attributes & DOS_ATTR_DIRECTORY) != 0) {
                // A child path with more than kMaxDepth names is not queued.
                if (!is_dot(found) && child.size() <= kMaxDepth) pending.push_back(std::move(child));
            } else if ((found.attributes & DOS_ATTR_VOLUME) == 0 && files < kMaxFiles) {
                ++files;
                read_file(&volume, child);
                fat_lookup(&volume, child, &entry);
            }
        }
    }
    return 0;
}
