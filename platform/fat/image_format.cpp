/*
 * Finds a diskette image's format from its leading bytes, trying fixed signatures first and then a
 * walk of the whole file for the signature-less CFI layout, with Raw as the fallback, and maps
 * each format to a driver name and a display name. walk_cfi is both the CFI test (given no output)
 * and the unpacker behind unpack_cfi. gunzip inflates gzip members one after another into a string
 * under a byte limit and returns the string empty unless the input ended cleanly.
 */
#include "platform/fat/image_format.h"

#include <zlib.h>

#include <cstring>

namespace {

bool starts_with(const uint8_t* bytes, size_t size, const char* signature, size_t length) {
    return size >= length && std::memcmp(bytes, signature, length) == 0;
}

uint16_t word_at(const uint8_t* bytes, size_t offset) {
    // Low byte first; the caller must make sure offset + 1 is inside the buffer.
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// True when the whole file is CFI tracks of one length (image_format.h);
// the unpacked sectors go to *out when it is given, up to `limit` bytes.
bool walk_cfi(const uint8_t* bytes, size_t size, std::string* out, size_t limit) {
    size_t at = 0;
    uint64_t track_length = 0;
    while (at < size) {
        if (size - at < 2) return false;
        size_t stored = word_at(bytes, at);
        at += 2;
        // A zero-length track is refused, and `stored` is checked against the bytes left before
        // `end` is formed, so `end` never passes `size`.
        if (stored == 0 || size - at < stored) return false;
        size_t end = at + stored;
        uint64_t unpacked = 0;
        while (at < end) {
            if (end - at < 2) return false;
            uint32_t block = word_at(bytes, at);
            at += 2;
            uint32_t count = block & 0x7FFF;
            // Example: block 8005h gives count 5 and held 1, one byte repeated five times; block
            // 0005h gives count 5 and held 5 literal bytes.
            size_t held = (block & 0x8000) != 0 ? 1 : count;
            if (count == 0 || end - at < held) return false;
            // The limit is checked before appending, so *out never grows past `limit`.
            if (out != nullptr && out->size() + count > limit) return false;
            if (out != nullptr && held == 1) out->append(count, static_cast<char>(bytes[at]));
            if (out != nullptr && held != 1) out->append(reinterpret_cast<const char*>(bytes + at), held);
            at += held;
            unpacked += count;
        }
        // Example: tracks of 4608 bytes (36 sectors) each pass; a later track of 4480 bytes fails
        // the equal-length check below.
        if (unpacked % 128 != 0) return false;
        if (track_length == 0) track_length = unpacked;
        if (unpacked != track_length) return false;
    }
    // An empty file leaves track_length at 0 and so is not CFI.
    return track_length != 0;
}

}  // namespace

ImageFormat detect_image_format(const uint8_t* bytes, size_t size) {
    static const char kApriDisk[] = "ACT Apricot disk image\x1A\x04";
    if (starts_with(bytes, size, "IMD ", 4)) return ImageFormat::Imd;
    if (starts_with(bytes, size, "TD\0", 3) || starts_with(bytes, size, "td\0", 3))
        return ImageFormat::Teledisk;
    if (starts_with(bytes, size, "CQ\x14", 3)) return ImageFormat::CopyQm;
    // Subtracting one drops the array's terminating NUL, so only the signature bytes are compared.
    if (starts_with(bytes, size, kApriDisk, sizeof kApriDisk - 1)) return ImageFormat::ApriDisk;
    if (starts_with(bytes, size, "LBS\x01", 4)) return ImageFormat::Ldbs;
    if (starts_with(bytes, size, "MV - CPC", 8)) return ImageFormat::CpcDsk;
    if (starts_with(bytes, size, "EXTENDED CPC DSK", 16)) return ImageFormat::CpcExtendedDsk;
    // Tried last, because it reads the whole file and any signature match should win.
    if (walk_cfi(bytes, size, nullptr, 0)) return ImageFormat::Cfi;
    return ImageFormat::Raw;
}

const char* image_format_driver(ImageFormat format) {
    switch (format) {
        case ImageFormat::Imd:
            return "imd";
        case ImageFormat::Teledisk:
            return "tele";
        case ImageFormat::CopyQm:
            return "copyqm";
        case ImageFormat::ApriDisk:
            return "apridisk";
        case ImageFormat::Ldbs:
            return "ldbs";
        case ImageFormat::CpcDsk:
            return "dsk";
        case ImageFormat::CpcExtendedDsk:
            return "edsk";
        case ImageFormat::Cfi:
            return "cfi";
        case ImageFormat::Raw:
            break;
    }
    return "raw";
}

const char* image_format_name(ImageFormat format) {
    switch (format) {
        case ImageFormat::Imd:
            return "IMD";
        case ImageFormat::Teledisk:
            return "Teledisk";
        case ImageFormat::CopyQm:
            return "CopyQM";
        case ImageFormat::ApriDisk:
            return "ApriDisk";
        case ImageFormat::Ldbs:
            return "LDBS";
        case ImageFormat::CpcDsk:
            return "CPCEMU DSK";
        case ImageFormat::CpcExtendedDsk:
            return "extended DSK";
        case ImageFormat::Cfi:
            return "CFI";
        case ImageFormat::Raw:
            break;
    }
    return "raw";
}

bool unpack_cfi(const uint8_t* bytes, size_t size, size_t limit, std::string* out) {
    out->clear();
    if (walk_cfi(bytes, size, out, limit)) return true;
    // walk_cfi may have appended sectors before failing, so the output is cleared again.
    out->clear();
    return false;
}

bool is_gzip(const uint8_t* bytes, size_t size) {
    return starts_with(bytes, size, "\x1F\x8B\x08", 3);
}

bool gunzip(const uint8_t* bytes, size_t size, size_t limit, std::string* out) {
    out->clear();
    z_stream stream{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than a zlib
    // one.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return false;
    stream.next_in = const_cast<Bytef*>(bytes);
    stream.avail_in = static_cast<uInt>(size);
    unsigned char chunk[65536];
    int result = Z_OK;
    for (;;) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        result = inflate(&stream, Z_NO_FLUSH);
        size_t produced = sizeof chunk - stream.avail_out;
        // Going over the limit is turned into Z_DATA_ERROR, so the output is cleared below.
        if (out->size() + produced > limit) {
            result = Z_DATA_ERROR;
            break;
        }
        out->append(reinterpret_cast<const char*>(chunk), produced);
        if (result == Z_STREAM_END) {
            // Another member may follow; trailing zeros (tape padding) end the file.
            bool more = stream.avail_in >= 3 && is_gzip(stream.next_in, stream.avail_in);
            if (!more) break;
            // The reset keeps next_in and avail_in, so the next member is read from where the
            // previous one ended.
            if (inflateReset(&stream) != Z_OK) {
                result = Z_DATA_ERROR;
                break;
            }
            continue;
        }
        if (result != Z_OK) break;
        if (stream.avail_in == 0 && produced == 0) {  // truncated
            result = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    // Every failure, including the limit and truncation, leaves the output empty and returns
    // false.
    if (result != Z_STREAM_END) out->clear();
    return result == Z_STREAM_END;
}
