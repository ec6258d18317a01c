// The video BIOS tables of an EGA or VGA (layout in video_rom.cpp).
#pragma once

#include <cstdint>

constexpr int kParameterEntries = 23;
constexpr uint16_t kVideoRomSegment = 0xC000;

// Writes the save-pointer table and the video parameter table into the ROM
// area and points 0040:00A8 at them.
void video_rom_install();
// The 16 palette registers of parameter-table entry `entry`, read through
// the save pointer in memory (the 350-line text palette when there is none).
void video_rom_palette(int entry, uint8_t palette[16]);
// Offset in the ROM segment of the character set AX=1130h names in BH (0: none).
uint16_t video_rom_font(uint8_t which);
