/*
 * Tests the screen library's video layer against the fixture's emulated machine. Most tests call
 * power_on with an adapter and mode, call one display or cursor routine, and then check three
 * things: the shared `video` state, the `view()` of what the emulated hardware shows, and the port
 * writes recorded since clear_port_writes. Table-driven tests repeat this for each case under
 * SCOPED_TRACE, so a failure names the adapter, mode or flag it came from. Text results are read
 * back from video memory with row() and attribute_at().
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "screen_fixture.h"

using DisplayTest = ScreenTest;

namespace {

// Keeps only the recorded writes whose port is in `ports`, in the order they were written, because
// the outer loop walks the writes. For example, writes to 0x3D4 and then 0x3D8, filtered by
// {0x3B8, 0x3D8}, give just the 0x3D8 pair. An empty result means the call wrote to none of the
// listed ports.
std::vector<std::pair<int, int>> writes_to(std::initializer_list<int> ports) {
    std::vector<std::pair<int, int>> out;
    for (const PortWrite& w : port_writes())
        for (int port : ports)
            if (w.port == port) out.emplace_back(w.port, w.value);
    return out;
}

}  // namespace

TEST_F(DisplayTest, ReadsTheAdapterModeGeometryAndColourScheme) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        int16_t VideoState::*active;
        uint16_t segment;
        int columns, rows, page_size, mono;
        uint8_t yellow, blue, dark_grey;
        uint16_t status_port;
    } cases[] = {
        {Adapter::VGA, 3, &VideoState::vga_active, 0xB800, 80, 25, 4096, 0, 14, 1, 8, 0x3DA},
        {Adapter::VGA, 7, &VideoState::vga_active, 0xB000, 80, 25, 4096, 1, 7, 0, 7, 0x3BA},
        {Adapter::EGA, 3, &VideoState::ega_active, 0xB800, 80, 25, 4096, 0, 14, 1, 8, 0x3DA},
        {Adapter::CGA, 3, &VideoState::cga_active, 0xB800, 80, 25, 4096, 0, 14, 1, 8, 0x3DA},
        {Adapter::MDA, 7, &VideoState::mda_active, 0xB000, 80, 25, 4096, 1, 7, 0, 7, 0x3BA},
        {Adapter::Hercules, 7, &VideoState::herc_active, 0xB000, 80, 25, 4096, 1, 7, 0, 7, 0x3BA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "adapter " << static_cast<int>(c.adapter) << " mode " << int(c.mode));
        power_on(c.adapter, c.mode);
        EXPECT_EQ(video.*c.active, 1);
        EXPECT_EQ(video.mode, c.mode);
        EXPECT_EQ(video.segment, c.segment);
        EXPECT_EQ(video.drawing_base.segment, c.segment);
        EXPECT_EQ(video.drawing_base.offset, 0);
        EXPECT_EQ(video.columns, c.columns);
        EXPECT_EQ(video.rows, c.rows);
        EXPECT_EQ(video.page_size, c.page_size);
        EXPECT_EQ(video.mono, c.mono);
        EXPECT_EQ(video.status_port, c.status_port);
        EXPECT_EQ(video.crtc_port, c.status_port - 6);
        // The colour scheme follows `mono`. The colour rows expect yellow 14, blue 1 and dark grey
        // 8. The monochrome rows expect 7, 0 and 7, so highlight and background stay within what a
        // mono adapter can show.
        EXPECT_EQ(clr_yellow, c.yellow);
        EXPECT_EQ(clr_blue, c.blue);
        EXPECT_EQ(clr_dark_grey, c.dark_grey);
        EXPECT_EQ(clr_white, 15);
        EXPECT_EQ(clr_light_grey, 7);
        EXPECT_EQ(clr_blink, 128);
        EXPECT_EQ(clr_bright, 8);
    }
}

TEST_F(DisplayTest, OnlyOneAdapterIsActive) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        int vga, ega, cga, mda, herc;
    } cases[] = {
        {Adapter::VGA, 3, 1, 0, 0, 0, 0},      {Adapter::EGA, 3, 0, 1, 0, 0, 0},
        {Adapter::CGA, 1, 0, 0, 1, 0, 0},      {Adapter::MDA, 7, 0, 0, 0, 1, 0},
        {Adapter::Hercules, 7, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.adapter));
        power_on(c.adapter, c.mode);
        EXPECT_EQ(video.vga_active, c.vga);
        EXPECT_EQ(video.ega_active, c.ega);
        EXPECT_EQ(video.cga_active, c.cga);
        EXPECT_EQ(video.mda_active, c.mda);
        EXPECT_EQ(video.herc_active, c.herc);
        // The combined flag must equal the OR of the VGA and EGA flags for every adapter in the
        // table.
        EXPECT_EQ(video.ega_or_vga_active, c.vga || c.ega);
    }
}

TEST_F(DisplayTest, ModeTheDisplayCannotShowIsRefusedWithoutTouchingTheSegment) {
    ASSERT_EQ(video.segment, 0xB800);
    video_set_display_size(40, 12);  // mode 3 needs 80 x 25
    // When the display is smaller than the mode needs, display_init and display_get_mode both
    // return -1, and the segment chosen at power-on stays 0xB800 rather than being cleared.
    EXPECT_EQ(display_init(), -1);
    EXPECT_EQ(display_get_mode(), -1);
    EXPECT_EQ(video.segment, 0xB800);
    // After setting the size to 0,0, display_init succeeds again and reports mode 3.
    video_set_display_size(0, 0);
    EXPECT_EQ(display_init(), 3);
}

TEST_F(DisplayTest, SettingAModeReadsItBack) {
    EXPECT_EQ(display_set_mode(1), 1);
    EXPECT_EQ(video.mode, 1);
    EXPECT_EQ(video.columns, 40);
    EXPECT_EQ(video.segment, 0xB800);
    EXPECT_EQ(view().columns, 40);
    EXPECT_EQ(display_set_mode(3), 3);
    EXPECT_EQ(video.columns, 80);

    power_on(Adapter::MDA, 7);
    video.status_port = 0;
    EXPECT_EQ(display_set_mode(7), 7);
    EXPECT_EQ(video.segment, 0xB000);
    EXPECT_EQ(video.mono, 1);
    EXPECT_EQ(video.status_port, 0x3BA);
    EXPECT_EQ(video.crtc_port, 0x3B4);
}

// CGA and MDA get exactly one write to their mode control port; blink on is blink off plus 0x20.
// For example, CGA mode 3 gives 0x09 off and 0x29 on, and mode 0 gives 0x0C and 0x2C. CGA mode 4,
// VGA and EGA write nothing to 0x3B8 or 0x3D8, but `video.blink` is still expected to follow the
// request.
TEST_F(DisplayTest, BlinkWritesTheOneModeControlValueOfTheAdapter) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        int on;
        std::vector<std::pair<int, int>> writes;
    } cases[] = {
        {Adapter::CGA, 0, 0, {{0x3D8, 0x0C}}},
        {Adapter::CGA, 1, 0, {{0x3D8, 0x08}}},
        {Adapter::CGA, 2, 0, {{0x3D8, 0x0D}}},
        {Adapter::CGA, 3, 0, {{0x3D8, 0x09}}},
        {Adapter::CGA, 0, 1, {{0x3D8, 0x2C}}},
        {Adapter::CGA, 1, 1, {{0x3D8, 0x28}}},
        {Adapter::CGA, 2, 1, {{0x3D8, 0x2D}}},
        {Adapter::CGA, 3, 1, {{0x3D8, 0x29}}},
        {Adapter::CGA, 4, 0, {}},
        {Adapter::MDA, 7, 0, {{0x3B8, 0x09}}},
        {Adapter::MDA, 7, 1, {{0x3B8, 0x29}}},
        {Adapter::Hercules, 7, 0, {{0x3B8, 0x09}}},
        {Adapter::VGA, 3, 0, {}},
        {Adapter::EGA, 3, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "adapter " << static_cast<int>(c.adapter) << " mode "
                                        << int(c.mode) << " blink " << c.on);
        power_on(c.adapter, c.mode);
        // Clearing the log after power_on means the comparison sees only the writes made by
        // display_set_blink.
        clear_port_writes();
        display_set_blink(c.on);
        EXPECT_EQ(writes_to({0x3B8, 0x3D8}), c.writes);
        EXPECT_EQ(video.blink, c.on);
        // The view's blink flag is only checked for the text modes 0 to 3 and 7, so the CGA mode 4
        // case skips it.
        if (c.mode <= 3 || c.mode == 7) {
            EXPECT_EQ(view().blink, c.on != 0);
        }
    }
}

TEST_F(DisplayTest, ScreenOffAndOnBlankTheDisplayOnceEach) {
    struct Case {
        Adapter adapter;
        uint8_t mode;
        int blink;
        std::vector<std::pair<int, int>> off_writes, on_writes;
    } cases[] = {
        {Adapter::CGA, 3, 1, {{0x3D8, 0x21}}, {{0x3D8, 0x29}}},
        {Adapter::CGA, 3, 0, {{0x3D8, 0x01}}, {{0x3D8, 0x09}}},
        {Adapter::CGA, 0, 1, {{0x3D8, 0x24}}, {{0x3D8, 0x2C}}},
        {Adapter::MDA, 7, 1, {{0x3B8, 0x21}}, {{0x3B8, 0x29}}},
        {Adapter::MDA, 7, 0, {{0x3B8, 0x01}}, {{0x3B8, 0x09}}},
        {Adapter::VGA, 3, 1, {}, {}},
        {Adapter::EGA, 3, 1, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "adapter " << static_cast<int>(c.adapter) << " blink " << c.blink);
        power_on(c.adapter, c.mode);
        display_set_blink(c.blink);
        VideoView before = view();
        clear_port_writes();
        // Screen off clears 0x08 from the mode control value, for example 0x29 becomes 0x21, and
        // screen on puts it back. The blink bit 0x20 survives both.
        EXPECT_EQ(screen_off(), 0);
        EXPECT_EQ(writes_to({0x3B8, 0x3D8}), c.off_writes);
        VideoView off = view();
        // VGA and EGA write nothing to these ports, so the blank is judged from the view: either
        // the display is disabled or all 16 palette entries are zero.
        bool blank =
            !off.enabled || std::all_of(off.palette, off.palette + 16, [](uint8_t p) { return p == 0; });
        EXPECT_TRUE(blank);
        clear_port_writes();
        EXPECT_EQ(screen_off(), -1);
        EXPECT_TRUE(port_writes().empty());
        EXPECT_EQ(screen_on(), 0);
        EXPECT_EQ(writes_to({0x3B8, 0x3D8}), c.on_writes);
        VideoView on = view();
        EXPECT_TRUE(on.enabled);
        // Turning the screen back on must restore the palette exactly as it was before it was
        // turned off.
        EXPECT_TRUE(std::equal(on.palette, on.palette + 16, before.palette));
        clear_port_writes();
        EXPECT_EQ(screen_on(), -1);
        EXPECT_TRUE(port_writes().empty());
    }
}

TEST_F(DisplayTest, HiddenCursorComesBackWithTheShapeItHad) {
    cursor_set_shape(3, 9, 0);
    EXPECT_EQ(video.cursor_shape, 0x0309);
    EXPECT_EQ(cursor_show(0), 0);
    EXPECT_FALSE(view().cursor_visible);
    EXPECT_EQ(video.cursor_shape, 0);
    cursor_set_shape(0, 0, 0);  // stays hidden: 0,0 goes out as 2000h
    EXPECT_FALSE(view().cursor_visible);
    EXPECT_EQ(cursor_show(0), -1);
    EXPECT_EQ(video.saved_cursor_shape, 0x0309);
    EXPECT_EQ(cursor_show(1), 0);
    VideoView v = view();
    EXPECT_TRUE(v.cursor_visible);
    EXPECT_EQ(v.cursor_start, 3);
    EXPECT_EQ(v.cursor_end, 9);
}

TEST_F(DisplayTest, CursorWithoutASavedShapeComesBackWithTheStartUpLines) {
    VideoView start_up = view();
    ASSERT_TRUE(start_up.cursor_visible);
    video.saved_cursor_shape = 0;  // as in a program that never hid it
    cursor_set_shape(0, 0, 0);
    EXPECT_FALSE(view().cursor_visible);
    // With no saved shape (0), showing the cursor falls back to the start lines and end lines it
    // had at power-on.
    cursor_show(1);
    VideoView v = view();
    EXPECT_TRUE(v.cursor_visible);
    EXPECT_EQ(v.cursor_start, start_up.cursor_start);
    EXPECT_EQ(v.cursor_end, start_up.cursor_end);
}

TEST_F(DisplayTest, CursorGotoMovesTheHardwareCursor) {
    cursor_goto(17, 9);
    VideoView v = view();
    EXPECT_EQ(v.cursor_col, 17);
    EXPECT_EQ(v.cursor_row, 9);
}

TEST_F(DisplayTest, RestoreGivesBackTheStartUpModeAndCursor) {
    VideoView start_up = view();
    cursor_set_shape(0, 0, 0);
    display_set_mode(7);
    screen_put_text(0, 0, 7, 0, "left over");
    // After a mode change, text and a hidden cursor, the restore is expected to return to mode 3
    // with row 0 blank and the power-on cursor lines showing.
    display_restore();
    VideoView v = view();
    EXPECT_EQ(v.mode, 3);
    EXPECT_EQ(row(0), std::string(80, ' '));
    EXPECT_TRUE(v.cursor_visible);
    EXPECT_EQ(v.cursor_start, start_up.cursor_start);
    EXPECT_EQ(v.cursor_end, start_up.cursor_end);
}

TEST_F(DisplayTest, ClearFillsTheWholePageWithColouredBlanks) {
    paint_screen('x');
    // The attribute packs the background into the high nibble and the foreground into the low one:
    // bg 1 and fg 14 give 0x1E.
    screen_clear(14, 1);
    for (int r : {0, 12, 24}) EXPECT_EQ(row(r), std::string(80, ' '));
    EXPECT_EQ(attribute_at(0, 0), 0x1E);
    EXPECT_EQ(attribute_at(79, 24), 0x1E);
    // Nothing beyond the page: page 1 starts right after page 0's 4096 bytes.
    poke16(0xB800, 4096, 0x0741);
    screen_clear(7, 0);
    // A word planted at offset 4096, the start of page 1, must still be there after the clear.
    EXPECT_EQ(peek16(0xB800, 4096), 0x0741);
}

TEST_F(DisplayTest, CentredTextStartsHalfTheSpareColumnsIn) {
    struct Case {
        size_t length;
        int column;
    } cases[] = {{20, 30}, {21, 29}, {80, 0}, {1, 39}, {0, 40}};
    // A column of -1 centres the text at (80 - length) / 2 with integer division: 20 gives 30, 21
    // gives 59/2 = 29, 80 gives 0, and an empty text gives 40.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        screen_clear(7, 0);
        std::string text(c.length, 'T');
        screen_put_text(-1, 5, 7, 0, text.c_str());
        std::string expected = std::string(c.column, ' ') + text;
        expected += std::string(80 - expected.size(), ' ');
        EXPECT_EQ(row(5), expected);
    }
}

TEST_F(DisplayTest, TextRunsOnIntoTheNextRowThroughEveryOutputPath) {
    struct Case {
        int16_t bios, retrace;
    } cases[] = {{0, 0}, {1, 0}, {0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bios " << c.bios << " retrace " << c.retrace);
        screen_clear(7, 0);
        use_bios_output = c.bios;
        use_retrace_output = c.retrace;
        // "ABCDE" starts at column 77, so "ABC" fills columns 77 to 79 and "DE" continues at
        // columns 0 and 1 of row 4. Foreground 15 on background 4 gives attribute 0x4F, and the
        // direct, BIOS and retrace paths must all produce the same result.
        screen_put_text(77, 3, 15, 4, "ABCDE");
        // The output flags are global, so they are reset straight after the call; the next case's
        // screen_clear and every later test then run on the direct path.
        use_bios_output = use_retrace_output = 0;
        EXPECT_EQ(row(3, 76, 4), " ABC");
        EXPECT_EQ(row(4, 0, 3), "DE ");
        EXPECT_EQ(attribute_at(79, 3), 0x4F);
        EXPECT_EQ(attribute_at(1, 4), 0x4F);
    }
}

TEST_F(DisplayTest, ClearThroughTheBiosPaths) {
    // Iterates over the addresses of the two global flags, so the same clear is tried once through
    // each path; fg 2 on bg 3 gives attribute 0x32.
    for (int16_t* which : {&use_bios_output, &use_retrace_output}) {
        paint_screen('x');
        *which = 1;
        screen_clear(2, 3);
        *which = 0;
        EXPECT_EQ(row(0), std::string(80, ' '));
        EXPECT_EQ(row(24), std::string(80, ' '));
        EXPECT_EQ(attribute_at(40, 12), 0x32);
    }
}

TEST_F(DisplayTest, PrintfCutsAnOverlongTextAtItsBuffer) {
    screen_clear(7, 0);
    std::string long_text(300, 'L');
    screen_printf(0, 0, 7, 0, "%s", long_text.c_str());
    // 265 characters and the NUL fit: three rows of 80 and 25 cells.
    EXPECT_EQ(row(2), std::string(80, 'L'));
    EXPECT_EQ(row(3, 0, 26), std::string(25, 'L') + " ");
    // The formatted text "42 items" is 8 characters long, so centring it puts it at column (80 -
    // 8) / 2 = 36.
    screen_printf(-1, 10, 7, 0, "%d items", 42);
    EXPECT_EQ(row(10, 36, 8), "42 items");
}

TEST_F(DisplayTest, RetraceBlockWriteRefusesANegativeCount) {
    uint16_t cells[2] = {0x0741, 0x0742};
    // Only a negative count is refused. A count of 0 returns 0, and a count of 2 writes both
    // cells, so row 0 reads "AB".
    EXPECT_EQ(cells_put_retrace(0, 0, cells, -1), -1);
    EXPECT_EQ(cells_put_retrace(0, 0, cells, 0), 0);
    EXPECT_EQ(cells_put_retrace(0, 0, cells, 2), 0);
    EXPECT_EQ(row(0, 0, 2), "AB");
}
