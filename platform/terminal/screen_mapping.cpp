/*
 * Turns the emulated display's state into what a curses terminal shows. cell_style resolves an
 * attribute through the palette and applies the MDA rules for monochrome views. It then chooses
 * colour numbers through terminal_colour, pc_to_xterm256 and pc_to_ansi for the terminal's
 * capability, or uses lightness to choose reverse and bold on terminals without colour. The other
 * functions give the cursor shape and the screen or console text as UTF-8.
 */
#include "platform/terminal/screen_mapping.h"

#include "platform/bios/cp437.h"

namespace {

// Red, green and blue of the 16 PC colours in levels 0-3 (00, 55, AA, FF).
struct Levels {
    // Each channel is a level from 0 to 3.
    int r, g, b;
};
constexpr Levels kPcColours[16] = {
    {0, 0, 0}, {0, 0, 2}, {0, 2, 0}, {0, 2, 2}, {2, 0, 0}, {2, 0, 2}, {2, 1, 0}, {2, 2, 2},
    {1, 1, 1}, {1, 1, 3}, {1, 3, 1}, {1, 3, 3}, {3, 1, 1}, {3, 1, 3}, {3, 3, 1}, {3, 3, 3},
};

// A PC colour (0-15) as the terminal shows it; *bold for a bright
// foreground on an 8-colour terminal.
short terminal_colour(int pc, int colours, bool foreground, bool* bold) {
    // At 256 colours the exact RGB is used, so bold is never needed.
    if (colours >= TERMINAL_256_COLOURS) return static_cast<short>(pc_to_xterm256(pc));
    // Example: PC 12 maps to pc_to_ansi(4) = 1, plus 8, which gives 9.
    if (colours >= TERMINAL_16_COLOURS) return static_cast<short>(pc_to_ansi(pc & 7) + (pc & 8));
    // Bold stands in only for a bright foreground; a bright background falls back to its dark
    // half.
    if (foreground && (pc & 8)) *bold = true;
    return static_cast<short>(pc_to_ansi(pc & 7));
}

// Perceived lightness of a PC colour, for terminals without colour.
int lightness(int pc) {
    const Levels& l = kPcColours[pc];
    // Weighted sum of the levels, from 0 for black to 30 for white. Example: PC 1 gives 2 and PC 8
    // gives 10.
    return 3 * l.r + 6 * l.g + l.b;
}

// The MDA's reading of an attribute, as PC colours plus underline.
// *invisible comes in set when the palette hides the attribute's colours.
void monochrome(uint8_t attribute, bool blink, int* fg, int* bg, bool* underline, bool* invisible) {
    int low = attribute & 0x07;
    int high = (attribute >> 4) & 0x07;
    bool bright = attribute & 0x08;
    *underline = false;
    // The caller sets this on entry when both palette entries are 0.
    if (*invisible) {
        *fg = 0;
        *bg = 0;
        return;
    }
    // Attribute 70h, with bits 3 and 7 ignored. With blink off, bit 7 selects the bright
    // background, so F0h gives 15.
    if (high == 7 && low == 0) {  // reverse video
        *fg = 0;
        *bg = (!blink && (attribute & 0x80)) ? 15 : 7;
        return;
    }
    if (low == 0 && high == 0) {
        *invisible = true;
        *fg = 0;
        *bg = 0;
        return;
    }
    *underline = low == 1 && high == 0;
    *fg = bright ? 15 : 7;
    *bg = 0;
}

}  // namespace

// Swaps bits 0 and 2. Example: PC 1 (blue) becomes ANSI 4.
int pc_to_ansi(int pc_colour) { return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2); }

int pc_to_xterm256(int pc_colour) {
    const Levels& l = kPcColours[pc_colour & 0x0F];
    // Grey ramp 232-255 is 08 + 10 n: 58 for 55 and A8 for AA.
    if (l.r == l.g && l.g == l.b && (l.r == 1 || l.r == 2)) return l.r == 1 ? 240 : 248;
    static constexpr int kCube[4] = {0, 1, 3, 5};  // 00, 5F, AF, FF
    // Example: PC 12 has levels 3, 1, 1, which gives 16 + 36*5 + 6*1 + 1 = 203.
    return 16 + 36 * kCube[l.r] + 6 * kCube[l.g] + kCube[l.b];
}

CellStyle cell_style(uint8_t attribute, const VideoView& view, int colours) {
    CellStyle style{};
    int fg_index = attribute & 0x0F;
    // While blink is on, bit 7 is kept out of the background index.
    int bg_index = view.blink ? (attribute >> 4) & 0x07 : attribute >> 4;
    int fg = view.palette[fg_index] & 0x0F;
    int bg = view.palette[bg_index] & 0x0F;
    bool invisible = false;
    if (!view.enabled) {
        fg = 7;
        bg = 0;
        invisible = true;
    } else if (!view.colour) {
        // Passes the palette-hidden case into monochrome, which then blanks the cell.
        invisible = fg == 0 && bg == 0;
        monochrome(attribute, view.blink, &fg, &bg, &style.underline, &invisible);
        style.blink = view.blink && (attribute & 0x80) && !invisible;
    } else {
        style.blink = view.blink && (attribute & 0x80);
    }
    if (colours < TERMINAL_8_COLOURS) {
        style.fg = style.bg = -1;
        // Example: 70h gives fg 0 and bg 7, whose lightness is 0 against 20, so the cell is
        // reversed.
        style.reverse = lightness(bg) > lightness(fg);
        style.bold = !style.reverse && fg >= 8;
        style.blank = invisible || fg == bg;
        return style;
    }
    style.fg = terminal_colour(fg, colours, true, &style.bold);
    style.bg = terminal_colour(bg, colours, false, &style.bold);
    // On 8 colours PC 8 on 0 gives equal numbers, but bold keeps the cell visible.
    if (invisible || (style.fg == style.bg && !style.bold)) {
        style.blank = true;
        style.bold = style.blink = style.underline = false;
    }
    return style;
}

int cursor_visibility(const VideoView& view) {
    if (!view.cursor_visible || !view.enabled || view.columns <= 0) return 0;
    if (view.cursor_col < 0 || view.cursor_col >= view.columns || view.cursor_row < 0 ||
        view.cursor_row >= view.rows) {
        return 0;
    }
    // An unknown character height counts as 8.
    int height = view.char_height > 0 ? view.char_height : 8;
    if (view.cursor_start > view.cursor_end) return 2;  // wraps round: a split, very visible cursor
    int lines = view.cursor_end - view.cursor_start + 1;
    return 2 * lines >= height ? 2 : 1;
}

std::string text_up_to_cursor(const VideoView& view) {
    std::string text;
    if (view.columns <= 0 || view.rows <= 0) return text;
    // A cell buffer smaller than columns x rows gives an empty text.
    if (view.cells.size() < static_cast<size_t>(view.columns) * view.rows) return text;
    int last_row = view.cursor_row < 0 ? 0 : (view.cursor_row >= view.rows ? view.rows - 1 : view.cursor_row);
    for (int row = 0; row <= last_row; ++row) {
        int width = view.columns;
        // A cursor row clamped into range keeps its last row whole.
        if (row == last_row && view.cursor_row == last_row) {
            width = view.cursor_col < 0 ? 0 : (view.cursor_col > view.columns ? view.columns : view.cursor_col);
        }
        std::string bytes;
        for (int col = 0; col < width; ++col) {
            auto c = static_cast<char>(view.cells[static_cast<size_t>(row) * view.columns + col] & 0xFF);
            // NUL cells become spaces so that the trim removes them.
            bytes.push_back(c == 0 ? ' ' : c);
        }
        while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
        text += cp437_to_utf8(bytes);
        if (row < last_row) text += '\n';
    }
    return text;
}

std::string host_console_text(const char* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        auto c = static_cast<uint8_t>(text[i]);
        // Every other byte, 7Fh and 80h-FFh included, is converted on its own through
        // cp437_to_utf8.
        bool passed = (c >= 0x20 && c < 0x7F) || c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D;
        if (passed) {
            out.push_back(static_cast<char>(c));
        } else {
            out += cp437_to_utf8(std::string(1, static_cast<char>(c)));
        }
    }
    return out;
}
