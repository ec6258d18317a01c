// Reading files of a FAT volume. A file's bytes fill the clusters of its
// chain in order (layout in fat_volume.cpp); the size in its directory entry
// says how much of the last cluster is in use.
//
//   (1) fat_open_file keeps the chain only as far as the size needs it
//       (at most cluster_count clusters) and as far as it is sound; a chain
//       that ends, breaks or loops early leaves a shorter list, and reading
//       past it fails with DOSERR_GENERAL_FAILURE after the bytes before it.
//   (2) fat_read opens the diskette afresh and reads the clusters listed at
//       open; it never reads beyond the size in the entry.
#include <algorithm>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"
#include "platform/fat/fat_internal.h"

int fat_open_file(FatVolume* volume, const std::vector<std::string>& path, FatFile* file) {
    fat_internal::Mounted mounted;
    if (int result = fat_internal::mount(volume, &mounted)) return result;
    FatEntry entry;
    if (int result = fat_internal::lookup(mounted, path, &entry)) return result;
    if ((entry.attributes & DOS_ATTR_DIRECTORY) != 0) return DOSERR_ACCESS_DENIED;

    file->volume = *volume;
    file->entry = entry;
    file->clusters.clear();
    uint32_t bytes = fat_internal::cluster_bytes(*volume);
    uint64_t needed = (uint64_t{entry.size} + bytes - 1) / bytes;
    needed = std::min<uint64_t>(needed, volume->cluster_count);
    fat_internal::ChainWalker chain(mounted, entry.first_cluster);
    uint32_t cluster = 0;
    while (file->clusters.size() < needed && chain.next(&cluster) == 0) {
        file->clusters.push_back(static_cast<uint16_t>(cluster));
    }
    return 0;
}

int fat_read(const FatFile* file, uint32_t offset, void* buffer, uint32_t count, uint32_t* done) {
    *done = 0;
    if (offset >= file->entry.size) return 0;
    count = std::min(count, file->entry.size - offset);
    if (count == 0) return 0;
    fat_internal::Mounted mounted;
    FatVolume volume = file->volume;
    mounted.volume = &volume;
    if (int result = fat_internal::open_diskette(volume.host_path, &mounted.diskette)) return result;
    uint32_t bytes = fat_internal::cluster_bytes(file->volume);
    auto* out = static_cast<uint8_t*>(buffer);
    while (*done < count) {
        uint32_t position = offset + *done;
        size_t index = position / bytes;
        if (index >= file->clusters.size()) return DOSERR_GENERAL_FAILURE;
        uint32_t within = position % bytes;
        uint32_t piece = std::min(bytes - within, count - *done);
        uint64_t at = fat_internal::cluster_offset(file->volume, file->clusters[index]) + within;
        if (int result = mounted.read_at(at, out + *done, piece)) return result;
        *done += piece;
    }
    return 0;
}
