// The input is a diskette image in any format (IMD, Teledisk, CopyQM,
// ApriDisk, LDBS, CPCEMU, CFI, gzip, raw): found from its bytes, decoded
// through libdsk, mounted; the root is listed and its files read. The seeds
// are small images of each format.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"

namespace {

constexpr int kMaxFiles = 32;
constexpr uint32_t kMaxFileBytes = 64 * 1024;

int image_file() {
    static const int fd = memfd_create("fuzz_disk_image", 0);
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    int fd = image_file();
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)))
        return 0;
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    FatVolume volume;
    if (fat_mount(path.c_str(), &volume) != 0) return 0;
    FatSpace space;
    fat_free_space(&volume, &space);
    FatEntry label;
    fat_label(&volume, &label);
    std::vector<FatEntry> entries;
    if (fat_list(&volume, {}, &entries) != 0) return 0;
    int files = 0;
    for (const FatEntry& entry : entries) {
        if ((entry.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) != 0 || files++ >= kMaxFiles)
            continue;
        FatFile file;
        if (fat_open_file(&volume, {entry.name}, &file) != 0) continue;
        static char buffer[8192];
        for (uint32_t offset = 0; offset < file.entry.size && offset < kMaxFileBytes;
             offset += sizeof buffer) {
            uint32_t done = 0;
            if (fat_read(&file, offset, buffer, sizeof buffer, &done) != 0) break;
        }
    }
    return 0;
}
