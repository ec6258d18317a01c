// What the pieces of the emulated PC share among themselves; nothing outside
// platform/bios includes this.
#pragma once

#include <cstdint>
#include <string>

#include "platform/bios/pc.h"

// --- memory.cpp ---
constexpr uint32_t kBiosDataArea = 0x400;
uint8_t memory_read8(uint32_t linear);
uint16_t memory_read16(uint32_t linear);
uint32_t memory_read32(uint32_t linear);
// Writes that do not tell the backend (the BIOS tells it once per service).
void memory_write8(uint32_t linear, uint8_t value);
void memory_write16(uint32_t linear, uint16_t value);
void memory_write32(uint32_t linear, uint32_t value);
void memory_toggle8(uint32_t linear, uint8_t bits);  // one atomic exclusive or
void memory_clear();
// Writes inside [start, start + length) change what the display shows.
void memory_set_video_window(uint32_t start, uint32_t length);
void notify_video_changed();

inline uint8_t bda_read8(uint16_t offset) {
    return memory_read8(kBiosDataArea + offset);
}
inline uint16_t bda_read16(uint16_t offset) {
    return memory_read16(kBiosDataArea + offset);
}
inline void bda_write8(uint16_t offset, uint8_t value) {
    memory_write8(kBiosDataArea + offset, value);
}
inline void bda_write16(uint16_t offset, uint16_t value) {
    memory_write16(kBiosDataArea + offset, value);
}

// --- video.cpp / video_ports.cpp ---
void video_reset(const MachineConfig& config);
void video_interrupt(Registers& registers);
uint8_t video_port_in(uint16_t port);
void video_port_out(uint16_t port, uint8_t value);

// --- keyboard.cpp ---
void keyboard_reset();
void keyboard_interrupt(Registers& registers);

// --- timer.cpp ---
void timer_reset();
void time_interrupt(Registers& registers);

// --- interrupts.cpp ---
void vectors_reset();

// --- printer.cpp ---
// Aims LPT1 at `target` (empty: LPT1.pdf or LPT1.PRN in start_directory,
// printer.h) with the idle time-out of a job in milliseconds (0: none).
void printer_reset(const std::string& target, const std::string& start_directory, int idle_ms);
// Every timer tick: ends a job idle for its time-out.
void printer_tick();
void printer_interrupt(Registers& registers);
