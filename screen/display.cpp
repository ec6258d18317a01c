/*
 * Finds the PC video adapters through INT 10h calls and port probes, then tracks the current text
 * mode, geometry and video segment in the global `video`. Cells reach the screen in one of three
 * ways: stored straight into video memory, stored after waiting for the CGA retrace, or written
 * through BIOS calls, chosen by use_bios_output and use_retrace_output. display_init runs
 * display_detect, reads the mode, captures start-up state from the BIOS data area, copies the EGA
 * palettes and sets the colour scheme. display_restore later uses that captured mode and cursor
 * shape. Blink, blanking and cursor shape each choose their mechanism from the adapter flags
 * display_detect sets.
 */
#include "screen/display.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

VideoState video;
int16_t use_bios_output = 0;
int16_t use_retrace_output = 0;

uint8_t clr_black, clr_blue, clr_green, clr_cyan, clr_red, clr_magenta, clr_brown, clr_light_grey,
    clr_dark_grey, clr_light_blue, clr_light_green, clr_light_cyan, clr_light_red, clr_light_magenta,
    clr_yellow, clr_white, clr_blink, clr_bright;

namespace {

// Each CRTC index port sits 6 below its status port: 3BAh minus 6 is 3B4h, and 3DAh minus 6 is
// 3D4h.
constexpr uint16_t MDA_CRTC_INDEX = 0x3B4, MDA_CRTC_DATA = 0x3B5, MDA_MODE_CONTROL = 0x3B8,
                   MDA_STATUS = 0x3BA;
constexpr uint16_t CGA_CRTC_INDEX = 0x3D4, CGA_CRTC_DATA = 0x3D5, CGA_MODE_CONTROL = 0x3D8,
                   CGA_STATUS = 0x3DA;

// Where the 17-byte palette block handed to INT 10h AX=1002h is built: a
// corner of conventional memory that nothing else uses.
constexpr uint16_t PALETTE_BLOCK_SEGMENT = 0x9F00;

// A hardware loop that would spin for ever on a port that never changes stops
// after this many reads.
constexpr int PORT_WAIT_LIMIT = 65536;

// The CGA mode-control value for modes 0-3: [mode][no blink x 2 + video off].
constexpr uint8_t cga_mode_control[4][4] = {
    {0x2C, 0x24, 0x0C, 0x04},
    {0x28, 0x20, 0x08, 0x00},
    {0x2D, 0x25, 0x0D, 0x05},
    {0x29, 0x21, 0x09, 0x01},
};

void video_interrupt(Registers& r) {
    pc_interrupt(0x10, r);
}

// Example: white (15) on blue (1) gives 15 + 16 = 0x1F. An fg above 15 spills into the background
// bits.
uint8_t attribute(int fg, int bg) {
    return static_cast<uint8_t>(fg + 16 * bg);
}

// Two bytes per cell from the drawing base. Example: column 10, row 2 on 80 columns gives base +
// 2*80*2 + 20 = base + 340.
uint16_t cell_offset(int col, int row) {
    return static_cast<uint16_t>(video.drawing_base.offset + row * video.columns * 2 + col * 2);
}

// Writes the mode-control register of a CGA (modes 0-3 only) or of an MDA or
// Hercules card for the given blink and video-enabled states.
void write_mode_control(int blink, int enabled) {
    // The CGA table covers only modes 0-3, so for other CGA modes nothing is written.
    if (video.cga_active) {
        if (video.mode < 0 || video.mode > 3) return;
        // Column index example: blink off and enabled gives 2, blink on and disabled gives 1.
        port_out(CGA_MODE_CONTROL, cga_mode_control[video.mode][(blink ? 0 : 2) + (enabled ? 0 : 1)]);
        return;
    }
    // The four values differ by 0x20 for blink and 0x08 for video enabled, for example 0x29
    // against 0x21.
    uint8_t value = blink ? (enabled ? 0x29 : 0x21) : (enabled ? 0x09 : 0x01);
    port_out(MDA_MODE_CONTROL, value);
}

// The EGA palette entry of the current mode.
int ega_palette_index() {
    // Modes 0-3 on an enhanced 350-line display use entries 19-22, so mode 3 maps to 22. Every
    // other mode uses its own number.
    int index = video.mode;
    if (video.mode < 4 && video.ega_enhanced_350) index += 19;
    return index;
}

void load_ega_palette(const uint8_t palette[16]) {
    // Sixteen palette registers followed by one border byte.
    uint8_t block[17];
    std::memcpy(block, palette, 16);
    block[16] = 0;  // border colour
    // INT 10h AX=1002h reads the block from ES:DX, so it has to sit in conventional memory at
    // PALETTE_BLOCK_SEGMENT:0.
    copy_to_memory(linear_address({PALETTE_BLOCK_SEGMENT, 0}), block, sizeof block);
    Registers r{};
    r.ax = 0x1002;
    r.es = PALETTE_BLOCK_SEGMENT;
    r.dx = 0;
    video_interrupt(r);
}

// The write-read-restore test of a CRTC: the cursor-location-low register
// keeps what is written to it only when the CRTC exists.
bool crtc_answers(uint16_t index_port, uint16_t data_port) {
    // Selects CRTC register 0Fh before the read, test write and read-back.
    port_out(index_port, 0x0F);
    uint8_t old = port_in(data_port);
    port_out(data_port, 0x64);
    bool present = port_in(data_port) == 0x64;
    // The old value is written back only when a CRTC answered. An absent one has nothing to
    // restore.
    if (present) port_out(data_port, old);
    return present;
}

void wait_for_retrace() {
    // The first loop waits out any interval already under way, so each store starts at the
    // beginning of a fresh one. Both loops give up after PORT_WAIT_LIMIT reads.
    for (int i = 0; i < PORT_WAIT_LIMIT && (port_in(CGA_STATUS) & 0x01); ++i) {
    }
    for (int i = 0; i < PORT_WAIT_LIMIT && !(port_in(CGA_STATUS) & 0x09); ++i) {
    }
}

}  // namespace

// A function-local static, so the mutex is built on first use whatever the order of static
// initialisation.
std::recursive_mutex& kit_mutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void display_detect() {
    VideoState& v = video;
    // Every adapter flag is cleared so a repeated call starts fresh. `mono` is not cleared here.
    v.vga_bios = v.vga_active = v.vga_present = v.mcga_present = 0;
    v.ega_present = v.ega_active = v.ega_colour = v.ega_enhanced_350 = v.ega_memory_kb = 0;
    v.cga_present = v.cga_active = v.mda_present = v.mda_active = 0;
    v.herc_present = v.herc_active = v.herc_plus = v.pga_present = v.pga_active = 0;
    v.display_present = v.ega_or_vga_active = 0;

    Registers r{};
    // AX=1A00h reads the display combination. AL returning 1Ah marks a VGA-class BIOS.
    r.ax = 0x1A00;
    video_interrupt(r);
    if (r.al == 0x1A) {
        v.vga_bios = 1;
        v.display_present = 1;
        // BL is the active display code and BH the alternate one. Codes not listed leave the flags
        // as cleared.
        switch (r.bl) {
            case 0:
                v.display_present = 0;
                break;
            case 1:
                v.mda_present = v.mda_active = 1, v.mono = 1;
                break;
            case 2:
                v.cga_present = v.cga_active = 1, v.mono = 0;
                break;
            case 4:
                v.ega_present = v.ega_active = 1, v.mono = 0;
                break;
            case 5:
                v.ega_present = v.ega_active = 1, v.mono = 1;
                break;
            case 6:
                v.pga_present = v.pga_active = 1, v.mono = 0;
                break;
            case 7:
                v.vga_present = v.vga_active = 1, v.mono = 1;
                break;
            case 8:
                v.vga_present = v.vga_active = 1, v.mono = 0;
                break;
            case 11:
                v.mcga_present = v.vga_active = 1, v.mono = 1;
                break;
            case 12:
                v.mcga_present = v.vga_active = 1, v.mono = 0;
                break;
            default:
                break;
        }
        switch (r.bh) {
            case 1:
                v.mda_present = 1;
                break;
            case 2:
                v.cga_present = 1;
                break;
            case 4:
            case 5:
                v.ega_present = 1;
                break;
            case 6:
                v.pga_present = 1;
                break;
            case 7:
            case 8:
                v.vga_present = 1, v.vga_active = 0;
                break;
            case 11:
            case 12:
                v.mcga_present = 1, v.vga_active = 0;
                break;
            default:
                break;
        }
    }

    Registers e{};
    // AH=12h with BL=10h asks for EGA information. BL coming back unchanged means no EGA BIOS
    // answered.
    e.ah = 0x12;
    e.bl = 0x10;
    video_interrupt(e);
    if (e.bl == 0x10)
        v.ega_present = 0;
    else if (!v.vga_bios)
        v.ega_present = 1;

    if (v.ega_present || v.vga_bios) {
        // BL 0-3 maps to 64-256 KB. For example, BL=2 gives 2*64 + 64 = 192.
        v.ega_memory_kb = static_cast<int16_t>(e.bl * 64 + 64);
        v.ega_colour = e.bh == 0;
        // The enhanced-display flag is set only for a colour EGA whose switch setting in CL is 3
        // or 9.
        if (v.ega_colour) v.ega_enhanced_350 = e.cl == 3 || e.cl == 9;
        // Bit 3 of the BDA EGA info byte set means the EGA is not the active adapter.
        if (peek8(0x40, BDA_EGA_INFO) & 0x08)
            v.ega_active = 0;
        else if (!v.vga_active)
            v.ega_active = 1;
        if (v.vga_active || v.ega_active) v.ega_or_vga_active = 1;
    }

    // The MDA ports are probed only without a VGA BIOS and when a monochrome EGA is not using
    // them.
    if (!v.vga_bios && (v.ega_colour || !v.ega_present))
        v.mda_present = crtc_answers(MDA_CRTC_INDEX, MDA_CRTC_DATA);
    if (v.mda_present) {
        if ((port_in(MDA_STATUS) & 0x30) == 0x10) v.herc_plus = 1;
        uint8_t first = port_in(MDA_STATUS) & 0x80;
        // The status bit 7 read above is watched for up to 32768 reads. A change marks a Hercules
        // card and clears both MDA flags.
        for (int i = 0; i < 32768; ++i) {
            if ((port_in(MDA_STATUS) & 0x80) != first) {
                v.herc_present = 1;
                v.mda_present = v.mda_active = 0;
                break;
            }
        }
    }
    // The CGA ports are probed only without a VGA BIOS and when a colour EGA is not using them.
    if (!v.vga_bios && (!v.ega_colour || !v.ega_present))
        v.cga_present = crtc_answers(CGA_CRTC_INDEX, CGA_CRTC_DATA);

    // An active EGA or VGA is already recorded. Otherwise the current mode decides, with mode 7
    // counted as MDA or Hercules and anything else as CGA.
    if (v.ega_active || v.vga_active) return;
    Registers m{};
    m.ah = 0x0F;
    video_interrupt(m);
    if (m.al == 7) {
        if (v.herc_present)
            v.herc_active = 1;
        else
            v.mda_active = 1;
    } else {
        v.cga_active = 1;
    }
}

int display_set_mode(int mode) {
    KitLock lock(kit_mutex());
    // -1 skips the mode set and only reads back the current mode.
    if (mode != -1) {
        Registers s{};
        s.ah = 0x00;
        s.al = static_cast<uint8_t>(mode);
        video_interrupt(s);
    }
    Registers r{};
    r.ah = 0x0F;
    video_interrupt(r);
    int current = r.al;
    Registers f{};
    f.ax = 0x1130;
    f.bh = 0;
    // DL is preset to 24 so that a BIOS not answering AX=1130h still yields 25 rows.
    f.dl = 24;
    video_interrupt(f);
    video.mode = static_cast<int16_t>(current);
    video.columns = r.ah;
    video.rows = static_cast<int16_t>(f.dl + 1);
    video.char_height = video.ega_or_vga_active ? f.cl : video.mono ? 14 : 8;

    // Mode, columns, rows and char height are already stored by now. Only the segment, mono, page
    // and ports stay unchanged.
    if (current > 19) return -1;
    if (current <= 6) {
        video.segment = 0xB800, video.mono = 0;
    } else if (current <= 10) {
        video.segment = 0xB000, video.mono = 1;
    } else {
        video.segment = 0xA000, video.mono = 0;
    }
    // Recomputes page_start from the segment just chosen.
    display_set_page(video.display_page);
    // When only reading the mode, the status and CRTC ports are left as they were.
    if (mode == -1) return current;
    video.status_port = video.mono ? MDA_STATUS : CGA_STATUS;
    video.crtc_port = static_cast<uint16_t>(video.status_port - 6);
    return mode;
}

void display_set_page(int page) {
    KitLock lock(kit_mutex());
    Registers r{};
    r.ah = 0x05;
    r.al = static_cast<uint8_t>(page);
    video_interrupt(r);
    video.display_page = static_cast<int16_t>(page);
    // Example: page 1 with a 4096-byte page starts at offset 4096.
    video.page_start = {video.segment, static_cast<uint16_t>(page * video.page_size)};
}

int32_t display_init() {
    KitLock lock(kit_mutex());
    display_detect();
    int mode = display_get_mode();
    // A mode outside 0-19 returns before any start-up state is captured.
    if (mode == -1) return -1;

    VideoState& v = video;
    v.startup_equipment = peek16(0x40, BDA_EQUIPMENT);
    v.startup_mode = peek8(0x40, BDA_VIDEO_MODE);
    v.startup_page_size = peek16(0x40, BDA_PAGE_SIZE);
    v.startup_columns = static_cast<int16_t>(peek16(0x40, BDA_COLUMNS));
    // Example: 4000 bytes / (2 * 80 columns) = 25 rows. Zero columns gives 0 rows instead of
    // dividing by zero.
    v.startup_rows =
        v.startup_columns ? static_cast<int16_t>(v.startup_page_size / (2 * v.startup_columns)) : 0;
    v.startup_cursor_col = peek8(0x40, BDA_CURSOR_POSITIONS);
    v.startup_cursor_row = peek8(0x40, BDA_CURSOR_POSITIONS + 1);
    v.startup_cursor_start = peek8(0x40, BDA_CURSOR_START);
    v.startup_cursor_end = peek8(0x40, BDA_CURSOR_END);

    // MDA, Hercules and CGA use a fixed 4096-byte page. Other adapters use the BDA value.
    v.page_size = (v.mda_active || v.herc_active || v.cga_active) ? 4096 : peek16(0x40, BDA_PAGE_SIZE);
    v.columns = static_cast<int16_t>(peek16(0x40, BDA_COLUMNS));
    v.rows = v.columns ? static_cast<int16_t>(v.page_size / (2 * v.columns)) : 0;

    v.drawing_base = {v.segment, 0};
    v.page_start = {v.segment, peek16(0x40, BDA_PAGE_START)};

    v.video_enabled = 1;
    v.blink = 1;
    Registers c{};
    c.ah = 0x03;
    c.bh = 0;
    video_interrupt(c);
    v.cursor_shape = c.cx;

    // `mono` is recomputed here from the mode alone: 7 or 15.
    v.mono = mode == 7 || mode == 15;
    v.status_port = v.mono ? MDA_STATUS : CGA_STATUS;
    v.crtc_port = static_cast<uint16_t>(v.status_port - 6);
    v.char_height = v.ega_or_vga_active ? static_cast<int16_t>(peek16(0x40, BDA_CHAR_HEIGHT))
                    : v.mono            ? 14
                                        : 8;

    if (v.ega_present || v.vga_bios) {
        // The BDA save pointer is a far pointer to a table whose first far pointer leads to the
        // video parameter table.
        uint16_t save_offset = peek16(0x40, BDA_SAVE_POINTER);
        uint16_t save_segment = peek16(0x40, BDA_SAVE_POINTER + 2);
        FarPointer table;
        table.offset = peek16(save_segment, save_offset);
        table.segment = peek16(save_segment, static_cast<uint16_t>(save_offset + 2));
        // 23 entries of 64 bytes, each with palette registers starting at byte 35. Entry 3, for
        // example, is read from byte 3*64 + 35 = 227.
        for (int entry = 0; entry < 23; ++entry)
            copy_from_memory(linear_address(table) + entry * 64 + 35, v.ega_palettes[entry], 16);
    }

    colour_scheme_init();
    return mode;
}

void display_restore() {
    display_set_page(0);
    Registers r{};
    r.ah = 0x00;
    r.al = static_cast<uint8_t>(video.startup_mode);
    video_interrupt(r);
    // The cursor shape is set after the mode set, which resets it.
    cursor_set_shape(video.startup_cursor_start, video.startup_cursor_end, 0);
}

void colour_scheme_init() {
    // On mono, the dark colours fold to 0 and the light ones to 7, while light grey stays 7 and
    // white stays 15.
    bool m = video.mono;
    clr_black = 0;
    clr_blue = m ? 0 : 1;
    clr_green = m ? 0 : 2;
    clr_cyan = m ? 0 : 3;
    clr_red = m ? 0 : 4;
    clr_magenta = m ? 0 : 5;
    clr_brown = m ? 0 : 6;
    clr_light_grey = 7;
    clr_dark_grey = m ? 7 : 8;
    clr_light_blue = m ? 7 : 9;
    clr_light_green = m ? 7 : 10;
    clr_light_cyan = m ? 7 : 11;
    clr_light_red = m ? 7 : 12;
    clr_light_magenta = m ? 7 : 13;
    clr_yellow = m ? 7 : 14;
    clr_white = 15;
    clr_blink = 128;
    clr_bright = 8;
}

void screen_clear(int fg, int bg) {
    uint8_t attr = attribute(fg, bg);
    // Both switched paths clear through BIOS scroll-up (AH=06h, AL=0 blanks the window). Only the
    // plain path stores into memory.
    if (use_bios_output || use_retrace_output) {
        Registers r{};
        r.ah = 0x06;
        r.al = 0;
        r.bh = attr;
        r.cx = 0;
        r.dh = static_cast<uint8_t>(video.rows);
        r.dl = static_cast<uint8_t>(video.columns);
        video_interrupt(r);
        return;
    }
    // A space in the low byte with the attribute in the high byte.
    uint16_t blank = static_cast<uint16_t>(0x20 | attr << 8);
    // Clears page_size/2 cells from the display page start, not from the drawing base.
    for (unsigned i = 0; i < video.page_size / 2u; ++i)
        poke16(video.page_start.segment, static_cast<uint16_t>(video.page_start.offset + 2 * i), blank);
}

void screen_put_text(int col, int row, int fg, int bg, const char* text) {
    size_t length = std::strlen(text);
    // Centring example: 10 characters on 80 columns start at (80-10)/2 = 35.
    if (col == -1) col = static_cast<uint16_t>(video.columns - length) >> 1;
    uint16_t attr = static_cast<uint16_t>(attribute(fg, bg) << 8);
    if (use_retrace_output) {
        // The retrace path builds its cells in a buffer of 132: a longer text is cut there.
        uint16_t cells[132];
        int count = static_cast<int>(length < 132 ? length : 132);
        // The uint8_t cast keeps characters above 127 from sign-extending into the attribute byte.
        for (int i = 0; i < count; ++i) cells[i] = static_cast<uint8_t>(text[i]) | attr;
        cells_put_retrace(col, row, cells, count);
        return;
    }
    if (use_bios_output) {
        for (size_t i = 0; i < length; ++i) {
            cell_put_bios(col, row, static_cast<uint8_t>(text[i]) | attr);
            // The BIOS path wraps to the next row itself. The memory paths simply run on into the
            // next row's cells.
            if (++col >= video.columns) col = 0, ++row;
        }
        return;
    }
    uint16_t offset = cell_offset(col, row);
    for (size_t i = 0; i < length; ++i)
        poke16(video.drawing_base.segment, static_cast<uint16_t>(offset + 2 * i),
               static_cast<uint8_t>(text[i]) | attr);
}

void screen_printf(int col, int row, int fg, int bg, const char* format, ...) {
    char buffer[266];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts an overlong result at 265 characters and always ends it with a NUL.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    screen_put_text(col, row, fg, bg, buffer);
}

void cursor_goto(int col, int row) {
    Registers r{};
    r.ah = 0x02;
    // With BIOS output the cursor moves on the display page, otherwise on work_page.
    r.bh = static_cast<uint8_t>(use_bios_output ? video.display_page : video.work_page);
    r.dh = static_cast<uint8_t>(row);
    r.dl = static_cast<uint8_t>(col);
    video_interrupt(r);
}

int cursor_show(int on) {
    if (!on) {
        // Already hidden: returns -1 and keeps the earlier saved shape, which a second read would
        // otherwise overwrite with the hidden one.
        if (video.cursor_shape == 0) return -1;
        Registers r{};
        r.ah = 0x03;
        r.bh = static_cast<uint8_t>(video.work_page);
        video_interrupt(r);
        video.saved_cursor_shape = r.cx;
        Registers h{};
        h.ah = 0x01;
        // CX=2000h sets bit 5 of the start line, which hides the cursor.
        h.cx = 0x2000;
        video_interrupt(h);
        video.cursor_shape = 0;
        return 0;
    }
    // The saved word holds the start line in its high byte and the end line in its low byte.
    if (video.saved_cursor_shape)
        cursor_set_shape(video.saved_cursor_shape >> 8, video.saved_cursor_shape & 0xFF, 0);
    else
        cursor_set_shape(video.startup_cursor_start, video.startup_cursor_end, 0);
    return 0;
}

void cursor_set_shape(int start, int end, int emulation_off) {
    // AH=12h BL=34h with AL=1 turns VGA cursor emulation off around the call. AL=0 afterwards
    // turns it back on.
    bool vga_emulation = video.vga_active && emulation_off;
    if (vga_emulation) {
        Registers r{};
        r.ah = 0x12;
        r.bl = 0x34;
        r.al = 0x01;
        video_interrupt(r);
    }
    // On an EGA, bit 0 of the BDA info byte is set only for the call and then put back.
    bool ega_info = video.ega_active && (emulation_off || video.rows != 25);
    uint8_t old_info = peek8(0x40, BDA_EGA_INFO);
    if (ega_info) poke8(0x40, BDA_EGA_INFO, old_info | 0x01);

    Registers r{};
    r.ah = 0x01;
    r.ch = static_cast<uint8_t>(start);
    r.cl = static_cast<uint8_t>(end);
    // A 0,0 shape is sent as hidden (2000h), while cursor_shape still records 0.
    if (start == 0 && end == 0) r.cx = 0x2000;
    video_interrupt(r);
    video.cursor_shape = static_cast<uint16_t>((start & 0xFF) << 8 | (end & 0xFF));

    if (ega_info) poke8(0x40, BDA_EGA_INFO, old_info);
    if (vga_emulation) {
        Registers back{};
        back.ah = 0x12;
        back.bl = 0x34;
        back.al = 0x00;
        video_interrupt(back);
    }
}

void display_set_blink(int on) {
    // EGA and VGA switch blink through AX=1003h. Other adapters rewrite the mode-control register,
    // keeping the enabled state.
    if (video.ega_or_vga_active) {
        Registers r{};
        r.ax = 0x1003;
        r.bl = on ? 1 : 0;
        video_interrupt(r);
    } else {
        write_mode_control(on, video.video_enabled);
    }
    video.blink = static_cast<int16_t>(on);
}

int screen_off() {
    if (!video.video_enabled) return -1;
    // VGA blanks with AH=12h BL=36h AL=1. An EGA instead loads an all-zero palette, keeping the
    // real one in palette_save.
    if (video.vga_active) {
        Registers r{};
        r.ah = 0x12;
        r.bl = 0x36;
        r.al = 0x01;
        video_interrupt(r);
    } else if (video.ega_active) {
        int index = ega_palette_index();
        // Bounds the index to the 23 copied palette entries. Outside them an EGA is not blanked,
        // but video_enabled still becomes 0.
        if (index >= 0 && index < 23) {
            std::memcpy(video.palette_save, video.ega_palettes[index], 16);
            std::memcpy(video.ega_palettes[index], video.zero_palette, 16);
            load_ega_palette(video.ega_palettes[index]);
        }
    } else {
        // CGA and MDA clear the enable bit and keep the current blink setting.
        write_mode_control(video.blink, 0);
    }
    video.video_enabled = 0;
    return 0;
}

int screen_on() {
    if (video.video_enabled) return -1;
    if (video.vga_active) {
        Registers r{};
        r.ah = 0x12;
        r.bl = 0x36;
        r.al = 0x00;
        video_interrupt(r);
    } else if (video.ega_active) {
        int index = ega_palette_index();
        if (index >= 0 && index < 23) {
            // The saved palette goes back into the table and to the hardware.
            std::memcpy(video.ega_palettes[index], video.palette_save, 16);
            load_ega_palette(video.ega_palettes[index]);
        }
    } else {
        write_mode_control(video.blink, 1);
    }
    video.video_enabled = 1;
    return 0;
}

void cell_put_direct(int col, int row, uint16_t cell) {
    poke16(video.drawing_base.segment, cell_offset(col, row), cell);
}

void cell_put_retrace(int col, int row, uint16_t cell) {
    // Waits once before the single store.
    wait_for_retrace();
    poke16(video.drawing_base.segment, cell_offset(col, row), cell);
}

void cell_put_bios(int col, int row, uint16_t cell) {
    Registers r{};
    r.ah = 0x02;
    // AH=02h places the cursor, then AH=09h writes the character and attribute once (CX=1) at that
    // place.
    r.bh = static_cast<uint8_t>(video.work_page);
    r.dh = static_cast<uint8_t>(row);
    r.dl = static_cast<uint8_t>(col);
    video_interrupt(r);
    Registers w{};
    w.ah = 0x09;
    w.al = static_cast<uint8_t>(cell & 0xFF);
    w.bl = static_cast<uint8_t>(cell >> 8);
    w.bh = static_cast<uint8_t>(video.work_page);
    w.cx = 1;
    video_interrupt(w);
}

void cells_put_direct(int col, int row, const uint16_t* cells, int count) {
    uint16_t offset = cell_offset(col, row);
    for (int i = 0; i < count; ++i)
        poke16(video.drawing_base.segment, static_cast<uint16_t>(offset + 2 * i), cells[i]);
}

int cells_put_retrace(int col, int row, const uint16_t* cells, int count) {
    // A negative count returns -1. The direct path with a negative count just writes nothing.
    if (count < 0) return -1;
    uint16_t offset = cell_offset(col, row);
    for (int i = 0; i < count; ++i) {
        wait_for_retrace();
        poke16(video.drawing_base.segment, static_cast<uint16_t>(offset + 2 * i), cells[i]);
    }
    return 0;
}

void cells_put_bios(int col, int row, const uint16_t* cells, int count) {
    for (int i = 0; i < count; ++i) {
        cell_put_bios(col, row, cells[i]);
        // Wraps from the last column to column 0 of the next row.
        if (col >= video.columns - 1)
            col = 0, ++row;
        else
            ++col;
    }
}

void screen_put_cell(int col, int row, uint16_t cell) {
    // When both switches are set, BIOS output wins over retrace output.
    if (use_bios_output)
        cell_put_bios(col, row, cell);
    else if (use_retrace_output)
        cell_put_retrace(col, row, cell);
    else
        cell_put_direct(col, row, cell);
}

void screen_put_cells(int col, int row, const uint16_t* cells, int count) {
    if (use_bios_output)
        cells_put_bios(col, row, cells, count);
    else if (use_retrace_output)
        cells_put_retrace(col, row, cells, count);
    else
        cells_put_direct(col, row, cells, count);
}
