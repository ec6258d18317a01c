// INT 10h: the video BIOS of the fitted adapter, and the view of the display
// that a backend draws from.
//
// Each adapter answers only what its BIOS knows:
//   function              MDA/Hercules  CGA   EGA   VGA
//   00h-0Fh (text)        yes           yes   yes   yes
//   10h palette 00h-03h   -             -     yes   yes
//   10h palette 07h-09h   -             -     -     yes
//   11h/30h font info     -             -     yes   yes
//   12h/10h EGA info      -             -     yes   yes
//   12h/34h, 12h/36h      -             -     -     yes
//   1Ah display codes     -             -     -     yes
// A function an adapter does not know leaves the registers as they are.
//
// Modes each adapter sets (others are ignored): MDA and Hercules 7; CGA 0-6;
// EGA 0-6, 0Dh, 0Eh, 10h on a colour display, 7 and 0Fh on a monochrome one;
// VGA as the EGA plus 11h-13h (11h also on a monochrome display).
#include "platform/bios/video.h"

#include <algorithm>

#include "platform/bios/bios_internal.h"
#include "platform/bios/video_rom.h"
#include "platform/bios/video_state.h"

namespace {

VideoState state;

// Fixed geometry of one BIOS mode. page_size is in bytes, and window and window_size bound the
// memory that a mode set clears and that page and cell addresses fall in.
struct ModeInfo {
    bool text;
    uint8_t columns;
    uint8_t rows;
    uint16_t page_size;
    uint32_t window;      // linear address of the adapter's memory for the mode
    uint32_t window_size;
    uint16_t lines;       // scan lines on an EGA or VGA
};

// Null for modes 8-0Ch and above 13h, so callers check it before set_mode dereferences the result.
// For example, mode 10h gives kPlanarModes[3].
const ModeInfo* mode_info(uint8_t mode) {
    static const ModeInfo kModes[] = {
        {true, 40, 25, 0x0800, 0xB8000, 0x8000, 350},    // 0
        {true, 40, 25, 0x0800, 0xB8000, 0x8000, 350},    // 1
        {true, 80, 25, 0x1000, 0xB8000, 0x8000, 350},    // 2
        {true, 80, 25, 0x1000, 0xB8000, 0x8000, 350},    // 3
        {false, 40, 25, 0x4000, 0xB8000, 0x8000, 200},   // 4
        {false, 40, 25, 0x4000, 0xB8000, 0x8000, 200},   // 5
        {false, 80, 25, 0x4000, 0xB8000, 0x8000, 200},   // 6
        {true, 80, 25, 0x1000, 0xB0000, 0x8000, 350},    // 7
    };
    static const ModeInfo kPlanarModes[] = {
        {false, 40, 25, 0x2000, 0xA0000, 0x10000, 200},  // 0Dh
        {false, 80, 25, 0x4000, 0xA0000, 0x10000, 200},  // 0Eh
        {false, 80, 25, 0x8000, 0xA0000, 0x10000, 350},  // 0Fh
        {false, 80, 25, 0x8000, 0xA0000, 0x10000, 350},  // 10h
        {false, 80, 30, 0x9600, 0xA0000, 0x10000, 480},  // 11h
        {false, 80, 30, 0x9600, 0xA0000, 0x10000, 480},  // 12h
        {false, 40, 25, 0xFA00, 0xA0000, 0x10000, 200},  // 13h
    };
    if (mode <= 7) return &kModes[mode];
    if (mode >= 0x0D && mode <= 0x13) return &kPlanarModes[mode - 0x0D];
    return nullptr;
}

// What the fitted adapter's BIOS accepts, given the display type. An EGA on a monochrome display
// refuses mode 3, and a VGA on a colour display refuses 0Fh.
bool mode_supported(uint8_t mode) {
    switch (state.adapter) {
        case Adapter::MDA:
        case Adapter::Hercules:
            return mode == 7;
        case Adapter::CGA:
            return mode <= 6;
        case Adapter::EGA:
            return state.mono_display ? mode == 7 || mode == 0x0F
                                      : mode <= 6 || mode == 0x0D || mode == 0x0E || mode == 0x10;
        case Adapter::VGA:
            return state.mono_display ? mode == 7 || mode == 0x0F || mode == 0x11
                                      : mode <= 6 || (mode >= 0x0D && mode <= 0x13 && mode != 0x0F);
    }
    return false;
}

// Default cell height for a mode on this adapter. On a VGA, mode 12h (480 lines) gives 16, mode
// 10h (350) gives 14 and mode 4 (200) gives 8. An EGA gives 14 for every text mode.
int standard_char_height(const ModeInfo& info) {
    switch (state.adapter) {
        case Adapter::CGA:
            return 8;
        case Adapter::MDA:
        case Adapter::Hercules:
            return 14;
        case Adapter::EGA:
            return info.text || info.lines == 350 ? 14 : 8;
        case Adapter::VGA:
            return info.text ? 16 : info.lines == 200 ? 8 : info.lines == 350 ? 14 : 16;
    }
    return 8;
}

// Index into the video parameter table whose palette a mode set loads.
int parameter_entry(uint8_t mode) {
    // Modes 0-3 use their 350-line records (mode 3 gives 22). Modes 0Fh and 10h use the
    // larger-memory records, 17 and 18. A result of -1 makes video_rom_palette fall back to its
    // built-in palette.
    if (mode < 4) return mode + 19;
    if (mode == 0x0F || mode == 0x10) return mode + 2;
    return mode < kParameterEntries ? mode : -1;
}

// Stored in both the BIOS data area and state.mode_control, where video_view reads bit 3 as enable
// and bit 5 as blink on MDA, Hercules and CGA. Mode 6 gives 1Eh: enabled, but with bit 5 clear
// there is no blink.
uint8_t mode_control_value(uint8_t mode) {
    static const uint8_t kValues[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
    return mode < 8 ? kValues[mode] : 0x29;
}

// --- state read from the BIOS data area ---

uint8_t current_mode() { return bda_read8(BDA_VIDEO_MODE); }
// Geometry comes from the BIOS data area rather than from state, so a program that writes those
// bytes changes what every helper below computes.
int columns() { return bda_read16(BDA_COLUMNS); }
int page_size() { return bda_read16(BDA_PAGE_SIZE); }
int active_page() { return bda_read8(BDA_ACTIVE_PAGE); }

// Falls back to mode 3 when the data area holds a mode with no table entry.
const ModeInfo& current_info() {
    const ModeInfo* info = mode_info(current_mode());
    return info ? *info : *mode_info(3);
}

// size is kept at least 1 so a zeroed page-size word cannot divide by zero. CGA mode 3 gives
// 4000h/1000h = 4 pages. EGA/VGA mode 10h gives 10000h/8000h = 2 pages, and mode 13h gives 1.
int page_count() {
    const ModeInfo& info = current_info();
    int size = std::max(page_size(), 1);
    switch (state.adapter) {
        case Adapter::MDA:
        case Adapter::Hercules:
            return 1;
        case Adapter::CGA:
            return info.text ? std::min(8, 0x4000 / size) : 1;
        case Adapter::EGA:
        case Adapter::VGA:
            return std::clamp(static_cast<int>(info.window_size) / size, 1, 8);
    }
    return 1;
}

// Page 1 of mode 3 starts at B8000h + 1000h = B9000h.
uint32_t page_base(int page) {
    return current_info().window + static_cast<uint32_t>(page) * static_cast<uint32_t>(page_size());
}

// Two bytes per cell. Row 1, column 2 at 80 columns is at byte (80+2)*2 = 164 from the page base.
uint32_t cell_address(int page, int col, int row) {
    return page_base(page) + static_cast<uint32_t>((row * columns() + col) * 2);
}

// One word per page in the data area, column in the low byte and row in the high byte. Callers
// keep page within 0-7.
void cursor_of(int page, int* col, int* row) {
    uint16_t position = bda_read16(static_cast<uint16_t>(BDA_CURSOR_POSITIONS + 2 * page));
    *col = position & 0xFF;
    *row = position >> 8;
}

// --- the CRTC, kept in step with the BIOS data area ---

void crtc_write_word(int high_register, uint16_t value) {
    // CRTC pairs are stored high byte first: 12/13 hold the start address and 14/15 the cursor
    // location, and video_view reads them back the same way.
    state.crtc[high_register] = static_cast<uint8_t>(value >> 8);
    state.crtc[high_register + 1] = static_cast<uint8_t>(value);
}

// The CRTC counts cells while the data-area page start is in bytes, hence the halving. For page 1
// of mode 3, 1000h/2 = 800h, and row 2, column 5 gives 800h + 165.
void crtc_place_cursor() {
    int col, row;
    cursor_of(active_page(), &col, &row);
    uint16_t start = bda_read16(BDA_PAGE_START) / 2;
    crtc_write_word(14, static_cast<uint16_t>(start + row * columns() + col));
}

// On a VGA the flag is set by 12h/34h. On an EGA, bit 0 of the EGA info byte being clear means
// emulation is on. Other adapters never emulate.
bool emulation_on() {
    if (state.adapter == Adapter::VGA) return state.cursor_emulation;
    if (state.adapter == Adapter::EGA) return (bda_read8(BDA_EGA_INFO) & 0x01) == 0;
    return false;
}

// AH=01h: the BIOS keeps the lines as given; an EGA or VGA with emulation on
// shows lines meant for an 8-line cell at the same place in its taller cell.
void set_cursor_shape(uint8_t start, uint8_t end) {
    // The data area keeps the lines as asked, so AH=03h returns them unchanged. Only CRTC
    // registers 10/11 get the scaled lines.
    bda_write8(BDA_CURSOR_START, start);
    bda_write8(BDA_CURSOR_END, end);
    uint8_t shown_start = start, shown_end = end;
    // Scaling applies only when the hide bit (20h) is clear and both lines fit an 8-line cell. The
    // monochrome default of 0Bh-0Ch is therefore never scaled.
    if (ega_class(state.adapter) && emulation_on() && state.char_height > 8 && (start & 0x20) == 0 &&
        start <= 7 && end <= 7) {
        auto scale = [](int line) {
            return static_cast<uint8_t>(line >= 4 ? state.char_height - 9 + line : line * state.char_height / 8);
        };
        shown_start = scale(start);
        shown_end = scale(end);
    }
    state.crtc[10] = shown_start;
    state.crtc[11] = shown_end;
}

void set_cursor_position(int page, int col, int row) {
    // Column and row are stored unchecked. The CRTC follows only when the page is the one being
    // displayed.
    bda_write16(static_cast<uint16_t>(BDA_CURSOR_POSITIONS + 2 * page), static_cast<uint16_t>(row << 8 | col));
    if (page == active_page()) crtc_place_cursor();
}

void set_active_page(int page) {
    // Page 2 of mode 3 is accepted on a CGA (4 pages) but page 4 is not.
    if (page < 0 || page >= page_count()) return;
    bda_write8(BDA_ACTIVE_PAGE, static_cast<uint8_t>(page));
    bda_write16(BDA_PAGE_START, static_cast<uint16_t>(page * page_size()));
    // The CRTC start is in cells, and the cursor must be re-placed because its CRTC value is
    // relative to that start.
    crtc_write_word(12, static_cast<uint16_t>(bda_read16(BDA_PAGE_START) / 2));
    crtc_place_cursor();
}

void load_palette(uint8_t mode) {
    if (!ega_class(state.adapter)) return;
    // The palette is read through the save-pointer table, so a copy a program installed takes
    // effect here. Overscan and blink are reset with each mode set.
    video_rom_palette(parameter_entry(mode), state.palette);
    state.overscan = 0;
    state.attribute_blink = true;
}

// AH=00h. `columns_wanted` and `rows_wanted` give another text geometry
// (power-on of an EGA or VGA); 0 takes the mode's own.
void set_mode(uint8_t mode, bool clear, int columns_wanted = 0, int rows_wanted = 0) {
    // The caller must have checked mode_info. With alternate text geometry, size becomes
    // cols*rows*2. The cell height becomes scan lines / rows, clamped between 8 and the standard
    // height. On a VGA, 80x50 gives 400/50 = 8, and 132x25 gives 16. On an EGA, 80x43 gives 350/43
    // = 8.
    const ModeInfo& info = *mode_info(mode);
    int cols = info.columns, rows = info.rows, size = info.page_size;
    state.char_height = standard_char_height(info);
    if (info.text && columns_wanted > 0 && rows_wanted > 0 && (columns_wanted != cols || rows_wanted != rows)) {
        cols = columns_wanted;
        rows = rows_wanted;
        size = cols * rows * 2;
        int lines = state.adapter == Adapter::VGA ? 400 : 350;
        state.char_height = std::clamp(lines / rows, 8, state.char_height);
    }
    // Rows are kept in state for every adapter, because the data-area rows byte is written only on
    // an EGA or VGA.
    state.rows = rows;

    // The data area is written first because crtc_place_cursor and columns() below read it back.
    bda_write8(BDA_VIDEO_MODE, mode);
    bda_write16(BDA_COLUMNS, static_cast<uint16_t>(cols));
    bda_write16(BDA_PAGE_SIZE, static_cast<uint16_t>(size));
    bda_write16(BDA_PAGE_START, 0);
    for (int page = 0; page < 8; ++page) bda_write16(static_cast<uint16_t>(BDA_CURSOR_POSITIONS + 2 * page), 0);
    bda_write8(BDA_ACTIVE_PAGE, 0);
    bda_write16(BDA_CRTC_PORT, state.crtc_port);
    bda_write8(BDA_MODE_CONTROL, mode_control_value(mode));
    bda_write8(BDA_CGA_PALETTE, mode == 6 ? 0x3F : 0x30);
    if (ega_class(state.adapter)) {
        bda_write8(BDA_ROWS_MINUS_ONE, static_cast<uint8_t>(rows - 1));
        bda_write16(BDA_CHAR_HEIGHT, static_cast<uint16_t>(state.char_height));
        uint8_t info_byte = bda_read8(BDA_EGA_INFO);
        // Bit 7 of the EGA info byte records a mode set that kept memory (AL bit 7 set), and is
        // cleared by one that cleared it.
        bda_write8(BDA_EGA_INFO, static_cast<uint8_t>(clear ? info_byte & 0x7F : info_byte | 0x80));
    }

    state.mode_control = mode_control_value(mode);
    state.colour_select = bda_read8(BDA_CGA_PALETTE);
    state.screen_off = false;
    load_palette(mode);
    memory_set_video_window(info.window, info.window_size);
    if (clear) {
        // Text memory is filled with spaces in attribute 07h and graphics memory with zeros. The
        // whole window is filled, so every page comes up blank.
        uint16_t blank = info.text ? 0x0720 : 0x0000;
        for (uint32_t a = 0; a < info.window_size; a += 2) memory_write16(info.window + a, blank);
    }
    crtc_write_word(12, 0);
    // The default cursor is 6-7 on colour and 0Bh-0Ch on monochrome. With emulation on, 14- or
    // 16-line colour cells show it scaled.
    set_cursor_shape(state.mono_display ? 0x0B : 0x06, state.mono_display ? 0x0C : 0x07);
    crtc_place_cursor();
}

// Graphics modes, and a display size of 0, always fit. A 132-column text mode on an 80x25 display
// returns false, so AH=0Fh reports FFh.
bool mode_usable() {
    const ModeInfo& info = current_info();
    if (!info.text || state.display_columns <= 0 || state.display_rows <= 0) return true;
    return columns() <= state.display_columns && state.rows <= state.display_rows;
}

// AH=06h/07h on the active page: moves the window's rows up (or down) by
// `lines` and blanks the freed rows; 0 lines or more than the window has
// blanks it all.
void scroll(bool up, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
    if (!current_info().text) return;
    // Only the bottom and right edges are clipped to the screen. The top and left come from byte
    // registers and cannot be negative.
    bottom = std::min(bottom, state.rows - 1);
    right = std::min(right, columns() - 1);
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    if (lines <= 0 || lines > height) lines = height;
    int page = active_page();
    uint16_t blank = static_cast<uint16_t>(attribute << 8 | 0x20);
    // Scrolling up walks top-down and scrolling down walks bottom-up, so each source row is read
    // before it is overwritten. For example, up 1 over rows 0-24 moves row 1 to row 0, and so on;
    // row 24 finds from = 25 > bottom and is blanked. With lines equal to the height, no row is
    // kept.
    for (int i = 0; i < height; ++i) {
        int row = up ? top + i : bottom - i;
        int from = up ? row + lines : row - lines;
        bool keep = up ? from <= bottom : from >= top;
        for (int col = left; col <= right; ++col) {
            uint16_t cell = keep ? memory_read16(cell_address(page, col, from)) : blank;
            memory_write16(cell_address(page, col, row), cell);
        }
    }
}

// AH=09h/0Ah: `count` cells from the cursor on, the cursor staying put.
void write_cells(int page, uint8_t character, int attribute, int count) {
    // Writing runs across row ends but stops at the end of the page. At row 24, column 78 of
    // 80x25, a count of 5 writes 2 cells. An attribute of -1 (AH=0Ah) leaves the attributes as
    // they were.
    if (!current_info().text || page >= page_count()) return;
    int col, row;
    cursor_of(page, &col, &row);
    int cells = columns() * state.rows;
    for (int i = row * columns() + col; count > 0 && i < cells; ++i, --count) {
        uint32_t address = page_base(page) + static_cast<uint32_t>(2 * i);
        memory_write8(address, character);
        if (attribute >= 0) memory_write8(address + 1, static_cast<uint8_t>(attribute));
    }
}

void teletype(uint8_t character) {
    if (!current_info().text) return;
    int page = active_page();
    int col, row;
    cursor_of(page, &col, &row);
    // Backspace stops at column 0, line feed keeps the column, and carriage return keeps the row.
    // Bell returns before the cursor is touched.
    switch (character) {
        case 7:
            return;
        case 8:
            if (col > 0) --col;
            break;
        case 10:
            ++row;
            break;
        case 13:
            col = 0;
            break;
        default:
            memory_write8(cell_address(page, col, row), character);
            if (++col >= columns()) {
                col = 0;
                ++row;
            }
    }
    if (row >= state.rows) {
        row = state.rows - 1;
        // The new bottom row takes the attribute of the cell at the cursor's column on the old
        // last row, read before the scroll moves it up.
        uint8_t attribute = memory_read8(cell_address(page, col, row) + 1);
        scroll(true, 1, attribute, 0, 0, state.rows - 1, columns() - 1);
    }
    set_cursor_position(page, col, row);
}

// The 16-colour (IRGB) colour nearest to a 6-bit rgbRGB palette register.
uint8_t shown_colour(uint8_t reg) {
    static const uint8_t kLevel[4] = {0x00, 0x55, 0xAA, 0xFF};
    static const uint8_t kColours[16][3] = {
        {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
        {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
        {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
        {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
    };
    // Bits 0-2 are the primary blue, green and red and bits 3-5 the secondary ones; primary*2 +
    // secondary picks the level. For 14h, red is 2 (AAh), green is 1 (55h) and blue is 0, which
    // matches colour 6 exactly.
    int rgb[3] = {kLevel[((reg >> 2) & 1) * 2 + ((reg >> 5) & 1)], kLevel[((reg >> 1) & 1) * 2 + ((reg >> 4) & 1)],
                  kLevel[(reg & 1) * 2 + ((reg >> 3) & 1)]};
    int best = 0, best_distance = 1 << 30;
    for (int c = 0; c < 16; ++c) {
        int distance = 0;
        for (int k = 0; k < 3; ++k) distance += (rgb[k] - kColours[c][k]) * (rgb[k] - kColours[c][k]);
        // The strict comparison makes ties go to the lower colour number.
        if (distance < best_distance) {
            best = c;
            best_distance = distance;
        }
    }
    return static_cast<uint8_t>(best);
}

// --- INT 10h functions beyond the text basics ---

bool palette_services(Registers& r) {
    // Only the set functions 00h-03h return true, since they change what is shown. The VGA-only
    // gets 07h-09h return false and leave the registers alone on an EGA.
    if (!ega_class(state.adapter)) return false;
    bool vga = state.adapter == Adapter::VGA;
    // Used only by 02h (read 16 registers, then overscan, from ES:DX) and 09h (write them there).
    uint32_t block = linear_address({r.es, r.dx});
    switch (r.al) {
        case 0x00:
            if (r.bl < 16) state.palette[r.bl] = r.bh & 0x3F;
            if (r.bl == 0x11) state.overscan = r.bh;
            return true;
        case 0x01:
            state.overscan = r.bh;
            return true;
        case 0x02:
            for (uint32_t i = 0; i < 16; ++i) state.palette[i] = memory_read8(block + i) & 0x3F;
            state.overscan = memory_read8(block + 16);
            return true;
        case 0x03:
            state.attribute_blink = (r.bl & 1) != 0;
            // The blink choice is mirrored into bit 5 of the data-area mode-control byte.
            bda_write8(BDA_MODE_CONTROL, static_cast<uint8_t>((bda_read8(BDA_MODE_CONTROL) & ~0x20) |
                                                               (state.attribute_blink ? 0x20 : 0)));
            return true;
        case 0x07:
            if (vga && r.bl < 16) r.bh = state.palette[r.bl];
            return false;
        case 0x08:
            if (vga) r.bh = state.overscan;
            return false;
        case 0x09:
            if (vga) {
                for (uint32_t i = 0; i < 16; ++i) memory_write8(block + i, state.palette[i]);
                memory_write8(block + 16, state.overscan);
            }
            return false;
    }
    return false;
}

bool alternate_select(Registers& r) {
    if (!ega_class(state.adapter)) return false;
    switch (r.bl) {
        case 0x10:
            // BH=1 for monochrome and 0 for colour, with switch settings in CL to match.
            r.bh = state.mono_display ? 1 : 0;
            r.bl = 3;  // 256 KB
            r.ch = 0;
            r.cl = state.mono_display ? 0x0B : 0x09;
            return false;
        case 0x34:
            if (state.adapter != Adapter::VGA || r.al > 1) return false;
            // AL=0 turns emulation on. This affects only later cursor-shape calls, which is why it
            // reports no display change, unlike 36h.
            state.cursor_emulation = r.al == 0;
            r.al = 0x12;
            return false;
        case 0x36:
            if (state.adapter != Adapter::VGA || r.al > 1) return false;
            state.screen_off = r.al == 1;
            r.al = 0x12;
            return true;
    }
    return false;
}

void font_information(Registers& r) {
    // Only subfunction 30h is answered. CX gets the current cell height and DL the data-area
    // rows-1; an unknown BH gives ES:BP = 0:0.
    if (!ega_class(state.adapter) || r.al != 0x30) return;
    r.cx = static_cast<uint16_t>(state.char_height);
    r.dl = bda_read8(BDA_ROWS_MINUS_ONE);
    uint16_t font = video_rom_font(r.bh);
    r.es = font ? kVideoRomSegment : 0;
    r.bp = font;
}

// Handles one call with the state locked; true when what the display shows changed.
bool video_service(Registers& r) {
    switch (r.ah) {
        case 0x00: {
            uint8_t mode = r.al & 0x7F;
            if (!mode_info(mode) || !mode_supported(mode)) return false;
            // AL bit 7 keeps video memory only on an EGA or VGA. Other adapters mask it off and
            // always clear.
            set_mode(mode, !(ega_class(state.adapter) && (r.al & 0x80)));
            return true;
        }
        case 0x01:
            set_cursor_shape(r.ch, r.cl);
            return true;
        case 0x02:
            if (r.bh >= 8) return false;
            set_cursor_position(r.bh, r.dl, r.dh);
            return true;
        case 0x03: {
            int page = r.bh & 7, col, row;
            cursor_of(page, &col, &row);
            r.dl = static_cast<uint8_t>(col);
            r.dh = static_cast<uint8_t>(row);
            r.ch = bda_read8(BDA_CURSOR_START);
            r.cl = bda_read8(BDA_CURSOR_END);
            return false;
        }
        case 0x05:
            set_active_page(r.al);
            return true;
        case 0x06:
        case 0x07:
            scroll(r.ah == 0x06, r.al, r.bh, r.ch, r.cl, r.dh, r.dl);
            return true;
        case 0x08:
            if (current_info().text && r.bh < page_count()) {
                int col, row;
                cursor_of(r.bh, &col, &row);
                // AL receives the character and AH the attribute at that page's cursor.
                r.ax = memory_read16(cell_address(r.bh, col, row));
            }
            return false;
        case 0x09:
        case 0x0A:
            write_cells(r.bh, r.al, r.ah == 0x09 ? r.bl : -1, r.cx);
            return true;
        case 0x0E:
            teletype(r.al);
            return true;
        case 0x0F:
            // AL=FFh tells the system that the current text geometry does not fit the display.
            r.al = mode_usable() ? current_mode() : 0xFF;
            r.ah = static_cast<uint8_t>(columns());
            r.bh = static_cast<uint8_t>(active_page());
            return false;
        case 0x10:
            return palette_services(r);
        case 0x11:
            font_information(r);
            return false;
        case 0x12:
            return alternate_select(r);
        case 0x1A:
            // AL=00h reports the display code in BL with BH=0. AL=01h only confirms support by
            // returning AL=1Ah.
            if (state.adapter == Adapter::VGA && r.al <= 1) {
                if (r.al == 0) {
                    r.bl = state.mono_display ? 7 : 8;
                    r.bh = 0;
                }
                r.al = 0x1A;
            }
            return false;
    }
    return false;
}

}  // namespace

VideoState& video_state() { return state; }

void video_reset(const MachineConfig& config) {
    {
        std::lock_guard lock(state.mutex);
        state.adapter = config.adapter;
        // An EGA or VGA counts as monochrome when it is configured for mode 7 or 0Fh. That choice
        // also selects the CRTC at 3B4h rather than 3D4h.
        state.mono_display = config.adapter == Adapter::MDA || config.adapter == Adapter::Hercules ||
                             (ega_class(config.adapter) && (config.mode == 7 || config.mode == 0x0F));
        state.crtc_port = state.mono_display ? 0x3B4 : 0x3D4;
        state.crtc_index = 0;
        std::fill(std::begin(state.crtc), std::end(state.crtc), 0);
        state.cursor_emulation = true;
        state.screen_off = false;

        uint8_t mode = config.mode;
        // An unsupported configured mode falls back to 7 on monochrome and to 3 on colour.
        if (!mode_info(mode) || !mode_supported(mode)) mode = state.mono_display ? 7 : 3;
        uint16_t equipment = bda_read16(BDA_EQUIPMENT) & ~0x30;
        // Bits 4-5 of the equipment word are 11 for monochrome, 01 for 40-column colour (modes
        // 0-1) and 10 otherwise.
        equipment |= state.mono_display ? 0x30 : (mode <= 1 ? 0x10 : 0x20);
        bda_write16(BDA_EQUIPMENT, equipment);
        if (ega_class(state.adapter)) {
            video_rom_install();
            // Bit 0 of the EGA info byte is clear here, so an EGA starts with cursor emulation on
            // (see emulation_on).
            bda_write8(BDA_EGA_INFO, state.mono_display ? 0x62 : 0x60);
            bda_write8(BDA_EGA_SWITCHES, state.mono_display ? 0xFB : 0xF9);
        } else {
            bda_write8(BDA_EGA_INFO, 0x08);
        }
        // Alternate geometry is accepted only on an EGA or VGA and within 1-132 columns and 1-50
        // rows. Otherwise 0 is passed and the mode's own geometry is used.
        bool geometry = ega_class(state.adapter) && config.columns >= 1 && config.columns <= 132 &&
                        config.rows >= 1 && config.rows <= 50;
        set_mode(mode, true, geometry ? config.columns : 0, geometry ? config.rows : 0);
    }
    // Notification happens after the lock is released, as in the entry points below.
    notify_video_changed();
}

void video_interrupt(Registers& registers) {
    bool changed;
    {
        std::lock_guard lock(state.mutex);
        changed = video_service(registers);
    }
    // Only calls that changed the display notify the backend.
    if (changed) notify_video_changed();
}

void video_teletype(uint8_t character) {
    {
        std::lock_guard lock(state.mutex);
        teletype(character);
    }
    notify_video_changed();
}

void video_set_display_size(int columns, int rows) {
    {
        std::lock_guard lock(state.mutex);
        // The display size is stored as given; mode_usable treats values of 0 or below as fitting
        // everything.
        state.display_columns = columns;
        state.display_rows = rows;
    }
    notify_video_changed();
}

void video_view(VideoView* view) {
    std::lock_guard lock(state.mutex);
    const ModeInfo& info = current_info();
    bool mda_family = !ega_class(state.adapter);
    view->mode = current_mode();
    view->columns = info.text ? columns() : 0;
    view->rows = info.text ? state.rows : 0;
    view->colour = !state.mono_display;
    view->char_height = state.char_height;
    // MDA, Hercules and CGA take blink and enable from the mode-control byte, which both a mode
    // set and writes to port 3B8h/3D8h change. An EGA or VGA uses the palette blink and screen-off
    // flags instead.
    if (mda_family) {
        view->blink = (state.mode_control & 0x20) != 0;
        view->enabled = (state.mode_control & 0x08) != 0;
        for (int i = 0; i < 16; ++i) view->palette[i] = static_cast<uint8_t>(i);
    } else {
        view->blink = state.attribute_blink;
        view->enabled = !state.screen_off;
        for (int i = 0; i < 16; ++i) {
            uint8_t reg = state.palette[i];
            // On a monochrome EGA or VGA, a register only shows or hides its colour number.
            view->palette[i] = state.mono_display ? (reg == 0 ? 0 : static_cast<uint8_t>(i)) : shown_colour(reg);
        }
    }

    // Start and cursor come from the CRTC, so a program that programs those registers directly
    // moves the displayed page and cursor.
    uint16_t start = static_cast<uint16_t>(state.crtc[12] << 8 | state.crtc[13]);
    uint16_t cursor = static_cast<uint16_t>(state.crtc[14] << 8 | state.crtc[15]);
    int cells = view->columns * view->rows;
    // The 16-bit difference wraps a cursor placed before the start to a large offset, which hides
    // it. A start of 800h with a cursor at 8A5h gives 165: column 5, row 2 at 80 columns.
    int offset = static_cast<uint16_t>(cursor - start);
    view->cursor_col = view->columns ? offset % view->columns : 0;
    view->cursor_row = view->columns ? offset / view->columns : 0;
    view->cursor_start = state.crtc[10] & 0x1F;
    view->cursor_end = state.crtc[11] & 0x1F;
    // On MDA, Hercules and CGA, bits 5-6 of register 10 equal to 01 hide the cursor. On an EGA or
    // VGA, bit 5 alone hides it.
    bool cursor_on = mda_family ? (state.crtc[10] & 0x60) != 0x20 : (state.crtc[10] & 0x20) == 0;
    view->cursor_visible = cursor_on && info.text && offset < cells;

    view->cells.resize(static_cast<size_t>(cells));
    // Graphics modes have no rows or columns, so cells is empty and nothing is copied.
    uint32_t base = info.window + 2u * start;
    for (int i = 0; i < cells; ++i) view->cells[static_cast<size_t>(i)] = memory_read16(base + 2u * static_cast<uint32_t>(i));
}
