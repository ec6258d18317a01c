// Read-only FAT12/FAT16 volumes in floppy images and block devices: what
// the emulated DOS answers for a drive mapped to an image. An image may be
// in any format of platform/fat/image_format.h (raw, IMD, Teledisk, CopyQM,
// CFI, ApriDisk, LDBS, each also gzip-compressed), found from its contents.
//
// The on-disk formats are stated where they are read: the boot sector, the
// DOS 1.x formats and the FAT in platform/fat/fat_volume.cpp, directory
// entries, names and date/time words in platform/fat/fat_directory.cpp.
//
// Contracts shared by every call:
//  (1) Results are 0 or a DOS error code (DOSERR_* of platform/dos/dos.h):
//      DOSERR_NOT_READY when the image or device cannot be opened,
//      DOSERR_SECTOR_NOT_FOUND when a sector is not on the diskette (past the
//      end of a raw image, missing from a track, numbered otherwise as on a
//      CP/M or Amstrad diskette), DOSERR_CRC for a sector recorded with a
//      data error, DOSERR_READ_FAULT when a device fails (EIO),
//      DOSERR_GENERAL_FAILURE when the image is no image (a damaged
//      container) or the volume is damaged (a boot sector that
//      describes no FAT12/FAT16 volume, a broken or looping cluster chain, a
//      directory entry naming a cluster that does not exist),
//      DOSERR_PATH_NOT_FOUND / DOSERR_FILE_NOT_FOUND for names that are not
//      there. Nothing throws.
//  (2) No file descriptor of the image is held between calls. Every call
//      opens the image afresh (an image file that has not changed since is
//      found decoded in memory, platform/fat/diskette.cpp); all but fat_read
//      also read its boot sector and FAT again, refreshing the FatVolume
//      record they are given: replacing or rewriting the image file, or the
//      diskette in the device, is inserting another diskette. fat_read reads
//      the clusters that fat_open_file found.
//  (3) Every walk is bounded: cluster chains by the volume's cluster count
//      (a cluster met twice is a loop, reported as damage), the root by its
//      entry count, sub-directories by their chains. Damaged input gives an
//      error code, never a crash, a hang or a read outside a buffer.
//  (4) A path is the list of its components from the root of the volume,
//      as the DOS layer resolves them: no drive, no separators, no
//      wildcards (matching patterns is the caller's business); an empty
//      list is the root, empty components are passed over. Each component
//      is compared with the stored 8.3 names ("NAME.EXT") without regard to
//      ASCII case; "." and ".." are the entries a sub-directory stores.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One directory entry as DOS find first / find next shows it.
struct FatEntry {
    uint8_t attributes;  // DOS_ATTR_* bits as stored
    uint16_t time;       // last-write time word
    uint16_t date;       // last-write date word
    uint32_t size;       // 0 for directories and labels
    char name[13];       // "NAME.EXT" in code page 437: blanks that pad either part dropped, no dot
                         // when the extension is blank; a volume label reads the same way ("KESTLE D.ISK")
    uint16_t first_cluster;  // 0 for an empty file, and in ".." for the root
};

// A volume as its boot sector (or the media byte of a DOS 1.x diskette)
// describes it. Filled by fat_mount and refreshed by every other call; when
// the image cannot be mounted only host_path is kept and the rest is zero.
struct FatVolume {
    std::string host_path;  // the image file or block device
    bool has_bpb;           // false: a DOS 1.x format known by its media byte and size
    uint16_t bytes_per_sector;
    uint8_t sectors_per_cluster;
    uint16_t reserved_sectors;
    uint8_t fat_count;
    uint16_t root_entries;
    uint16_t sectors_per_fat;
    uint16_t sectors_per_track;  // where the sectors lie on the tracks of an image that holds tracks
    uint16_t heads;
    uint32_t total_sectors;
    uint8_t media;
    uint8_t fat_bits;        // 12 or 16, decided by the cluster count
    uint32_t root_sector;    // first sector of the root directory
    uint32_t data_sector;    // first sector of cluster 2
    uint32_t cluster_count;  // data clusters, numbered 2 .. cluster_count + 1
};

// Disk free space as DOS function 36h gives it.
struct FatSpace {
    uint16_t free_clusters;        // BX
    uint16_t sectors_per_cluster;  // AX
    uint16_t bytes_per_sector;     // CX
    uint16_t total_clusters;       // DX
};

// A file opened for reading: the volume's layout and the file's clusters as
// they were when it was opened.
struct FatFile {
    FatVolume volume;
    FatEntry entry;
    std::vector<uint16_t> clusters;  // the file's chain, as far as it is sound and needed for its size
};

// Opens the image or device at host_path and reads its boot sector and
// first FAT into *volume. The record keeps host_path even on failure, so
// later calls find a diskette inserted afterwards.
int fat_mount(const char* host_path, FatVolume* volume);

// Every entry of a directory in stored order: "." and ".." of a
// sub-directory and the volume label of the root included, long-name and
// deleted entries left out. DOSERR_PATH_NOT_FOUND when a component is
// missing or is not a directory.
int fat_list(FatVolume* volume, const std::vector<std::string>& directory, std::vector<FatEntry>* entries);

// The entry a path names. The root, which has no entry, reads as a
// directory named "" with cluster 0. DOSERR_FILE_NOT_FOUND when the last
// component is missing, DOSERR_PATH_NOT_FOUND when a directory before it is.
// Volume labels are not found by name.
int fat_lookup(FatVolume* volume, const std::vector<std::string>& path, FatEntry* entry);

// The volume-label entry of the root directory, with its date and time;
// DOSERR_FILE_NOT_FOUND when the root holds none.
int fat_label(FatVolume* volume, FatEntry* label);

// Free and total clusters and the cluster size.
int fat_free_space(FatVolume* volume, FatSpace* space);

// Opens a file for fat_read; lookup errors as fat_lookup, DOSERR_ACCESS_DENIED
// for a directory. A file whose chain is broken still opens: reading stops
// with DOSERR_GENERAL_FAILURE where the chain does.
int fat_open_file(FatVolume* volume, const std::vector<std::string>& path, FatFile* file);

// Reads up to `count` bytes at `offset` of an open file into `buffer`; *done
// is the number of bytes read, fewer than `count` only at the end of the
// file or on an error. The image is opened afresh for the read.
int fat_read(const FatFile* file, uint32_t offset, void* buffer, uint32_t count, uint32_t* done);
