// Pieces shared by the files of platform/fat; not for use outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fat/diskette.h"
#include "platform/fat/fat.h"

namespace fat_internal {

// A volume mounted for one call: its diskette open, its first FAT in memory.
struct Mounted {
    std::shared_ptr<Diskette> diskette;
    FatVolume* volume = nullptr;
    std::vector<uint8_t> fat;  // the first FAT, as much of it as covers the clusters

    // Reads bytes of the volume's sectors: 0 or the error of Diskette::read_at.
    int read_at(uint64_t offset, void* buffer, size_t count) const;
};

// Re-reads volume->host_path into *volume and *mounted (fat_volume.cpp).
int mount(FatVolume* volume, Mounted* mounted);

// Cluster numbers of the data area: 2 .. cluster_count + 1.
inline bool is_data_cluster(const FatVolume& volume, uint32_t cluster) {
    return cluster >= 2 && cluster - 2 < volume.cluster_count;
}
uint64_t cluster_offset(const FatVolume& volume, uint32_t cluster);
uint32_t cluster_bytes(const FatVolume& volume);
// The FAT entry of a data cluster, unpacked (fat_volume.cpp).
uint32_t fat_entry(const Mounted& mounted, uint32_t cluster);

// Follows one cluster chain, refusing loops and clusters outside the data
// area. Once next() has failed it keeps failing.
class ChainWalker {
  public:
    ChainWalker(const Mounted& mounted, uint32_t first_cluster);
    // Sets *cluster to the next cluster of the chain: 0, DOSERR_NO_MORE_FILES
    // at its end, DOSERR_GENERAL_FAILURE when it is broken or loops.
    int next(uint32_t* cluster);

  private:
    const Mounted& mounted_;
    uint32_t next_;  // the cluster next() returns, or an end-of-chain value
    bool started_ = false;
    bool failed_ = false;
    std::vector<bool> seen_;
};

// Reads a directory's 32-byte entries one by one (fat_directory.cpp).
// cluster 0 is the root.
class DirectoryReader {
  public:
    DirectoryReader(Mounted& mounted, uint32_t first_cluster);
    // Points *entry at the next live short-name entry (deleted and long-name
    // entries skipped): 0, DOSERR_NO_MORE_FILES at the end of the directory,
    // or the error that stopped the walk.
    int next(const uint8_t** entry);

  private:
    int fill();

    Mounted& mounted_;
    bool root_;
    ChainWalker chain_;
    std::vector<uint8_t> block_;  // the current sector of the root, or cluster of a sub-directory
    uint32_t root_read_ = 0;      // root entries read into block_ so far
    size_t position_ = 0;         // next entry's offset in block_
    bool loaded_ = false;
    bool ended_ = false;
};

// Unpacks a 32-byte directory entry (fat_directory.cpp).
void unpack_entry(const uint8_t* raw, FatEntry* entry);
// Finds the entry a path names (fat_directory.cpp); the root as a pseudo-entry.
int lookup(Mounted& mounted, const std::vector<std::string>& path, FatEntry* entry);

}  // namespace fat_internal
