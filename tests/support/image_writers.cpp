/*
 * Turns a raw sector image into Teledisk, ApriDisk and ImageDisk bytes for tests. Each writer
 * walks cylinders, then heads, then sectors numbered from 1, and takes each sector from the raw
 * image through sector_of, which fills with zeros past the raw image's end. All multi-byte numbers
 * go through put8, put16 and put32, which append low byte first. Teledisk header, comment and
 * track CRCs come from teledisk_crc over spans of the output so far. pc_geometry supplies the
 * geometry for a plain PC image size.
 */
#include "tests/support/image_writers.h"

#include <algorithm>

namespace image_writers {

namespace {

void put8(std::string& out, unsigned value) {
    // Only the low eight bits are kept, which is what lets callers pass a CRC and get its low
    // byte.
    out.push_back(static_cast<char>(value & 0xFF));
}
void put16(std::string& out, unsigned value) {
    put8(out, value);
    put8(out, value >> 8);
}
void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

uint16_t crc_of(const std::string& bytes, size_t from, size_t length) {
    return teledisk_crc(reinterpret_cast<const uint8_t*>(bytes.data()) + from, length);
}

int size_code(int sector_size) {
    int code = 0;
    while ((128 << code) < sector_size) ++code;
    return code;
}

// The bytes of a sector in the raw image; zeros past its end.
std::string sector_of(const std::string& raw, const Geometry& geometry, int cylinder, int head, int sector) {
    // Sectors are numbered from 1, hence the - 1. On a 360 KB geometry (2 heads, 9 sectors),
    // cylinder 1, head 0, sector 1 is logical 18, at byte offset 9216.
    size_t logical =
        (static_cast<size_t>(cylinder) * geometry.heads + head) * geometry.sectors + (sector - 1);
    size_t at = logical * geometry.sector_size;
    std::string data(geometry.sector_size, '\0');
    // A sector that lies only partly inside the raw image keeps zeros after the copied bytes; one
    // wholly past the end is all zeros.
    if (at < raw.size()) raw.copy(data.data(), std::min<size_t>(geometry.sector_size, raw.size() - at), at);
    return data;
}

}  // namespace

Geometry pc_geometry(size_t image_size) {
    // Integer division by 1024, so a raw image of 368640 bytes selects 360 and gets {40, 2, 9}.
    switch (image_size / 1024) {
        case 160:
            return {40, 1, 8};
        case 180:
            return {40, 1, 9};
        case 320:
            return {40, 2, 8};
        case 360:
            return {40, 2, 9};
        case 720:
            return {80, 2, 9};
        case 1200:
            return {80, 2, 15};
        case 1440:
            return {80, 2, 18};
        case 1680:
            return {80, 2, 21};
        case 2880:
            return {80, 2, 36};
        default:
            // With cylinders 0, the writers' loops emit no tracks.
            return {0, 0, 0};
    }
}

uint16_t teledisk_crc(const uint8_t* bytes, size_t length) {
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        // Each byte enters at the top of the register, and eight shifts follow, with the
        // polynomial xored in whenever bit 15 was set.
        crc ^= static_cast<uint16_t>(bytes[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) != 0 ? static_cast<uint16_t>((crc << 1) ^ 0xA097)
                                      : static_cast<uint16_t>(crc << 1);
    }
    return crc;
}

std::string teledisk_from_raw(const std::string& raw, const Geometry& geometry, const std::string& comment) {
    std::string out = "TD";
    put8(out, 0);     // volume sequence
    put8(out, 0x5A);  // check signature
    put8(out, 21);    // version 2.1
    int per_track = geometry.sectors * geometry.sector_size;
    // Per-track bytes choose the rate. 18 sectors of 512 bytes is 9216, not above 9216, so it gets
    // 2. With 36 sectors it gets 3, and with 9 (4608) it gets 0.
    put8(out, per_track > 9 * 512 * 2 ? 3 : per_track > 10 * 512 ? 2 : 0);  // data rate
    put8(out, per_track > 10 * 512 ? 4 : 1);                                // drive type
    put8(out, comment.empty() ? 0 : 0x80);                                  // stepping, comment flag
    put8(out, 0);                                                           // DOS allocation
    put8(out, geometry.heads);
    // The header CRC covers the ten bytes written so far, from "TD" through the sides byte.
    put16(out, crc_of(out, 0, 10));
    if (!comment.empty()) {
        size_t block = out.size();
        put16(out, 0);  // CRC, filled in below
        put16(out, static_cast<unsigned>(comment.size()));
        for (int field : {90, 2, 7, 12, 0, 0}) put8(out, field);  // 1990-03-07 12:00:00
        out += comment;
        // The comment CRC starts after its own two bytes and runs to the end of the text; it is
        // then stored little-endian in the placeholder.
        uint16_t crc = crc_of(out, block + 2, out.size() - block - 2);
        out[block] = static_cast<char>(crc & 0xFF);
        out[block + 1] = static_cast<char>(crc >> 8);
    }
    for (int cylinder = 0; cylinder < geometry.cylinders; ++cylinder) {
        for (int head = 0; head < geometry.heads; ++head) {
            size_t track = out.size();
            put8(out, geometry.sectors);
            put8(out, cylinder);
            put8(out, head);
            // Only the CRC's low byte is kept, because put8 masks the value.
            put8(out, crc_of(out, track, 3));
            for (int sector = 1; sector <= geometry.sectors; ++sector) {
                std::string data = sector_of(raw, geometry, cylinder, head, sector);
                put8(out, cylinder);
                put8(out, head);
                put8(out, sector);
                put8(out, size_code(geometry.sector_size));
                put8(out, 0);
                put8(out, crc_of(data, 0, data.size()));
                // The length counts the encoding byte that follows as well as the data, hence + 1.
                put16(out, static_cast<unsigned>(data.size() + 1));
                put8(out, 0);
                out += data;
            }
        }
    }
    // The sector count FFh marks the end, after all cylinders and heads.
    put8(out, 0xFF);
    return out;
}

std::string apridisk_from_raw(const std::string& raw, const Geometry& geometry) {
    static const char kSignature[] = "ACT Apricot disk image\x1A\x04";
    std::string out(kSignature, sizeof kSignature - 1);
    // The 24-byte signature, taken without its terminating NUL, is padded with zeros to the
    // 128-byte header.
    out.resize(128, '\0');
    for (int cylinder = 0; cylinder < geometry.cylinders; ++cylinder) {
        for (int head = 0; head < geometry.heads; ++head) {
            for (int sector = 1; sector <= geometry.sectors; ++sector) {
                std::string data = sector_of(raw, geometry, cylinder, head, sector);
                put32(out, 0xE31D0001);
                put16(out, 0x9E90);
                put16(out, 16);
                put32(out, static_cast<uint32_t>(data.size()));
                put8(out, head);
                put8(out, sector);
                put16(out, cylinder);
                out += data;
            }
        }
    }
    return out;
}

std::string imd_from_raw(const std::string& raw, const Geometry& geometry,
                         const std::map<size_t, int>& types) {
    std::string out = "IMD 1.18: 07/03/1990 12:00:00\r\nA box of diskettes\x1A";
    for (int cylinder = 0; cylinder < geometry.cylinders; ++cylinder) {
        for (int head = 0; head < geometry.heads; ++head) {
            // Tracks of 15 or more sectors get mode 3 and shorter ones mode 5; 18-sector tracks
            // get 3 and 9-sector tracks get 5.
            put8(out, geometry.sectors >= 15 ? 3 : 5);
            put8(out, cylinder);
            put8(out, head);
            put8(out, geometry.sectors);
            put8(out, size_code(geometry.sector_size));
            for (int sector = 1; sector <= geometry.sectors; ++sector) put8(out, sector);
            for (int sector = 1; sector <= geometry.sectors; ++sector) {
                std::string data = sector_of(raw, geometry, cylinder, head, sector);
                size_t logical =
                    (static_cast<size_t>(cylinder) * geometry.heads + head) * geometry.sectors + sector - 1;
                auto overridden = types.find(logical);
                // An override in types wins. Otherwise a sector whose bytes all equal its first
                // byte gets type 2, and any other sector gets type 1.
                int type = overridden != types.end()                              ? overridden->second
                           : data.find_first_not_of(data[0]) == std::string::npos ? 2
                                                                                  : 1;
                put8(out, type);
                // Type 2 stores only the first byte of the sector.
                if (type == 2) put8(out, static_cast<uint8_t>(data[0]));
                // Types 1 and 5 carry the full sector. Type 0 and other override values write the
                // type byte alone.
                if (type == 1 || type == 5) out += data;
            }
        }
    }
    return out;
}

}  // namespace image_writers
