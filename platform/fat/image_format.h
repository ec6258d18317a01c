// What kind of diskette image a file holds, found from its bytes alone (the
// name is never looked at), and the unpacking of gzip-compressed images.
//
// Signatures, at offset 0:
//   "IMD "                              ImageDisk
//   "TD" 00h / "td" 00h                 Teledisk (plain / advanced compression)
//   "CQ" 14h                            CopyQM
//   "ACT Apricot disk image" 1Ah 04h    ApriDisk
//   "LBS" 01h                           LibDsk block store (LDBS)
//   "MV - CPC"                          CPCEMU disk image (Amstrad)
//   "EXTENDED CPC DSK"                  extended CPCEMU disk image
//   1Fh 8Bh 08h                         gzip (unpacked first, then looked at again)
// CFI has no signature: it is a run of tracks, each a little-endian word
// giving the bytes stored for the track, then blocks filling exactly those
// bytes: a word n < 8000h and n bytes as they are, or a word 8000h + n and
// one byte repeated n times. A file is taken for CFI only when it is wholly
// such tracks, every track unpacking to the same non-zero whole number of
// 128-byte sectors. Anything else is a raw image: the sectors in logical
// order, head by head within each cylinder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class ImageFormat { Raw, Imd, Teledisk, CopyQm, ApriDisk, Ldbs, CpcDsk, CpcExtendedDsk, Cfi };

// The format of an image from its bytes (all of them: CFI is known only by
// walking the whole file). A gzip file reads as Raw here; see is_gzip.
ImageFormat detect_image_format(const uint8_t* bytes, size_t size);

// The name the disk-image library knows the format's driver by.
const char* image_format_driver(ImageFormat format);

// A short name of the format for messages and benchmark tables ("IMD").
const char* image_format_name(ImageFormat format);

// The sectors of a CFI image, one track after another as a raw image holds
// them; false when the bytes are not CFI or unpack to more than `limit` bytes.
bool unpack_cfi(const uint8_t* bytes, size_t size, size_t limit, std::string* out);

bool is_gzip(const uint8_t* bytes, size_t size);

// Unpacks a gzip file (several members are unpacked one after the other).
// False when the data is damaged or truncated, or unpacks to more than
// `limit` bytes.
bool gunzip(const uint8_t* bytes, size_t size, size_t limit, std::string* out);
