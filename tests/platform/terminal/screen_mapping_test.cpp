/*
 * Checks how a snapshot of the PC's text screen, a VideoView, becomes terminal output. PC colour
 * indices map to xterm 256-colour and ANSI numbers, and each cell's attribute becomes a CellStyle
 * for a terminal with 256, 16, 8 or no colours. The cursor's shape and position give a visibility
 * level, and the screen's text up to the cursor becomes UTF-8. cell_style depends on the view's
 * mode, blink setting, palette and enabled flag. Each test therefore starts from colour_view or
 * mono_view and changes only the fields under test.
 */
#include "platform/terminal/screen_mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// With this identity palette, attribute colour i shows as colour i.
constexpr uint8_t kDefaultPalette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// An 80 x 25 colour screen in mode 3 with an underline cursor. Each cell holds 0x0720: the
// character 0x20 in the low byte and the attribute 0x07 in the high byte.
VideoView colour_view(bool blink) {
    VideoView view{};
    view.mode = 3;
    view.columns = 80;
    view.rows = 25;
    view.colour = true;
    view.blink = blink;
    view.enabled = true;
    std::memcpy(view.palette, kDefaultPalette, sizeof view.palette);
    view.char_height = 16;
    view.cursor_visible = true;
    view.cursor_start = 14;
    view.cursor_end = 15;
    view.cells.assign(80 * 25, 0x0720);
    return view;
}

// The colour view changed to mode 7 with no colour and a 14-dot character height. Blink stays on.
VideoView mono_view() {
    VideoView view = colour_view(true);
    view.mode = 7;
    view.colour = false;
    view.char_height = 14;
    return view;
}

TEST(ScreenMapping, PcColoursAsTerminalColours) {
    // Exact RGB on a 256-colour terminal: 00/55/AA/FF as cube 00/5F/AF/FF, greys on the ramp.
    const int want[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int i = 0; i < 16; ++i) EXPECT_EQ(pc_to_xterm256(i), want[i]) << i;
    // The PC order and the ANSI order swap two pairs: PC 1 is ANSI 4 and PC 4 is ANSI 1, and 3 and
    // 6 swap the same way.
    const int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(pc_to_ansi(i), ansi[i]) << i;
}

struct StyleCase {
    const char* name;
    uint8_t attribute;
    bool blink;
    int colours;
    short fg, bg;
    bool bold, blinking, blank;
};

// The low nibble of the attribute is the foreground and the high nibble the background. With blink
// off, bit 7 brightens the background: 0x9F gives background 9, which is 63. With blink on, the
// same bit blinks over background 1 (19). With 8 colours, a bright foreground becomes bold of its
// dark colour and a bright background loses its brightness. A cell whose foreground equals its
// background is blank and never blinks.
TEST(ScreenMapping, CellStyleByAttributeBlinkAndTerminalColours) {
    const StyleCase cases[] = {
        {"white on blue, 256", 0x1F, false, 256, 231, 19, false, false, false},
        {"bright background when blink is off", 0x9F, false, 256, 231, 63, false, false, false},
        {"blinking when blink is on", 0x9F, true, 256, 231, 19, false, true, false},
        {"yellow on black, 256", 0x0E, false, 256, 227, 16, false, false, false},
        {"brown on light grey, 256", 0x76, false, 256, 130, 248, false, false, false},
        {"white on blue, 16", 0x1F, false, 16, 15, 4, false, false, false},
        {"blue on yellow, 16", 0xE1, false, 16, 4, 11, false, false, false},
        {"red on cyan, 16", 0x34, false, 16, 1, 6, false, false, false},
        {"yellow on black, 8: bold brown", 0x0E, false, 8, 3, 0, true, false, false},
        {"blue on yellow, 8: dark background", 0xE1, false, 8, 4, 3, false, false, false},
        {"dark grey on black, 8: bold black", 0x08, false, 8, 0, 0, true, false, false},
        {"black on black is blank", 0x00, false, 256, 16, 16, false, false, true},
        {"blue on blue is blank", 0x11, false, 16, 4, 4, false, false, true},
        {"blinking blank shows no blink", 0x80, true, 256, 16, 16, false, false, true},
    };
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.name);
        CellStyle style = cell_style(c.attribute, colour_view(c.blink), c.colours);
        EXPECT_EQ(style.fg, c.fg);
        EXPECT_EQ(style.bg, c.bg);
        EXPECT_EQ(style.bold, c.bold);
        EXPECT_EQ(style.blink, c.blinking);
        EXPECT_EQ(style.blank, c.blank);
    }
}

// Without colour, 0x70 is shown reversed, a bright foreground as bold, and 0x00 as blank.
TEST(ScreenMapping, TerminalWithoutColourUsesReverseAndBold) {
    VideoView view = colour_view(false);
    CellStyle menu_bar = cell_style(0x70, view, TERMINAL_NO_COLOUR);
    EXPECT_TRUE(menu_bar.reverse);
    EXPECT_FALSE(menu_bar.blank);
    CellStyle bright = cell_style(0x0F, view, TERMINAL_NO_COLOUR);
    EXPECT_FALSE(bright.reverse);
    EXPECT_TRUE(bright.bold);
    EXPECT_TRUE(cell_style(0x00, view, TERMINAL_NO_COLOUR).blank);
}

// With palette[1] = 12, the background of 0x17 is colour 12. That gives 203 from the 256 table,
// and on 16 colours it gives ANSI 1 plus 8, which is 9.
TEST(ScreenMapping, PaletteAndDisplayStateAreHonoured) {
    VideoView view = colour_view(false);
    view.palette[1] = 12;  // attribute colour 1 shows light red
    EXPECT_EQ(cell_style(0x17, view, 256).bg, 203);
    EXPECT_EQ(cell_style(0x17, view, 16).bg, 9);

    // An all-zero palette blanks every cell, in colour and in mono alike.
    std::memset(view.palette, 0, sizeof view.palette);  // the EGA's screen-off palette
    EXPECT_TRUE(cell_style(0x1F, view, 256).blank);
    VideoView mono_off = mono_view();
    std::memset(mono_off.palette, 0, sizeof mono_off.palette);
    EXPECT_TRUE(cell_style(0x70, mono_off, 256).blank);
    EXPECT_TRUE(cell_style(0x0F, mono_off, 256).blank);

    // A disabled display blanks every cell onto black (16) and hides the cursor.
    VideoView off = colour_view(false);
    off.enabled = false;
    CellStyle style = cell_style(0x4E, off, 256);
    EXPECT_TRUE(style.blank);
    EXPECT_EQ(style.bg, 16);
    EXPECT_EQ(cursor_visibility(off), 0);
}

// On mono, 0x07 is grey on black, 0x0F bright, 0x70 reversed and 0x01 underlined. 0x00 and 0x08
// are blank and bit 7 blinks. Colour bits are ignored: 0x1E reads as bright (15) on black (0).
TEST(ScreenMapping, MonochromeAttributes) {
    VideoView view = mono_view();
    CellStyle normal = cell_style(0x07, view, 256);
    EXPECT_EQ(normal.fg, 248);
    EXPECT_EQ(normal.bg, 16);
    EXPECT_FALSE(normal.underline);
    CellStyle intense = cell_style(0x0F, view, 256);
    EXPECT_EQ(intense.fg, 231);
    CellStyle reverse = cell_style(0x70, view, 256);
    EXPECT_EQ(reverse.fg, 16);
    EXPECT_EQ(reverse.bg, 248);
    EXPECT_TRUE(cell_style(0x01, view, 256).underline);
    EXPECT_TRUE(cell_style(0x00, view, 256).blank);
    EXPECT_TRUE(cell_style(0x08, view, 256).blank);
    EXPECT_TRUE(cell_style(0x87, view, 256).blink);
    // Colours a colour program would use still read as grey on black.
    CellStyle yellow_on_blue = cell_style(0x1E, view, 16);
    EXPECT_EQ(yellow_on_blue.fg, 15);
    EXPECT_EQ(yellow_on_blue.bg, 0);
}

TEST(ScreenMapping, CursorVisibilityFollowsTheShape) {
    struct {
        const char* name;
        bool visible;
        int start, end, height, col, row;
        int want;
    } cases[] = {
        {"underline of a VGA", true, 14, 15, 16, 5, 5, 1},
        {"underline of a CGA", true, 6, 7, 8, 5, 5, 1},
        {"block", true, 0, 15, 16, 5, 5, 2},
        {"half height", true, 8, 15, 16, 5, 5, 2},
        {"split cursor", true, 12, 2, 16, 5, 5, 2},
        {"hidden", false, 14, 15, 16, 5, 5, 0},
        {"below the last row", true, 14, 15, 16, 5, 25, 0},
        {"beyond the last column", true, 14, 15, 16, 80, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VideoView view = colour_view(false);
        view.cursor_visible = c.visible;
        view.cursor_start = c.start;
        view.cursor_end = c.end;
        view.char_height = c.height;
        view.cursor_col = c.col;
        view.cursor_row = c.row;
        EXPECT_EQ(cursor_visibility(view), c.want);
    }
}

// Writes the bytes in attribute 0x1E starting at col on row, assuming 80 columns. It does not
// check that the text fits.
void put(VideoView* view, int col, int row, const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
        view->cells[static_cast<size_t>(row) * 80 + col + i] = static_cast<uint16_t>(0x1E00 | static_cast<uint8_t>(bytes[i]));
    }
}

// Whole rows before the cursor's row are kept, and the cursor's row is kept only up to the cursor
// column. Trailing blanks and NULs are trimmed from each row, and an empty row 0 still gives the
// leading newline.
TEST(ScreenMapping, TextUpToTheCursorIsWhatDosLeavesOnTheScreen) {
    VideoView view = colour_view(false);
    // After a mode reset and "\nPlease remember ...\n": the cursor is on row 2, column 0.
    put(&view, 0, 1, "Please remember to backup your data files ...");
    view.cursor_row = 2;
    view.cursor_col = 0;
    EXPECT_EQ(text_up_to_cursor(view), "\nPlease remember to backup your data files ...\n");

    // The last row stops at the cursor; blanks and NULs at the ends of rows go; glyphs become UTF-8.
    VideoView screen = colour_view(false);
    put(&screen, 0, 0, std::string("A\xDB\x82  ") + '\0' + " ");
    put(&screen, 0, 1, "C:\\>dir   more");
    screen.cursor_row = 1;
    // The first 8 cells are "C:\>dir " and the trailing blank is trimmed, so "more" is left out.
    screen.cursor_col = 8;
    EXPECT_EQ(text_up_to_cursor(screen), "A\u2588\u00e9\nC:\\>dir");

    VideoView home = colour_view(false);
    put(&home, 0, 0, "text after the cursor");
    home.cursor_row = 0;
    home.cursor_col = 0;
    EXPECT_EQ(text_up_to_cursor(home), "");

    // A view with no columns and no rows, such as a graphics mode, gives empty text.
    VideoView graphics = colour_view(false);
    graphics.columns = graphics.rows = 0;
    graphics.cells.clear();
    EXPECT_EQ(text_up_to_cursor(graphics), "");
}

// The control bytes CR, LF, BEL, BS and TAB pass through unchanged. Other bytes become their CP437
// glyphs, so 0x01 shows a smiling face instead of acting as a control.
TEST(ScreenMapping, HostConsoleTextKeepsControlsAndConvertsCp437) {
    std::string bytes = "ok\r\n\a\b\t\x82\x01\xDB";
    EXPECT_EQ(host_console_text(bytes.data(), bytes.size()), "ok\r\n\a\b\t\u00e9\u263a\u2588");
}

}  // namespace
