// The video BIOS's read-only tables, placed in the adapter's ROM area at
// C000h for an EGA or VGA:
//
//   C000:0100  save-pointer table: 7 far pointers; the first is the video
//              parameter table, the others are null (no save areas)
//   C000:0200  video parameter table: 23 records of 64 bytes, one per mode
//              entry (0-3, 4, 5, 6, 7, 8-0Ch unused, 0Dh, 0Eh, 0Fh and 10h
//              with 64 KB, 0Fh and 10h with more, then 0-3 in their
//              350-line forms as entries 19-22)
//
// A record:
//   offset  size  meaning
//   0       1     columns
//   1       1     rows - 1
//   2       1     character height in scan lines
//   3       2     regen buffer length
//   5       4     sequencer registers 1-4
//   9       1     miscellaneous output register
//   10      25    CRTC registers 0-24
//   35      16    attribute controller palette registers 0-15
//   51      4     attribute mode control, overscan, colour plane enable, panning
//   55      9     graphics controller registers 0-8
//
// The BIOS data area word pair at 0040:00A8 points to the save-pointer
// table; a program may point it at a copy and change the copy, and the next
// mode set loads its palette from there.
#include <array>

#include "platform/bios/bios_internal.h"
#include "platform/bios/video_rom.h"

namespace {

constexpr uint16_t kRomSegment = 0xC000;
constexpr uint16_t kSavePointerOffset = 0x0100;
constexpr uint16_t kParameterTableOffset = 0x0200;

using Palette = std::array<uint8_t, 16>;

constexpr Palette kPalette200 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr Palette kPalette350 = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
constexpr Palette kPaletteMono = {0x00, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
                                  0x10, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18};
constexpr Palette kPaletteCga4 = {0x00, 0x13, 0x15, 0x17, 0x02, 0x04, 0x06, 0x07,
                                  0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr Palette kPaletteCga2 = {0x00, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17,
                                  0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17, 0x17};
constexpr Palette kPaletteMonoGraphics = {0x00, 0x08, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00,
                                          0x00, 0x08, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00};
constexpr Palette kPaletteNone = {};

struct Entry {
    uint8_t columns, rows_minus_one, char_height;
    uint16_t regen;
    uint8_t attribute_mode;
    const Palette* palette;
};

constexpr Entry kEntries[kParameterEntries] = {
    {40, 24, 8, 0x0800, 0x08, &kPalette200},            // 0
    {40, 24, 8, 0x0800, 0x08, &kPalette200},            // 1
    {80, 24, 8, 0x1000, 0x08, &kPalette200},            // 2
    {80, 24, 8, 0x1000, 0x08, &kPalette200},            // 3
    {40, 24, 8, 0x4000, 0x01, &kPaletteCga4},           // 4
    {40, 24, 8, 0x4000, 0x01, &kPaletteCga4},           // 5
    {80, 24, 8, 0x4000, 0x01, &kPaletteCga2},           // 6
    {80, 24, 14, 0x1000, 0x0E, &kPaletteMono},          // 7
    {0, 0, 0, 0, 0, &kPaletteNone},                     // 8: unused
    {0, 0, 0, 0, 0, &kPaletteNone},                     // 9: unused
    {0, 0, 0, 0, 0, &kPaletteNone},                     // 10: unused
    {0, 0, 0, 0, 0, &kPaletteNone},                     // 11: unused
    {0, 0, 0, 0, 0, &kPaletteNone},                     // 12: unused
    {40, 24, 8, 0x2000, 0x01, &kPalette200},            // 0Dh
    {80, 24, 8, 0x4000, 0x01, &kPalette200},            // 0Eh
    {80, 24, 14, 0x8000, 0x0B, &kPaletteMonoGraphics},  // 0Fh, 64 KB
    {80, 24, 14, 0x8000, 0x01, &kPalette350},           // 10h, 64 KB
    {80, 24, 14, 0x8000, 0x0B, &kPaletteMonoGraphics},  // 0Fh, more than 64 KB
    {80, 24, 14, 0x8000, 0x01, &kPalette350},           // 10h, more than 64 KB
    {40, 24, 14, 0x0800, 0x08, &kPalette350},           // 0, 350 lines
    {40, 24, 14, 0x0800, 0x08, &kPalette350},           // 1, 350 lines
    {80, 24, 14, 0x1000, 0x08, &kPalette350},           // 2, 350 lines
    {80, 24, 14, 0x1000, 0x08, &kPalette350},           // 3, 350 lines
};

uint32_t rom_linear(uint16_t offset) { return linear_address({kRomSegment, offset}); }

}  // namespace

void video_rom_install() {
    uint32_t table = rom_linear(kParameterTableOffset);
    for (int n = 0; n < kParameterEntries; ++n) {
        const Entry& e = kEntries[n];
        uint32_t record = table + 64u * static_cast<uint32_t>(n);
        memory_write8(record + 0, e.columns);
        memory_write8(record + 1, e.rows_minus_one);
        memory_write8(record + 2, e.char_height);
        memory_write16(record + 3, e.regen);
        for (int i = 0; i < 16; ++i) memory_write8(record + 35 + static_cast<uint32_t>(i), (*e.palette)[i]);
        memory_write8(record + 51, e.attribute_mode);
        memory_write8(record + 53, e.columns ? 0x0F : 0x00);  // colour plane enable
    }
    uint32_t save = rom_linear(kSavePointerOffset);
    memory_write16(save + 0, kParameterTableOffset);
    memory_write16(save + 2, kRomSegment);
    bda_write16(BDA_SAVE_POINTER, kSavePointerOffset);
    bda_write16(BDA_SAVE_POINTER + 2, kRomSegment);
}

void video_rom_palette(int entry, uint8_t palette[16]) {
    uint32_t save = linear_address({bda_read16(BDA_SAVE_POINTER + 2), bda_read16(BDA_SAVE_POINTER)});
    uint16_t table_offset = memory_read16(save);
    uint16_t table_segment = memory_read16(save + 2);
    bool in_table = entry >= 0 && entry < kParameterEntries && save != 0 && (table_offset | table_segment) != 0;
    for (int i = 0; i < 16; ++i) {
        if (in_table) {
            uint32_t record = linear_address({table_segment, table_offset}) + 64u * static_cast<uint32_t>(entry);
            palette[i] = memory_read8(record + 35 + static_cast<uint32_t>(i));
        } else {
            palette[i] = kPalette350[i];
        }
    }
}

uint16_t video_rom_font(uint8_t which) {
    // Offsets of the character sets a program may ask for (AX=1130h).
    switch (which) {
        case 2: return 0x1000;  // 8 x 14
        case 3: return 0x1E00;  // 8 x 8, first half
        case 4: return 0x2200;  // 8 x 8, second half
        case 5: return 0x2600;  // 9 x 14 alternates
        case 6: return 0x2800;  // 8 x 16
        case 7: return 0x3800;  // 9 x 16 alternates
        default: return 0;
    }
}
