// INT 10h text services and the view a backend draws from.
#include <gtest/gtest.h>

#include "tests/platform/bios/bios_test_support.h"

namespace {

// Writes straight into colour text memory at segment B800h without going through the BIOS. Each
// cell is two bytes, with the character in the low byte and the attribute in the high byte, at
// offset (row * 80 + col) * 2. This assumes an 80-column page 0: column 3 of row 5 is offset (5 *
// 80 + 3) * 2 = 806. Nothing is clipped, so text past column 79 runs on into the next row.
void put_text(int col, int row, const std::string& text, uint8_t attribute = 0x07) {
    for (size_t i = 0; i < text.size(); ++i) {
        poke16(0xB800, static_cast<uint16_t>((row * 80 + col + static_cast<int>(i)) * 2),
               static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i])));
    }
}

// Sends each character through INT 10h with AH=0Eh and the character in AL, so the BIOS moves the
// cursor, wraps and acts on control characters. The cast to uint8_t keeps a character above 7Fh
// from sign-extending into AH.
void teletype_text(const std::string& text) {
    for (char c : text) bios_call(0x10, static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c)));
}

class Video : public ::testing::Test {
protected:
    // Every test starts from a VGA in mode 3. TearDown goes back to a 0 x 0 display, under which
    // mode 3 reports itself normally, so a test that shrinks the display does not carry that into
    // the next test.
    void SetUp() override { reset_machine(Adapter::VGA, 3); }
    void TearDown() override { video_set_display_size(0, 0); }
};

// AH=00h sets mode 1; AH=0Fh then returns the mode in AL, the columns in AH and the page in BH.
// The page size kept in the BIOS data area is 2048 bytes, not the 2000 that 40 * 25 * 2 gives, and
// cell 0 reads 0720h, a blank in attribute 07h, so memory was cleared.
TEST_F(Video, ModeSetClearsMemoryResetsCursorAndReportsGeometry) {
    put_text(0, 0, "hello");
    // The cursor is first moved to row 10, column 5 (DX=0A05h), so the mode set is seen to put it
    // back at 0,0 with the shape 0607h.
    bios_call(0x10, 0x0200, 0, 0, 0x0A05);
    bios_call(0x10, 0x0001);
    Registers mode = bios_call(0x10, 0x0F00);
    EXPECT_EQ(mode.al, 1);
    EXPECT_EQ(mode.ah, 40);
    EXPECT_EQ(mode.bh, 0);
    EXPECT_EQ(peek16(0x40, BDA_PAGE_SIZE), 2048);
    EXPECT_EQ(peek16(0xB800, 0), 0x0720);
    Registers cursor = bios_call(0x10, 0x0300);
    EXPECT_EQ(cursor.dx, 0);
    EXPECT_EQ(cursor.cx, 0x0607);
    VideoView view = view_now();
    EXPECT_EQ(view.columns, 40);
    EXPECT_EQ(view.rows, 25);
    EXPECT_EQ(view.cursor_col, 0);
    EXPECT_EQ(view.cursor_row, 0);
}

TEST_F(Video, ModeSetWithBit7KeepsMemoryOnEgaAndVga) {
    put_text(0, 0, "kept");
    // AL=83h is mode 3 with bit 7 set. The text survives, and bit 7 of the EGA info byte records
    // that memory was kept; the plain mode 3 set that follows blanks row 0 again.
    bios_call(0x10, 0x0083);
    EXPECT_EQ(row_text(0).substr(0, 4), "kept");
    EXPECT_EQ(peek8(0x40, BDA_EGA_INFO) & 0x80, 0x80);
    bios_call(0x10, 0x0003);
    EXPECT_EQ(row_text(0).substr(0, 4), "    ");
}

TEST_F(Video, GraphicsModeHasNoTextGeometry) {
    // Mode 13h has no text cells, so the view gives no columns, rows or cells and hides the
    // cursor.
    bios_call(0x10, 0x0013);
    VideoView view = view_now();
    EXPECT_EQ(view.mode, 0x13);
    EXPECT_EQ(view.columns, 0);
    EXPECT_EQ(view.rows, 0);
    EXPECT_TRUE(view.cells.empty());
    EXPECT_FALSE(view.cursor_visible);
}

TEST_F(Video, PowerOnGeometryOfAnEgaOrVga) {
    MachineConfig config = machine_of(Adapter::VGA, 3);
    config.columns = 132;
    config.rows = 50;
    machine_reset(config);
    // The configured 132 x 50 size is reported as 132 columns, with a page of 132 * 50 * 2 = 13200
    // bytes.
    EXPECT_EQ(bios_call(0x10, 0x0F00).ah, 132);
    EXPECT_EQ(peek16(0x40, BDA_PAGE_SIZE), 132 * 50 * 2);
    // AX=1130h with DX preloaded to 24, so that DL=49 can only come from the call. DL holds the
    // rows less one, and CX=8 is the character height that fits 50 rows.
    Registers font = bios_call(0x10, 0x1130, 0, 0, 24);
    EXPECT_EQ(font.dl, 49);
    EXPECT_EQ(font.cx, 8);
    VideoView view = view_now();
    EXPECT_EQ(view.columns, 132);
    EXPECT_EQ(view.rows, 50);
    // Rows derived from the data area: 13200 / (2 * 132) = 50.
    EXPECT_EQ(peek16(0x40, BDA_PAGE_SIZE) / (2 * peek16(0x40, BDA_COLUMNS)), 50);
    // A CGA knows only its own geometry.
    config.adapter = Adapter::CGA;
    machine_reset(config);
    EXPECT_EQ(view_now().columns, 80);
    EXPECT_EQ(view_now().rows, 25);
}

TEST_F(Video, DisplayTooSmallForTheModeReportsModeFF) {
    struct Case {
        int columns, rows;
        uint8_t mode;
    };
    // A size of 0 x 0 sets no limit, and a display larger than 80 x 25 is fine. Being one column
    // or one row short of mode 3, or only 40 columns wide, makes AH=0Fh report mode FFh.
    const Case cases[] = {{0, 0, 3}, {80, 25, 3}, {200, 60, 3}, {79, 25, 0xFF}, {80, 24, 0xFF}, {40, 25, 0xFF}};
    for (const Case& c : cases) {
        video_set_display_size(c.columns, c.rows);
        EXPECT_EQ(bios_call(0x10, 0x0F00).al, c.mode) << c.columns << " x " << c.rows;
    }
    // A 40 x 25 display is too narrow for mode 3 but exactly fits mode 1, which then reports
    // itself.
    video_set_display_size(40, 25);
    bios_call(0x10, 0x0001);
    EXPECT_EQ(bios_call(0x10, 0x0F00).al, 1);
}

TEST_F(Video, CursorPositionPerPageAndTheDisplayedPage) {
    bios_call(0x10, 0x0200, 0x0000, 0, 0x0C22);  // page 0: row 12, column 34
    bios_call(0x10, 0x0200, 0x0100, 0, 0x0305);  // page 1: row 3, column 5
    // AH=03h with BH selecting the page gives each page its own DX. 0C22h is row 12 (0Ch), column
    // 34 (22h).
    EXPECT_EQ(bios_call(0x10, 0x0300, 0x0000).dx, 0x0C22);
    EXPECT_EQ(bios_call(0x10, 0x0300, 0x0100).dx, 0x0305);
    VideoView view = view_now();
    EXPECT_EQ(view.cursor_col, 34);
    EXPECT_EQ(view.cursor_row, 12);
    EXPECT_TRUE(view.cursor_visible);

    poke16(0xB800, 4096, 0x1F41);  // first cell of page 1
    // AX=0501h shows page 1. Its start offset, 4096, goes into the data area, and the view then
    // draws that page's cells and that page's cursor.
    bios_call(0x10, 0x0501);
    EXPECT_EQ(peek8(0x40, BDA_ACTIVE_PAGE), 1);
    EXPECT_EQ(peek16(0x40, BDA_PAGE_START), 4096);
    view = view_now();
    EXPECT_EQ(view.cells[0], 0x1F41);
    EXPECT_EQ(view.cursor_col, 5);
    EXPECT_EQ(view.cursor_row, 3);
    EXPECT_EQ(bios_call(0x10, 0x0F00).bh, 1);
}

TEST_F(Video, CursorShapeAsGivenAndAsShown) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        uint16_t shape;
        bool emulation_off;
        int start, end;
        bool visible;
    };
    const Case cases[] = {
        {Adapter::CGA, 3, 0x0607, false, 6, 7, true},
        {Adapter::CGA, 3, 0x2000, false, 0, 0, false},
        {Adapter::MDA, 7, 0x0B0C, false, 11, 12, true},
        {Adapter::VGA, 3, 0x0607, false, 13, 14, true},  // emulated in a 16-line cell
        {Adapter::VGA, 3, 0x0607, true, 6, 7, true},
        {Adapter::VGA, 3, 0x000F, false, 0, 15, true},   // lines beyond 7 are taken as they are
        {Adapter::EGA, 3, 0x0607, false, 11, 12, true},  // emulated in a 14-line cell
        {Adapter::EGA, 3, 0x0607, true, 6, 7, true},
        {Adapter::VGA, 3, 0x2000, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(adapter_name(c.adapter)) + " shape " + std::to_string(c.shape));
        // Each case resets the machine, so an emulation setting or a shape from the previous case
        // does not carry over.
        reset_machine(c.adapter, c.mode);
        uint8_t info = peek8(0x40, BDA_EGA_INFO);
        if (c.emulation_off && c.adapter == Adapter::VGA) {
            // AX=1201h with BL=34h turns VGA cursor emulation off, and AL=12h confirms the call
            // was taken.
            EXPECT_EQ(bios_call(0x10, 0x1201, 0x0034).al, 0x12);
        }
        if (c.emulation_off && c.adapter == Adapter::EGA) poke8(0x40, BDA_EGA_INFO, info | 1);
        bios_call(0x10, 0x0100, 0, c.shape);
        if (c.emulation_off && c.adapter == Adapter::EGA) poke8(0x40, BDA_EGA_INFO, info);
        EXPECT_EQ(bios_call(0x10, 0x0300).cx, c.shape);
        VideoView view = view_now();
        EXPECT_EQ(view.cursor_visible, c.visible);
        if (c.visible) {
            EXPECT_EQ(view.cursor_start, c.start);
            EXPECT_EQ(view.cursor_end, c.end);
        }
    }
}

TEST_F(Video, ScrollAndClearAWindow) {
    // Row r is filled with the letter 'A' + r % 26 in attribute 07h, so rows 2 to 5 read C, D, E
    // and F.
    for (int row = 0; row < 25; ++row) put_text(0, row, std::string(80, static_cast<char>('A' + row % 26)));
    // Columns 3-6 of row 2 take row 4's E and those of row 3 take row 5's F. Rows 4 and 5 are
    // blanked in 1Eh inside the window, while column 2 and column 7 stay as they were.
    bios_call(0x10, 0x0602, 0x1E00, 0x0203, 0x0506);  // rows 2-5, columns 3-6, up 2, blanks in 1Eh
    EXPECT_EQ(row_text(2).substr(0, 8), "CCCEEEEC");
    EXPECT_EQ(row_text(3).substr(0, 8), "DDDFFFFD");
    EXPECT_EQ(row_text(4).substr(0, 8), "EEE    E");
    EXPECT_EQ(row_text(5).substr(0, 8), "FFF    F");
    EXPECT_EQ(peek8(0xB800, (5 * 80 + 3) * 2 + 1), 0x1E);
    EXPECT_EQ(peek8(0xB800, (5 * 80 + 2) * 2 + 1), 0x07);

    // AH=07h moves rows 0-1 down into rows 1-2, but only in columns 0-1. Row 0 goes blank there,
    // row 1 gets A and row 2 gets B, while column 2 keeps its letters.
    bios_call(0x10, 0x0701, 0x0700, 0x0000, 0x0201);  // rows 0-2, columns 0-1, down 1
    EXPECT_EQ(row_text(0).substr(0, 3), "  A");
    EXPECT_EQ(row_text(1).substr(0, 3), "AAB");
    EXPECT_EQ(row_text(2).substr(0, 3), "BBC");

    // Clear (AL=0) with the lower right corner past the screen, as screen_clear asks.
    bios_call(0x10, 0x0600, 0x4F00, 0x0000, 0x1950);
    VideoView view = view_now();
    // The corner DX=1950h is row 25, column 80, past the last row 24 and column 79. It is clamped,
    // so every cell of the page becomes a blank in 4Fh.
    for (uint16_t cell : view.cells) ASSERT_EQ(cell, 0x4F20);
}

TEST_F(Video, WriteAndReadCellsAtTheCursor) {
    bios_call(0x10, 0x0200, 0, 0, 0x014E);  // row 1, column 78
    // AH=09h writes AL with attribute BL CX times from the cursor. Starting at column 78, the
    // three copies fill columns 78 and 79 and then column 0 of row 2.
    bios_call(0x10, 0x0958, 0x0031, 3);     // "XXX" in 31h: wraps onto row 2
    EXPECT_EQ(row_text(1).substr(78), "XX");
    EXPECT_EQ(row_text(2).substr(0, 2), "X ");
    EXPECT_EQ(peek8(0xB800, (2 * 80) * 2 + 1), 0x31);
    EXPECT_EQ(bios_call(0x10, 0x0300).dx, 0x014E);  // the cursor stays
    // AH=08h returns the attribute in AH and the character in AL at the cursor.
    EXPECT_EQ(bios_call(0x10, 0x0800).ax, 0x3158);
    bios_call(0x10, 0x0A59, 0, 1);  // character only
    // AH=0Ah replaced only the character: the attribute is still 31h.
    EXPECT_EQ(bios_call(0x10, 0x0800).ax, 0x3159);
    // The last cell of the page is the last one written.
    bios_call(0x10, 0x0200, 0, 0, 0x184F);
    bios_call(0x10, 0x095A, 0x0070, 100);
    // Row 24, column 79 is offset (24 * 80 + 79) * 2 = 3998. Of the 100 requested copies, the word
    // at 4000, just past the page, is still the blank 0720h.
    EXPECT_EQ(peek16(0xB800, 3998), 0x705A);
    EXPECT_EQ(peek16(0xB800, 4000), 0x0720);
}

TEST_F(Video, TeletypeMovesWrapsAndScrolls) {
    teletype_text("AB\r\nC");
    EXPECT_EQ(row_text(0).substr(0, 3), "AB ");
    EXPECT_EQ(row_text(1).substr(0, 2), "C ");
    // CR went to column 0 and LF down a row, and C then moved the cursor to row 1, column 1.
    EXPECT_EQ(bios_call(0x10, 0x0300).dx, 0x0101);

    teletype_text("\x07");  // the bell writes nothing and stays put
    EXPECT_EQ(row_text(1).substr(0, 2), "C ");
    EXPECT_EQ(bios_call(0x10, 0x0300).dx, 0x0101);

    // The backspace moves the cursor back without erasing, so D overwrites the C.
    teletype_text("\bD");  // back over C
    EXPECT_EQ(row_text(1).substr(0, 2), "D ");
    teletype_text("\b\b\bE");  // no further than column 0
    EXPECT_EQ(row_text(1).substr(0, 1), "E");

    bios_call(0x10, 0x0200, 0, 0, 0x024F);  // last column of row 2
    // F goes in column 79, and the cursor then wraps to row 3, column 0 for G.
    teletype_text("FG");
    EXPECT_EQ(row_text(2)[79], 'F');
    EXPECT_EQ(row_text(3)[0], 'G');

    // At the bottom a line feed scrolls the page; the new row takes the
    // attribute of the cell under the cursor.
    poke16(0xB800, (24 * 80 + 0) * 2, 0x1E5A);
    bios_call(0x10, 0x0200, 0, 0, 0x1800);
    teletype_text("\n");
    // Row 23 now holds the Z that was on row 24, and the cursor stays on row 24 at 1800h.
    EXPECT_EQ(row_text(0).substr(0, 2), "E ");  // old row 1
    EXPECT_EQ(row_text(23)[0], 'Z');
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(peek8(0xB800, (24 * 80) * 2 + 1), 0x1E);
    EXPECT_EQ(bios_call(0x10, 0x0300).dx, 0x1800);

    // Writing the last cell wraps and scrolls too.
    bios_call(0x10, 0x0200, 0, 0, 0x184F);
    // Q is stored at row 24, column 79 before the wrap scrolls the page, so it ends on row 23 with
    // the cursor back at row 24, column 0.
    video_teletype('Q');
    EXPECT_EQ(row_text(23)[79], 'Q');
    EXPECT_EQ(bios_call(0x10, 0x0300).dx, 0x1800);
}

TEST_F(Video, PaletteBlinkAndScreenOffOnAVga) {
    VideoView view = view_now();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view.palette[i], i);
    EXPECT_TRUE(view.blink);
    EXPECT_TRUE(view.enabled);
    EXPECT_TRUE(view.colour);

    // AX=1003h with BL=0 turns blinking off and clears bit 5 of the mode-control byte kept in the
    // data area. BL=1 turns it back on.
    bios_call(0x10, 0x1003, 0x0000);
    EXPECT_FALSE(view_now().blink);
    EXPECT_EQ(peek8(0x40, BDA_MODE_CONTROL) & 0x20, 0);
    bios_call(0x10, 0x1003, 0x0001);
    EXPECT_TRUE(view_now().blink);

    // An all-zero palette blanks every colour; a block of 3Fh makes all white.
    uint8_t block[17] = {};
    // AX=1002h loads 17 bytes, the 16 palette registers and one more, from ES:DX = 6000:0000, the
    // linear address 60000h that the block was copied to.
    copy_to_memory(0x60000, block, sizeof block);
    Registers load{};
    load.ax = 0x1002;
    load.es = 0x6000;
    load.dx = 0;
    pc_interrupt(0x10, load);
    view = view_now();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view.palette[i], 0);
    for (uint8_t& b : block) b = 0x3F;
    copy_to_memory(0x60000, block, sizeof block);
    pc_interrupt(0x10, load);
    view = view_now();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view.palette[i], 15);

    // The VGA reads its palette back; single registers change one colour.
    bios_call(0x10, 0x1000, 0x0401);  // register 1 := 04h (red)
    EXPECT_EQ(view_now().palette[1], 4);
    // AX=1007h with BL=1 reads palette register 1 back into BH.
    EXPECT_EQ(bios_call(0x10, 0x1007, 0x0001).bh, 0x04);
    Registers save{};
    save.ax = 0x1009;
    save.es = 0x6000;
    save.dx = 0x100;
    // AX=1009h stores the 17 registers at 6000:0100. Offset 101h is register 1, now 04h, and
    // offset 102h is register 2, still 3Fh from the block load.
    pc_interrupt(0x10, save);
    EXPECT_EQ(peek8(0x6000, 0x101), 0x04);
    EXPECT_EQ(peek8(0x6000, 0x102), 0x3F);

    // AX=1201h with BL=36h blanks the screen, and AL=12h shows the call was taken. AX=1200h with
    // BL=36h turns it back on.
    Registers off = bios_call(0x10, 0x1201, 0x0036);
    EXPECT_EQ(off.al, 0x12);
    EXPECT_FALSE(view_now().enabled);
    bios_call(0x10, 0x1200, 0x0036);
    EXPECT_TRUE(view_now().enabled);
}

TEST_F(Video, EgaPaletteButNoVgaExtras) {
    reset_machine(Adapter::EGA, 3);
    uint8_t zero[17] = {};
    copy_to_memory(0x60000, zero, sizeof zero);
    Registers load{};
    load.ax = 0x1002;
    load.es = 0x6000;
    pc_interrupt(0x10, load);
    VideoView view = view_now();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view.palette[i], 0);
    bios_call(0x10, 0x1003, 0x0000);
    EXPECT_FALSE(view_now().blink);
    // On an EGA, BH and AL come back as they went in, so neither the read-back nor the screen-off
    // call did anything.
    EXPECT_EQ(bios_call(0x10, 0x1007, 0x5501).bh, 0x55);      // no palette read-back
    EXPECT_EQ(bios_call(0x10, 0x1201, 0x0036).al, 0x01);      // no screen off
    EXPECT_TRUE(view_now().enabled);
}

TEST_F(Video, ModeControlPortSetsBlinkAndVideoOnOlderAdapters) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        uint16_t port;
    };
    // Each older adapter is tried through its mode-control port, 3B8h for the monochrome cards and
    // 3D8h for the CGA.
    for (const Case& c : {Case{Adapter::MDA, 7, 0x3B8}, Case{Adapter::Hercules, 7, 0x3B8}, Case{Adapter::CGA, 3, 0x3D8}}) {
        SCOPED_TRACE(adapter_name(c.adapter));
        reset_machine(c.adapter, c.mode);
        VideoView view = view_now();
        EXPECT_TRUE(view.blink);
        EXPECT_TRUE(view.enabled);
        EXPECT_EQ(view.colour, c.adapter == Adapter::CGA);
        // The values written show the bits: 09h has bit 3 set and bit 5 clear, giving video on and
        // blink off; 21h has bit 5 set and bit 3 clear, giving blink on and video off.
        port_out(c.port, 0x09);
        view = view_now();
        EXPECT_FALSE(view.blink);
        EXPECT_TRUE(view.enabled);
        port_out(c.port, 0x21);
        view = view_now();
        EXPECT_TRUE(view.blink);
        EXPECT_FALSE(view.enabled);
        // Their BIOS has no blink call.
        port_out(c.port, 0x29);
        bios_call(0x10, 0x1003, 0x0000);
        EXPECT_TRUE(view_now().blink);
    }
    // An EGA or VGA has no mode-control register.
    reset_machine(Adapter::VGA, 3);
    // 01h has bits 3 and 5 clear, yet blink and video stay on, because the VGA ignores the port.
    port_out(0x3D8, 0x01);
    EXPECT_TRUE(view_now().blink);
    EXPECT_TRUE(view_now().enabled);
}

TEST_F(Video, MonochromeDisplayKeepsAttributeColours) {
    reset_machine(Adapter::MDA, 7);
    // In mode 7 the view reads text memory from segment B000h, with 14-line characters and
    // attributes passed through unchanged.
    poke16(0xB000, 0, 0x0F41);
    VideoView view = view_now();
    EXPECT_FALSE(view.colour);
    EXPECT_EQ(view.cells[0], 0x0F41);
    EXPECT_EQ(view.char_height, 14);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(view.palette[i], i);
    // Writes to the colour segment are not on this display.
    poke16(0xB800, 0, 0x0F42);
    EXPECT_EQ(view_now().cells[0], 0x0F41);
    // A monochrome VGA blanks a colour whose register is 0.
    reset_machine(Adapter::VGA, 7);
    // AX=1000h with BX=0007h sets register 7 to 0, and palette[7] reads 0. Register 15 keeps its
    // value of 15.
    bios_call(0x10, 0x1000, 0x0007);
    view = view_now();
    EXPECT_EQ(view.palette[7], 0);
    EXPECT_EQ(view.palette[15], 15);
}

}  // namespace
