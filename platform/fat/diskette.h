// A diskette as the FAT reader sees it: numbered sectors read from an image
// in any format the disk-image library reads (image_format.h), or from a
// block device. Internal to platform/fat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/fat/image_format.h"

namespace fat_internal {

class DisketteMaker;
struct TrackSectors;

// Where logical sectors lie on the diskette: sector n is on cylinder
// n / (sectors_per_track x heads), head (n / sectors_per_track) % heads,
// sector number n % sectors_per_track + 1. A raw image needs none: its
// sectors follow one another in the file, whatever the geometry.
struct DisketteLayout {
    uint32_t sectors_per_track = 0;  // 0: not known yet; only sector 0 (cylinder 0, head 0, sector 1) is read
    uint32_t heads = 0;
    uint32_t sector_size = 512;
};

class Diskette {
  public:
    ~Diskette();
    Diskette(const Diskette&) = delete;
    Diskette& operator=(const Diskette&) = delete;

    // The format the image was found in (a CFI or gzip image reads as what it holds).
    ImageFormat format() const { return format_; }
    // True for a raw image or a block device, whose sectors lie in order.
    bool is_raw() const { return format_ == ImageFormat::Raw; }
    // The size in bytes of a raw image or device (0 when unknown); 0 for the
    // other formats, which hold tracks rather than a size.
    uint64_t raw_size() const { return raw_size_; }

    // Reads exactly `count` bytes at byte `offset` of the logical sectors,
    // found on the tracks as `layout` says (raw images ignore it): 0,
    // DOSERR_SECTOR_NOT_FOUND for a sector the diskette lacks (past the end
    // of a raw image, missing from its track, of another size),
    // DOSERR_CRC for a sector recorded with a data error, DOSERR_READ_FAULT
    // when the device fails.
    int read_at(const DisketteLayout& layout, uint64_t offset, void* buffer, size_t count) const;

    // The layout the tracks themselves show (the sectors of cylinder 0,
    // head 0, numbered from 1, and the heads of cylinder 0), for volumes
    // whose boot sector gives no usable geometry; false for a raw image or
    // a diskette without sector 1.
    bool suggested_layout(DisketteLayout* layout) const;

  private:
    friend class DisketteMaker;
    Diskette() = default;
    int read_sector(const DisketteLayout& layout, uint64_t sector, const uint8_t** data,
                    uint8_t* scratch) const;

    ImageFormat format_ = ImageFormat::Raw;
    uint64_t raw_size_ = 0;
    std::string raw_;                       // a raw image's bytes
    std::string device_path_;               // a block device or a large file, read where it is
    std::unique_ptr<TrackSectors> tracks_;  // the sectors an image of tracks holds
};

// Opens the image or device at host_path: 0 and *diskette, DOSERR_NOT_READY
// when there is nothing to read (no such file, a directory, no permission),
// DOSERR_GENERAL_FAILURE when the file is no image the library can open (a
// damaged container, a broken gzip stream). Regular files are kept open in a
// small cache (diskette.cpp) while they stay the same file with the same
// contents.
int open_diskette(const std::string& host_path, std::shared_ptr<Diskette>* diskette);

}  // namespace fat_internal
