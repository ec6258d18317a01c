// Writers of diskette image formats that the disk-image library reads but
// does not write, for tests: Teledisk in its uncompressed form and
// ApriDisk. Both take a raw image (sectors in logical order) and its
// geometry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace image_writers {

struct Geometry {
    int cylinders;
    int heads;
    int sectors;  // per track, numbered from 1
    int sector_size = 512;
};

// The geometry of a raw PC diskette image by its size (160K to 2.88M, DMF
// 1.68M included); cylinders 0 when the size is none of them.
Geometry pc_geometry(size_t image_size);

// Teledisk, uncompressed:
//   header (12 bytes): "TD", volume sequence 0, check signature, version 21,
//     data rate (0 250 kbit/s, 1 300, 2 500 and 3 1 Mbit/s), drive type,
//     stepping (80h: a comment block follows), DOS allocation flag, sides,
//     CRC of the ten bytes before it;
//   comment block when asked for (10 bytes: CRC of the rest, length of the
//     text, year - 1900, month - 1, day, hour, minute, second; the text);
//   per track: sector count, cylinder, head, low byte of the CRC of those
//     three; then per sector: cylinder, head, sector number, size code
//     (128 << n bytes), flags 0, low byte of the CRC of its data; a data
//     block of a length word (the bytes after it), encoding 0 (as they are)
//     and the data;
//   a track of sector count FFh ends the image.
// The CRC is CRC-16 with the polynomial A097h, starting from 0, most
// significant bit first.
std::string teledisk_from_raw(const std::string& raw, const Geometry& geometry,
                              const std::string& comment = "");
uint16_t teledisk_crc(const uint8_t* bytes, size_t length);

// ApriDisk: a 128-byte header "ACT Apricot disk image" 1Ah 04h padded with
// zeros, then one record per sector in cylinder, head, sector order: item
// type E31D0001h, compression 9E90h (none), header size 16, data size,
// head, sector number, cylinder (a word), then the data. All numbers
// little-endian.
std::string apridisk_from_raw(const std::string& raw, const Geometry& geometry);

// ImageDisk: the text "IMD 1.18: " and a date, ended by 1Ah; then per track
// the mode (3: 500 kbit/s MFM, 5: 250 kbit/s MFM), cylinder, head, sector
// count, size code (128 << n bytes) and the sector numbers, then one record
// per sector: a type byte and, unless the type is 0, the data. Types: 0 data
// unavailable, 1 data, 2 one byte repeated (used for sectors of one value),
// 5 data read with an error. `types` overrides the type of logical sectors
// (a type of 0 drops the data, 5 keeps it).
std::string imd_from_raw(const std::string& raw, const Geometry& geometry,
                         const std::map<size_t, int>& types = {});

}  // namespace image_writers
