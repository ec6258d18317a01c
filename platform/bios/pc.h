// The emulated PC's hardware: CPU registers for software interrupts, the
// first megabyte of memory (BIOS data area, video memory), I/O ports, the
// interrupt vectors that programs hook, and the machine's configuration.
//
// Memory and ports are safe to use from several threads (the program, the
// timer tick, the display backend): every access is an atomic byte or word
// operation, so a race shows at worst as a cell drawn twice.
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <vector>

// The registers a software interrupt takes and returns.
struct Registers {
    union { uint16_t ax; struct { uint8_t al, ah; }; };
    union { uint16_t bx; struct { uint8_t bl, bh; }; };
    union { uint16_t cx; struct { uint8_t cl, ch; }; };
    union { uint16_t dx; struct { uint8_t dl, dh; }; };
    uint16_t si, di, bp, ds, es;
    uint16_t flags;  // FLAG_CARRY, FLAG_ZERO
};
enum : uint16_t { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

// A real-mode address.
struct FarPointer {
    uint16_t segment;
    uint16_t offset;
};
inline uint32_t linear_address(FarPointer p) { return (uint32_t{p.segment} << 4) + p.offset; }

// --- memory (1 MB; addresses wrap at 1 MB) ---
uint8_t peek8(uint16_t segment, uint16_t offset);
uint16_t peek16(uint16_t segment, uint16_t offset);
void poke8(uint16_t segment, uint16_t offset, uint8_t value);
void poke16(uint16_t segment, uint16_t offset, uint16_t value);
// Block moves between memory and a host buffer (word by word where aligned).
void copy_from_memory(uint32_t linear, void* buffer, size_t length);
void copy_to_memory(uint32_t linear, const void* buffer, size_t length);

// BIOS data area (segment 0040h) offsets the system uses.
enum : uint16_t {
    BDA_EQUIPMENT = 0x10,        // word
    BDA_SHIFT_STATE = 0x17,      // byte: bit 7 insert on
    BDA_VIDEO_MODE = 0x49,       // byte
    BDA_COLUMNS = 0x4A,          // word
    BDA_PAGE_SIZE = 0x4C,        // word: regen buffer length
    BDA_PAGE_START = 0x4E,       // word: offset of the displayed page
    BDA_CURSOR_POSITIONS = 0x50, // 8 words: column (low) and row (high) per page
    BDA_CURSOR_END = 0x60,       // byte
    BDA_CURSOR_START = 0x61,     // byte
    BDA_ACTIVE_PAGE = 0x62,      // byte
    BDA_CRTC_PORT = 0x63,        // word
    BDA_MODE_CONTROL = 0x65,     // byte: last value written to 3x8h
    BDA_TICKS = 0x6C,            // dword: timer ticks since midnight
    BDA_MIDNIGHT = 0x70,         // byte
    BDA_ROWS_MINUS_ONE = 0x84,   // byte (EGA and later)
    BDA_CHAR_HEIGHT = 0x85,      // word (EGA and later)
    BDA_EGA_INFO = 0x87,         // byte
    BDA_SAVE_POINTER = 0xA8,     // far pointer to the save-pointer table
};

// --- I/O ports ---
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// Every port_out since the last clear, for tests of the adapter code.
struct PortWrite {
    uint16_t port;
    uint8_t value;
};
std::vector<PortWrite> port_writes();
void clear_port_writes();

// --- software interrupts ---
// INT 10h video, 11h equipment, 16h keyboard, 17h printer, 1Ah time of day,
// 21h DOS console, vector and date functions (the file services are in
// platform/dos/dos.h). An unknown function leaves the registers as they are.
void pc_interrupt(uint8_t number, Registers& registers);

// Interrupt vectors that programs install (INT 1Ch, the timer tick, is the one
// the system hooks): a routine without arguments. The default routine of each
// vector does nothing. DOS functions 25h/35h set and get them as well.
using InterruptRoutine = void (*)();
InterruptRoutine get_vector(uint8_t number);
void set_vector(uint8_t number, InterruptRoutine routine);

// --- the machine ---
enum class Adapter { MDA, Hercules, CGA, EGA, VGA };

struct MachineConfig {
    Adapter adapter = Adapter::VGA;
    uint8_t mode = 3;     // BIOS video mode at power-on (3 colour text, 7 monochrome)
    int columns = 80;     // text geometry the display offers
    int rows = 25;
    std::string printer;  // KESTLE_PRINTER: a file, "|command", or empty for LPT1.PRN here
};

// The configuration the environment asks for: KESTLE_DISPLAY=mono or a set
// NO_COLOR gives an MDA in mode 7; KESTLE_PRINTER names the printer.
MachineConfig machine_config_from_environment();

// Powers the machine on: clears memory, fills the BIOS data area and the
// video parameter tables for the adapter, clears the screen, empties the
// keyboard buffer, resets the vectors. Tests call it for a fresh machine.
void machine_reset(const MachineConfig& config);
const MachineConfig& machine_config();
