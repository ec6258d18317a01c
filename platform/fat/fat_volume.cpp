// Mounting a FAT12/FAT16 volume: the diskette, the boot sector, the FAT and
// its cluster chains; free space.
//
// Boot sector (sector 0; all numbers little-endian)
//   offset size  field
//      0     3   jump to the boot code
//      3     8   OEM name                                   (not used)
//     11     2   bytes per sector: 128, 256, 512, 1024, 2048 or 4096
//     13     1   sectors per cluster: a power of two, 1 .. 128
//     14     2   reserved sectors before the first FAT, the boot sector among them: at least 1
//     16     1   number of FATs: 1 .. 4
//     17     2   root directory entries (32 bytes each): at least 1
//     19     2   total sectors; 0 when the 32-bit count at offset 32 holds it
//     21     1   media descriptor
//     22     2   sectors per FAT: at least 1
//     24     2   sectors per track                          (where sectors lie on the tracks of an image
//     26     2   heads                                       that holds tracks; see "Finding sectors")
//     28     4   hidden sectors                             (not used)
//     32     4   total sectors, when the count at offset 19 is 0
//     36    26   drive number, extended boot signature 29h, serial number, label, file system name
//                                                           (not used: the label is read from the root)
//    510     2   55h AAh                                    (not required: early diskettes lack it)
// The fields from offset 11 to 35 are the BIOS parameter block (BPB).
//
// Layout of the volume, in sectors of bytes_per_sector bytes:
//   0                       boot sector (and further reserved sectors)
//   reserved_sectors        FAT 1, then FATs 2 .. fat_count: sectors_per_fat sectors each
//   root_sector             the root directory: root_entries x 32 bytes, rounded up to whole sectors
//     = reserved_sectors + fat_count x sectors_per_fat
//   data_sector             cluster 2, then 3, 4 ...: sectors_per_cluster sectors each
//     = root_sector + root directory sectors
//   cluster_count = (total_sectors - data_sector) / sectors_per_cluster; sectors past the last whole
//   cluster are unused. The FAT type follows from the cluster count alone: FAT12 below 4085 clusters,
//   FAT16 below 65525; a larger volume (FAT32) is not read here.
//
// DOS 1.x diskettes carry no BPB. They are known by the first bytes of the first FAT, the media
// descriptor followed by FFh FFh, at offset 512, and by their size: a raw image is exactly that
// long, an image of tracks holds the last sector of the format. All have 512-byte sectors, one
// reserved sector and two FATs:
//   media  size     sides x tracks x sectors  sectors/cluster  root entries  sectors/FAT
//    FEh   160 KB      1 x 40 x 8                   1               64            1
//    FCh   180 KB      1 x 40 x 9                   1               64            2
//    FFh   320 KB      2 x 40 x 8                   2              112            1
//    FDh   360 KB      2 x 40 x 9                   2              112            2
// The BPB is used when it is valid and describes a volume; the table only when it is not.
//
// Finding sectors. A raw image holds the logical sectors one after another. An image of tracks
// (IMD, Teledisk, ...) holds numbered sectors on cylinders and heads: logical sector n is on
// track n / sectors per track, cylinder track / heads, head track % heads, sector number
// n % sectors per track + 1, with the sectors per track and heads of the BPB (or of the DOS 1.x
// table). The boot sector is sector 1 of head 0 on cylinder 0. When the BPB gives no usable
// geometry (0, or more than 255 sectors or heads), the image's own description of its tracks
// is used; a diskette whose sector 1 is missing there (a CP/M or Amstrad format numbering its
// sectors otherwise) gives DOSERR_SECTOR_NOT_FOUND.
//
// FAT entries. Entry n describes cluster n; entries 0 and 1 hold the media descriptor and filler.
//   FAT12: 12 bits at byte n x 3 / 2 (rounded down): the low 12 bits of the little-endian word
//          there when n is even, its high 12 bits when n is odd (two entries share a byte).
//   FAT16: the little-endian word at byte n x 2.
//   value                       FAT12        FAT16
//   free                        000h         0000h
//   next cluster of the chain   002h ..      0002h ..   (up to cluster_count + 1)
//   bad cluster                 FF7h         FFF7h
//   last cluster of its chain   FF8h - FFFh  FFF8h - FFFFh
// Every other value (1, a cluster past the last one, the reserved values below the bad-cluster
// mark) is damage when a chain meets it. A file or directory names the first cluster of its chain.
//
// Invariants of a mounted volume:
//   (1) Its BPB passed the checks above, or it is one of the DOS 1.x formats; otherwise
//       DOSERR_GENERAL_FAILURE.
//   (2) cluster_count >= 1, and the FAT held in memory has an entry for every cluster from 2 to
//       cluster_count + 1: when sectors_per_fat is too small for the clusters the data area holds,
//       cluster_count is cut down to the clusters the FAT describes.
//   (3) A chain walk yields only clusters 2 .. cluster_count + 1, each at most once; a cluster met
//       a second time is a loop, reported as damage. No walk is longer than cluster_count steps.
//   (4) Each read of the diskette either delivers every byte asked for or fails with the
//       diskette's error (platform/fat/diskette.h): DOSERR_SECTOR_NOT_FOUND for a sector the image
//       lacks (a raw image may be shorter than the volume it holds), DOSERR_CRC, DOSERR_READ_FAULT.
#include <cstring>
#include <utility>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"
#include "platform/fat/fat_internal.h"

namespace fat_internal {

int Mounted::read_at(uint64_t offset, void* buffer, size_t count) const {
    DisketteLayout layout{volume->sectors_per_track, volume->heads, volume->bytes_per_sector};
    return diskette->read_at(layout, offset, buffer, count);
}

namespace {

uint16_t word_at(const uint8_t* bytes, size_t offset) {
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

uint32_t dword_at(const uint8_t* bytes, size_t offset) {
    return static_cast<uint32_t>(word_at(bytes, offset)) | static_cast<uint32_t>(word_at(bytes, offset + 2))
                                                               << 16;
}

bool is_power_of_two(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

constexpr uint32_t kFat12Limit = 4085;   // FAT12 volumes have fewer clusters than this
constexpr uint32_t kFat16Limit = 65525;  // and FAT16 volumes fewer than this

// The BPB fields that decide the layout; true when they describe a volume.
bool read_bpb(const uint8_t* boot, FatVolume* volume) {
    volume->bytes_per_sector = word_at(boot, 11);
    volume->sectors_per_cluster = boot[13];
    volume->reserved_sectors = word_at(boot, 14);
    volume->fat_count = boot[16];
    volume->root_entries = word_at(boot, 17);
    volume->total_sectors = word_at(boot, 19) != 0 ? word_at(boot, 19) : dword_at(boot, 32);
    volume->media = boot[21];
    volume->sectors_per_fat = word_at(boot, 22);
    volume->sectors_per_track = word_at(boot, 24);
    volume->heads = word_at(boot, 26);
    return is_power_of_two(volume->bytes_per_sector) && volume->bytes_per_sector >= 128 &&
           volume->bytes_per_sector <= 4096 && is_power_of_two(volume->sectors_per_cluster) &&
           volume->reserved_sectors >= 1 && volume->fat_count >= 1 && volume->fat_count <= 4 &&
           volume->root_entries >= 1 && volume->sectors_per_fat >= 1 && volume->total_sectors >= 1;
}

struct OldFormat {
    uint8_t media;
    uint32_t image_size;
    uint8_t heads;
    uint8_t sectors_per_track;
    uint8_t sectors_per_cluster;
    uint16_t root_entries;
    uint16_t sectors_per_fat;
};

constexpr OldFormat kOldFormats[] = {
    {0xFE, 160 * 1024, 1, 8, 1, 64, 1},
    {0xFC, 180 * 1024, 1, 9, 1, 64, 2},
    {0xFF, 320 * 1024, 2, 8, 2, 112, 1},
    {0xFD, 360 * 1024, 2, 9, 2, 112, 2},
};

// A DOS 1.x diskette: its layout from the table above. 0, DOSERR_GENERAL_FAILURE
// when it is none of them.
int read_old_format(Mounted* mounted) {
    FatVolume* volume = mounted->volume;
    const Diskette& diskette = *mounted->diskette;
    for (const OldFormat& format : kOldFormats) {
        if (diskette.is_raw() && diskette.raw_size() != format.image_size) continue;
        volume->bytes_per_sector = 512;
        volume->sectors_per_track = format.sectors_per_track;
        volume->heads = format.heads;
        uint8_t id[3], last[1];
        if (mounted->read_at(512, id, sizeof id) != 0 || id[0] != format.media || id[1] != 0xFF ||
            id[2] != 0xFF || mounted->read_at(format.image_size - 512, last, sizeof last) != 0) {
            continue;
        }
        volume->sectors_per_cluster = format.sectors_per_cluster;
        volume->reserved_sectors = 1;
        volume->fat_count = 2;
        volume->root_entries = format.root_entries;
        volume->sectors_per_fat = format.sectors_per_fat;
        volume->total_sectors = format.image_size / 512;
        volume->media = format.media;
        return 0;
    }
    return DOSERR_GENERAL_FAILURE;
}

// Derives the layout from the BPB fields (invariants 1 and 2): 0 or DOSERR_GENERAL_FAILURE.
int lay_out(FatVolume* volume) {
    uint64_t root_sectors =
        (uint64_t{volume->root_entries} * 32 + volume->bytes_per_sector - 1) / volume->bytes_per_sector;
    uint64_t root_sector =
        uint64_t{volume->reserved_sectors} + uint64_t{volume->fat_count} * volume->sectors_per_fat;
    uint64_t data_sector = root_sector + root_sectors;
    if (data_sector >= volume->total_sectors) return DOSERR_GENERAL_FAILURE;
    uint64_t clusters = (volume->total_sectors - data_sector) / volume->sectors_per_cluster;
    if (clusters < 1 || clusters >= kFat16Limit) return DOSERR_GENERAL_FAILURE;
    volume->root_sector = static_cast<uint32_t>(root_sector);
    volume->data_sector = static_cast<uint32_t>(data_sector);
    volume->fat_bits = clusters < kFat12Limit ? 12 : 16;
    uint64_t fat_bytes = uint64_t{volume->sectors_per_fat} * volume->bytes_per_sector;
    uint64_t fat_entries = volume->fat_bits == 12 ? fat_bytes * 2 / 3 : fat_bytes / 2;
    if (fat_entries < 3) return DOSERR_GENERAL_FAILURE;
    if (clusters > fat_entries - 2) clusters = fat_entries - 2;
    volume->cluster_count = static_cast<uint32_t>(clusters);
    return 0;
}

void forget_layout(FatVolume* volume) {
    std::string host_path = std::move(volume->host_path);
    *volume = FatVolume{};
    volume->host_path = std::move(host_path);
}

// The BPB's geometry for finding sectors on the tracks of an image, or the image's own when the
// BPB has none (invariant 1): 0 or DOSERR_GENERAL_FAILURE.
int choose_geometry(Mounted* mounted) {
    FatVolume* volume = mounted->volume;
    bool usable = volume->sectors_per_track >= 1 && volume->sectors_per_track <= 255 && volume->heads >= 1 &&
                  volume->heads <= 255;
    if (usable || mounted->diskette->is_raw()) return 0;
    DisketteLayout layout;
    if (!mounted->diskette->suggested_layout(&layout) || layout.sector_size != volume->bytes_per_sector)
        return DOSERR_GENERAL_FAILURE;
    volume->sectors_per_track = static_cast<uint16_t>(layout.sectors_per_track);
    volume->heads = static_cast<uint16_t>(layout.heads);
    return 0;
}

}  // namespace

int mount(FatVolume* volume, Mounted* mounted) {
    forget_layout(volume);
    mounted->volume = volume;
    mounted->fat.clear();
    if (int result = open_diskette(volume->host_path, &mounted->diskette)) return result;

    // The boot sector, read as a 512-byte sector 1 on cylinder 0, head 0 before the geometry is known.
    volume->bytes_per_sector = 512;
    uint8_t boot[512];
    if (int result = mounted->read_at(0, boot, sizeof boot)) {
        forget_layout(volume);
        return result;
    }
    int result = DOSERR_GENERAL_FAILURE;
    if (read_bpb(boot, volume)) {
        volume->has_bpb = true;
        result = lay_out(volume);
        if (result == 0) result = choose_geometry(mounted);
    }
    if (result == DOSERR_GENERAL_FAILURE) {
        forget_layout(volume);
        result = read_old_format(mounted);
        if (result == 0) result = lay_out(volume);
    }
    if (result == 0) {
        uint64_t entries = uint64_t{volume->cluster_count} + 2;
        mounted->fat.resize(volume->fat_bits == 12 ? (entries * 3 + 1) / 2 : entries * 2);
        result = mounted->read_at(uint64_t{volume->reserved_sectors} * volume->bytes_per_sector,
                                  mounted->fat.data(), mounted->fat.size());
    }
    if (result != 0) {
        forget_layout(volume);
        mounted->fat.clear();
    }
    return result;
}

uint32_t cluster_bytes(const FatVolume& volume) {
    return uint32_t{volume.sectors_per_cluster} * volume.bytes_per_sector;
}

uint64_t cluster_offset(const FatVolume& volume, uint32_t cluster) {
    uint64_t sector = volume.data_sector + uint64_t{cluster - 2} * volume.sectors_per_cluster;
    return sector * volume.bytes_per_sector;
}

uint32_t fat_entry(const Mounted& mounted, uint32_t cluster) {
    const std::vector<uint8_t>& fat = mounted.fat;
    if (mounted.volume->fat_bits == 12) {
        size_t offset = size_t{cluster} * 3 / 2;
        if (offset + 1 >= fat.size()) return 1;
        uint16_t word = word_at(fat.data(), offset);
        return cluster % 2 == 0 ? word & 0x0FFFu : word >> 4;
    }
    size_t offset = size_t{cluster} * 2;
    if (offset + 1 >= fat.size()) return 1;
    return word_at(fat.data(), offset);
}

ChainWalker::ChainWalker(const Mounted& mounted, uint32_t first_cluster)
    : mounted_(mounted), next_(first_cluster) {}

int ChainWalker::next(uint32_t* cluster) {
    if (failed_) return DOSERR_GENERAL_FAILURE;
    const FatVolume& volume = *mounted_.volume;
    uint32_t end_of_chain = volume.fat_bits == 12 ? 0xFF8 : 0xFFF8;
    if (started_ && next_ >= end_of_chain) return DOSERR_NO_MORE_FILES;
    if (!is_data_cluster(volume, next_)) {
        failed_ = true;
        return DOSERR_GENERAL_FAILURE;
    }
    if (seen_.empty()) seen_.resize(volume.cluster_count);
    if (seen_[next_ - 2]) {
        failed_ = true;
        return DOSERR_GENERAL_FAILURE;
    }
    seen_[next_ - 2] = true;
    started_ = true;
    *cluster = next_;
    next_ = fat_entry(mounted_, next_);
    return 0;
}

}  // namespace fat_internal

int fat_mount(const char* host_path, FatVolume* volume) {
    volume->host_path = host_path != nullptr ? host_path : "";
    fat_internal::Mounted mounted;
    return fat_internal::mount(volume, &mounted);
}

int fat_free_space(FatVolume* volume, FatSpace* space) {
    fat_internal::Mounted mounted;
    if (int result = fat_internal::mount(volume, &mounted)) return result;
    uint32_t free_clusters = 0;
    for (uint32_t cluster = 2; cluster - 2 < volume->cluster_count; ++cluster) {
        if (fat_internal::fat_entry(mounted, cluster) == 0) ++free_clusters;
    }
    space->free_clusters = static_cast<uint16_t>(free_clusters);
    space->sectors_per_cluster = volume->sectors_per_cluster;
    space->bytes_per_sector = volume->bytes_per_sector;
    space->total_clusters = static_cast<uint16_t>(volume->cluster_count);
    return 0;
}
