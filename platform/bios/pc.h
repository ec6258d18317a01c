// The emulated PC's hardware: CPU registers for software interrupts, the
// first megabyte of memory (BIOS data area, video memory), I/O ports, the
// interrupt vectors that programs hook, and the machine's configuration.
//
// Memory and ports are safe to use from several threads (the program, the
// timer tick, the display backend): every access is an atomic byte or word
// operation, so a race shows at worst as a cell drawn twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The registers a software interrupt takes and returns.
struct Registers {
    union {
        uint16_t ax;
        struct {
            uint8_t al, ah;
        };
    };
    union {
        uint16_t bx;
        struct {
            uint8_t bl, bh;
        };
    };
    union {
        uint16_t cx;
        struct {
            uint8_t cl, ch;
        };
    };
    union {
        uint16_t dx;
        struct {
            uint8_t dl, dh;
        };
    };
    uint16_t si, di, bp, ds, es;
    uint16_t flags;  // FLAG_CARRY, FLAG_ZERO
};
enum : uint16_t { FLAG_CARRY = 0x0001, FLAG_ZERO = 0x0040 };

// A real-mode address.
struct FarPointer {
    uint16_t segment;
    uint16_t offset;
};
inline uint32_t linear_address(FarPointer p) {
    return (uint32_t{p.segment} << 4) + p.offset;
}

// --- memory (1 MB; addresses wrap at 1 MB) ---
uint8_t peek8(uint16_t segment, uint16_t offset);
uint16_t peek16(uint16_t segment, uint16_t offset);
void poke8(uint16_t segment, uint16_t offset, uint8_t value);
void poke16(uint16_t segment, uint16_t offset, uint16_t value);
// A doubleword (the tick count at 0040:006C): one atomic access when aligned.
uint32_t peek32(uint16_t segment, uint16_t offset);
void poke32(uint16_t segment, uint16_t offset, uint32_t value);
// Block moves between memory and a host buffer (word by word where aligned).
void copy_from_memory(uint32_t linear, void* buffer, size_t length);
void copy_to_memory(uint32_t linear, const void* buffer, size_t length);

// BIOS data area (segment 0040h) offsets the system uses.
enum : uint16_t {
    BDA_SEGMENT = 0x40,
    BDA_PRINTER_PORTS = 0x08,  // 3 words: LPT1 ... LPT3 base port (0 = not fitted)
    BDA_EQUIPMENT = 0x10,      // word: bits 4-5 initial video mode (1 40x25 colour, 2 80x25 colour, 3 mono)
    BDA_MEMORY_SIZE = 0x13,    // word: kilobytes
    BDA_SHIFT_STATE = 0x17,    // byte: bit 7 insert on
    BDA_VIDEO_MODE = 0x49,     // byte
    BDA_COLUMNS = 0x4A,        // word
    BDA_PAGE_SIZE = 0x4C,      // word: regen buffer length
    BDA_PAGE_START = 0x4E,     // word: offset of the displayed page
    BDA_CURSOR_POSITIONS = 0x50,  // 8 words: column (low) and row (high) per page
    BDA_CURSOR_END = 0x60,        // byte
    BDA_CURSOR_START = 0x61,      // byte
    BDA_ACTIVE_PAGE = 0x62,       // byte
    BDA_CRTC_PORT = 0x63,         // word
    BDA_MODE_CONTROL = 0x65,      // byte: last value the BIOS wrote to 3x8h
    BDA_CGA_PALETTE = 0x66,       // byte
    BDA_TICKS = 0x6C,             // dword: timer ticks since midnight
    BDA_MIDNIGHT = 0x70,          // byte
    BDA_ROWS_MINUS_ONE = 0x84,    // byte (EGA and later)
    BDA_CHAR_HEIGHT = 0x85,       // word (EGA and later)
    BDA_EGA_INFO = 0x87,          // byte: bit 0 cursor emulation off, bit 1 mono display, bit 3 EGA
                                  // not active, bits 5-6 memory (3 = 256 KB)
    BDA_EGA_SWITCHES = 0x88,      // byte
    BDA_SAVE_POINTER = 0xA8,      // far pointer to the save-pointer table (EGA and VGA): its first
                                  // far pointer is the video parameter table, 23 records of 64 bytes
                                  // (columns, rows - 1, character height, regen length, ..., the 16
                                  // palette registers at offset 35), record n for mode n, n + 19 for
                                  // the 350-line forms of modes 0-3
};

// --- I/O ports ---
uint8_t port_in(uint16_t port);
void port_out(uint16_t port, uint8_t value);
// Every port_out since the last clear (the first 65536), for tests of the
// adapter code.
struct PortWrite {
    uint16_t port;
    uint8_t value;
};
std::vector<PortWrite> port_writes();
void clear_port_writes();

// --- software interrupts ---
// The service installed for `number` (below) when there is one; else the
// BIOS's own: INT 10h video, 11h equipment, 12h memory size, 16h keyboard,
// 17h printer, 1Ah time of day; any other number goes to the routine of its
// vector. An unknown function leaves the registers as they are.
void pc_interrupt(uint8_t number, Registers& registers);
// Installs the routine that answers software interrupt `number`, taking it
// over from the BIOS as a resident program would (a test's printer that
// reports busy); null removes it. Kept across machine_reset.
using InterruptService = void (*)(Registers& registers);
void set_interrupt_service(uint8_t number, InterruptService service);

// Interrupt vectors that programs install (INT 1Ch, the timer tick, is the one
// the system hooks): a routine without arguments. The default routine of each
// vector does nothing (get_vector never returns null; setting null puts the
// default back). DOS functions 25h/35h set and get them as well. Safe to use
// while the tick thread calls the vector.
using InterruptRoutine = void (*)();
InterruptRoutine get_vector(uint8_t number);
void set_vector(uint8_t number, InterruptRoutine routine);

// --- the machine ---
enum class Adapter { MDA, Hercules, CGA, EGA, VGA };

struct MachineConfig {
    Adapter adapter = Adapter::VGA;
    uint8_t mode = 3;            // BIOS video mode at power-on (3 colour text, 7 monochrome); an EGA or
                                 // VGA powered on in mode 7 drives a monochrome display, else a colour one
    int columns = 80;            // text geometry of the power-on mode on an EGA or VGA (up to 132 x 50;
    int rows = 25;               // a mode set goes back to the mode's own geometry); MDA, Hercules and
                                 // CGA always give 80 x 25
    std::string printer;         // KESTLE_PRINTER: a document name, a file, "|command", or empty for the
                                 // default in the host working directory (printer.h)
    int printer_idle_ms = 5000;  // KESTLE_PRINTER_IDLE: a job ends after this long without a byte
};

// The configuration the environment asks for: KESTLE_DISPLAY=mono or a set,
// non-empty NO_COLOR gives an MDA in mode 7; KESTLE_DISPLAY=colour a VGA in
// mode 3 whatever NO_COLOR says, and mda, hercules, cga, ega or vga that
// adapter; KESTLE_PRINTER names the printer and KESTLE_PRINTER_IDLE (seconds)
// its idle time-out.
MachineConfig machine_config_from_environment();

// Powers the machine on: clears memory, fills the BIOS data area and the
// video parameter tables for the adapter, clears the screen, empties the
// keyboard buffer, resets the vectors and the port record, closes the
// printer (ending its job) and aims it at config.printer (empty: the default
// of printer.h in the host working directory of this moment). Tests call it for a fresh machine. Call it
// while no other thread uses the machine (the tick thread stopped).
void machine_reset(const MachineConfig& config);
const MachineConfig& machine_config();
