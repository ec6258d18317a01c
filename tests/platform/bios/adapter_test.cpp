// What each adapter answers to the questions a program asks to find out
// which display it runs on, and the BIOS data area it powers on with.
#include <gtest/gtest.h>

#include "tests/platform/bios/bios_test_support.h"

namespace {

// The CRTC probe: index 0Fh (cursor low), remember, write 64h, read back, restore.
bool crtc_answers(uint16_t index_port) {
    // The data port is the index port plus one: 3B4h pairs with 3B5h, 3D4h with 3D5h. Restoring
    // the old value leaves the cursor register as it was.
    port_out(index_port, 0x0F);
    uint8_t old = port_in(index_port + 1);
    port_out(index_port + 1, 0x64);
    bool present = port_in(index_port + 1) == 0x64;
    port_out(index_port + 1, old);
    return present;
}

// Reads status port 3BAh up to 32768 times for a change in bit 7. Of the monochrome rows, only the
// Hercules row expects one.
bool status_bit7_changes() {
    uint8_t first = port_in(0x3BA) & 0x80;
    for (int i = 0; i < 32768; ++i) {
        if ((port_in(0x3BA) & 0x80) != first) return true;
    }
    return false;
}

struct AdapterCase {
    Adapter adapter;
    uint8_t mode;
    // AX=1A00h: AL back, BL back (BL preset to 55h)
    uint8_t combination_al, combination_bl;
    // AH=12h BL=10h: BL, BH, CL back (CL preset to 77h)
    uint8_t ega_bl, ega_bh, ega_cl;
    // AX=1130h BH=0: CX, DL back (CX preset to 1234h, DL to 24)
    uint16_t font_cx;
    uint8_t font_dl;
    bool mono_crtc, colour_crtc, hercules_sync;
    uint8_t ega_info, equipment_video;
    uint16_t crtc_port;
};

// EGA and VGA each have two rows: a colour card in mode 3 and a monochrome one in mode 7.
const AdapterCase kAdapters[] = {
    {Adapter::MDA, 7, 0x00, 0x55, 0x10, 0x00, 0x77, 0x1234, 24, true, false, false, 0x08, 3, 0x3B4},
    {Adapter::Hercules, 7, 0x00, 0x55, 0x10, 0x00, 0x77, 0x1234, 24, true, false, true, 0x08, 3, 0x3B4},
    {Adapter::CGA, 3, 0x00, 0x55, 0x10, 0x00, 0x77, 0x1234, 24, false, true, false, 0x08, 2, 0x3D4},
    {Adapter::EGA, 3, 0x00, 0x55, 0x03, 0x00, 0x09, 14, 24, false, true, false, 0x60, 2, 0x3D4},
    {Adapter::EGA, 7, 0x00, 0x55, 0x03, 0x01, 0x0B, 14, 24, true, false, false, 0x62, 3, 0x3B4},
    {Adapter::VGA, 3, 0x1A, 0x08, 0x03, 0x00, 0x09, 16, 24, false, true, false, 0x60, 2, 0x3D4},
    {Adapter::VGA, 7, 0x1A, 0x07, 0x03, 0x01, 0x0B, 16, 24, true, false, false, 0x62, 3, 0x3B4},
};

TEST(Adapter, AnswersTheDetectionQuestionsAsItsBiosWould) {
    for (const AdapterCase& c : kAdapters) {
        SCOPED_TRACE(std::string(adapter_name(c.adapter)) + " mode " + std::to_string(c.mode));
        reset_machine(c.adapter, c.mode);

        // bios_call takes the interrupt, then AX, BX, CX and DX. Only the VGA rows answer 1Ah in
        // AL and change BL.
        Registers combination = bios_call(0x10, 0x1A00, 0x0055);
        EXPECT_EQ(combination.al, c.combination_al);
        EXPECT_EQ(combination.bl, c.combination_bl);

        Registers ega = bios_call(0x10, 0x1200, 0xFF10, 0x0077);
        EXPECT_EQ(ega.bl, c.ega_bl);
        // Rows whose ega_bl stays 10h and whose ega_bh is 0 expect BH to keep the FFh it was
        // called with; the MDA, Hercules and CGA rows take this branch.
        EXPECT_EQ(ega.bh, c.ega_bh == 0 && c.ega_bl == 0x10 ? 0xFF : c.ega_bh);
        EXPECT_EQ(ega.cl, c.ega_cl);

        // Rows without EGA fonts leave CX at 1234h. EGA answers 14 and VGA 16, the same heights
        // the power-on test reads from BDA_CHAR_HEIGHT.
        Registers font = bios_call(0x10, 0x1130, 0x0000, 0x1234, 24);
        EXPECT_EQ(font.cx, c.font_cx);
        EXPECT_EQ(font.dl, c.font_dl);

        EXPECT_EQ(crtc_answers(0x3B4), c.mono_crtc);
        EXPECT_EQ(crtc_answers(0x3D4), c.colour_crtc);
        if (c.mono_crtc) {
            EXPECT_EQ(status_bit7_changes(), c.hercules_sync);
        }

        EXPECT_EQ(peek8(0x40, BDA_EGA_INFO), c.ega_info);
        // Bits 4 and 5 of the equipment word: 3 in the monochrome rows, 2 in the colour rows.
        EXPECT_EQ((peek16(0x40, BDA_EQUIPMENT) >> 4) & 3, c.equipment_video);
        EXPECT_EQ(peek16(0x40, BDA_CRTC_PORT), c.crtc_port);
        // INT 11h must return the same equipment word that the BIOS data area holds.
        EXPECT_EQ(bios_call(0x11, 0).ax, peek16(0x40, BDA_EQUIPMENT));
    }
}

TEST(Adapter, PowersOnWithTheBiosDataAreaOfItsMode) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        uint16_t columns, page_size;
        uint8_t cursor_start, cursor_end, mode_control;
        int char_height;  // 0: no EGA fields
    };
    const Case cases[] = {
        {Adapter::MDA, 7, 80, 4096, 0x0B, 0x0C, 0x29, 0},
        {Adapter::Hercules, 7, 80, 4096, 0x0B, 0x0C, 0x29, 0},
        {Adapter::CGA, 3, 80, 4096, 0x06, 0x07, 0x29, 0},
        {Adapter::CGA, 1, 40, 2048, 0x06, 0x07, 0x28, 0},
        {Adapter::EGA, 3, 80, 4096, 0x06, 0x07, 0x29, 14},
        {Adapter::VGA, 3, 80, 4096, 0x06, 0x07, 0x29, 16},
        {Adapter::VGA, 7, 80, 4096, 0x0B, 0x0C, 0x29, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(adapter_name(c.adapter)) + " mode " + std::to_string(c.mode));
        reset_machine(c.adapter, c.mode);
        EXPECT_EQ(peek8(0x40, BDA_VIDEO_MODE), c.mode);
        EXPECT_EQ(peek16(0x40, BDA_COLUMNS), c.columns);
        EXPECT_EQ(peek16(0x40, BDA_PAGE_SIZE), c.page_size);
        EXPECT_EQ(peek16(0x40, BDA_PAGE_START), 0);
        EXPECT_EQ(peek16(0x40, BDA_CURSOR_POSITIONS), 0);
        EXPECT_EQ(peek8(0x40, BDA_CURSOR_START), c.cursor_start);
        EXPECT_EQ(peek8(0x40, BDA_CURSOR_END), c.cursor_end);
        EXPECT_EQ(peek8(0x40, BDA_ACTIVE_PAGE), 0);
        EXPECT_EQ(peek8(0x40, BDA_MODE_CONTROL), c.mode_control);
        if (c.char_height) {
            EXPECT_EQ(peek8(0x40, BDA_ROWS_MINUS_ONE), 24);
            EXPECT_EQ(peek16(0x40, BDA_CHAR_HEIGHT), c.char_height);
            // Only rows with EGA fields (char_height set) have a save pointer; the others must
            // leave it zero.
            EXPECT_NE(peek32(0x40, BDA_SAVE_POINTER), 0u);
        } else {
            EXPECT_EQ(peek32(0x40, BDA_SAVE_POINTER), 0u);
        }
        // The screen is blank white on black.
        uint16_t segment = c.mode == 7 ? 0xB000 : 0xB800;
        EXPECT_EQ(peek16(segment, 0), 0x0720);
        EXPECT_EQ(peek16(segment, c.page_size - 2), 0x0720);
    }
}

TEST(Adapter, ParameterTableHoldsAPaletteForEachModeEntry) {
    reset_machine(Adapter::EGA, 3);
    uint32_t save = peek32(0x40, BDA_SAVE_POINTER);
    // The save pointer's high word is the segment and its low word the offset; the first dword it
    // points at gives the parameter table.
    uint32_t table = peek32(static_cast<uint16_t>(save >> 16), static_cast<uint16_t>(save));
    FarPointer base{static_cast<uint16_t>(table >> 16), static_cast<uint16_t>(table)};
    auto record = [&](int n, int offset) {
        // Each table entry is 64 bytes; the 16 palette registers start at offset 35 of each entry.
        return peek8(base.segment, static_cast<uint16_t>(base.offset + 64 * n + offset));
    };
    const uint8_t text350[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    for (int n = 19; n <= 22; ++n) {
        for (int i = 0; i < 16; ++i) EXPECT_EQ(record(n, 35 + i), text350[i]) << "entry " << n << " register " << i;
    }
    EXPECT_EQ(record(3, 0), 80);   // columns
    EXPECT_EQ(record(3, 1), 24);   // rows - 1
    EXPECT_EQ(record(22, 2), 14);  // character height of the 350-line form
    EXPECT_EQ(record(7, 35 + 1), 0x08);  // monochrome: video on
    EXPECT_EQ(record(7, 35 + 9), 0x18);  // intensified
    // Entry 10 serves no mode, so its palette is all zeros.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(record(10, 35 + i), 0) << "unused entry";
}

TEST(Adapter, ModeSetLoadsThePaletteThroughTheSavePointer) {
    reset_machine(Adapter::EGA, 3);
    // Copy the table and the save-pointer table into RAM, change register 1
    // of entry 22 (mode 3 in 350 lines) and point the BIOS at the copy.
    uint32_t save = peek32(0x40, BDA_SAVE_POINTER);
    uint32_t table = peek32(static_cast<uint16_t>(save >> 16), static_cast<uint16_t>(save));
    uint32_t table_linear = linear_address({static_cast<uint16_t>(table >> 16), static_cast<uint16_t>(table)});
    // Entries 0 to 22 are copied to linear 50000h, which is 5000:0000.
    std::vector<uint8_t> copy(23 * 64);
    copy_from_memory(table_linear, copy.data(), copy.size());
    copy[22 * 64 + 35 + 1] = 0x3C;  // bright red for colour 1
    copy_to_memory(0x50000, copy.data(), copy.size());
    // A new save-pointer table at 5100:0000 whose first dword points at the copy; then the BIOS
    // data area is pointed at this table.
    poke16(0x5100, 0, 0x0000);
    poke16(0x5100, 2, 0x5000);
    poke16(0x40, BDA_SAVE_POINTER, 0x0000);
    poke16(0x40, BDA_SAVE_POINTER + 2, 0x5100);

    // Setting mode 3 loads entry 22's palette from the copy, so colour 1 changes while colour 2
    // keeps its value from the unchanged entry.
    bios_call(0x10, 0x0003);
    VideoView view = view_now();
    EXPECT_EQ(view.palette[1], 12);
    EXPECT_EQ(view.palette[2], 2);
}

TEST(Adapter, IgnoresModesItCannotShow) {
    struct Case {
        Adapter adapter;
        uint8_t start, asked, result;
    };
    const Case cases[] = {
        {Adapter::MDA, 7, 3, 7},   {Adapter::Hercules, 7, 2, 7}, {Adapter::CGA, 3, 7, 3},
        {Adapter::CGA, 3, 0x0D, 3}, {Adapter::EGA, 3, 7, 3},     {Adapter::EGA, 3, 0x12, 3},
        {Adapter::EGA, 3, 0x10, 0x10}, {Adapter::VGA, 3, 0x13, 0x13}, {Adapter::VGA, 7, 3, 7},
        {Adapter::VGA, 3, 0x14, 3}, {Adapter::CGA, 3, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(adapter_name(c.adapter)) + " asked " + std::to_string(c.asked));
        reset_machine(c.adapter, c.start);
        // AH=0 asks for a mode; AH=0Fh then reports the mode in AL, which is the start mode when
        // the request is ignored.
        bios_call(0x10, c.asked);
        EXPECT_EQ(bios_call(0x10, 0x0F00).al, c.result);
    }
}

TEST(Adapter, PortsRecordEveryWriteInOrder) {
    reset_machine(Adapter::CGA, 3);
    port_out(0x3D8, 0x09);
    port_out(0x3D4, 0x0E);
    port_out(0x123, 0x45);
    std::vector<PortWrite> writes = port_writes();
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].port, 0x3D8);
    EXPECT_EQ(writes[0].value, 0x09);
    EXPECT_EQ(writes[2].port, 0x123);
    EXPECT_EQ(writes[2].value, 0x45);
    // A port with nothing behind it reads as FFh.
    EXPECT_EQ(port_in(0x123), 0xFF);  // nothing behind it
    clear_port_writes();
    EXPECT_TRUE(port_writes().empty());
    // The BIOS's own register writes are not program writes.
    bios_call(0x10, 0x0100, 0, 0x0607);
    EXPECT_TRUE(port_writes().empty());
}

TEST(Adapter, RetraceWaitLoopsEnd) {
    for (Adapter adapter : {Adapter::CGA, Adapter::EGA, Adapter::VGA}) {
        SCOPED_TRACE(adapter_name(adapter));
        reset_machine(adapter, 3);
        // Both wait loops share one read count capped at 1000. The first waits for bit 0 to clear,
        // the second for bit 0 or bit 3 to set.
        int reads = 0;
        while ((port_in(0x3DA) & 0x01) && reads < 1000) ++reads;
        while (!(port_in(0x3DA) & 0x09) && reads < 1000) ++reads;
        EXPECT_LT(reads, 1000);
        bool vertical_seen = false, vertical_clear_seen = false;
        // Within 100 reads, the vertical retrace bit must be seen both set and clear.
        for (int i = 0; i < 100; ++i) {
            bool vertical = port_in(0x3DA) & 0x08;
            vertical_seen |= vertical;
            vertical_clear_seen |= !vertical;
        }
        EXPECT_TRUE(vertical_seen && vertical_clear_seen);
    }
}

}  // namespace
