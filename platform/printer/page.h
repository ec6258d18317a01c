// A page as the emulated dot-matrix printer laid it out: every character it
// printed, where, and in which style.
//
// Geometry, fixed by the paper and the print head:
//   - Continuous (fan-fold) paper, 8.5 x 11 inches a sheet, 6 lines per
//     inch: a form is LPT_FORM_LINES (66) lines, line 0 at the top of form,
//     which is the top edge of the sheet.
//   - Across a line, positions count in 1/120 inch from the left margin,
//     LPT_LEFT_MARGIN_INCHES from the paper's left edge. A line holds
//     LPT_LINE_UNITS (960 units, 8 inches): 80 characters at 10 per inch.
//   - A character is 12 units wide at normal pitch (10 per inch), 7 when
//     condensed (about 17.1 per inch), twice either in double width (5 and
//     about 8.6 per inch).
//
// Invariants of a PrintedPage:
//   (1) Every character has line < LPT_FORM_LINES and
//       x + lpt_char_width(style) <= LPT_LINE_UNITS.
//   (2) Characters are kept in the order they were printed; one printed
//       later at the same place strikes over the earlier one (both show, as
//       ink does).
//   (3) `column` counts the characters printed since the carriage last
//       returned, whatever their width: the column a text rendering puts
//       them in. Blanks are characters too (an underline runs under them).
#pragma once

#include <cstdint>
#include <vector>

constexpr int LPT_FORM_LINES = 66;
constexpr int LPT_LINE_UNITS = 960;
constexpr int LPT_UNITS_PER_INCH = 120;
constexpr double LPT_PAPER_WIDTH_INCHES = 8.5;
constexpr double LPT_PAPER_HEIGHT_INCHES = 11.0;
constexpr double LPT_LEFT_MARGIN_INCHES = 0.25;

// Character styles, or'ed.
enum : uint8_t {
    LPT_DOUBLE = 0x01,
    LPT_CONDENSED = 0x02,
    LPT_EMPHASIS = 0x04,
    LPT_UNDERLINE = 0x08,
};

// Width of one character in 1/120 inch.
constexpr int lpt_char_width(uint8_t style) {
    return ((style & LPT_CONDENSED) ? 7 : 12) * ((style & LPT_DOUBLE) ? 2 : 1);
}

struct PrintedChar {
    uint8_t byte;   // code page 437
    uint8_t style;  // LPT_DOUBLE ...
    uint16_t line;
    uint16_t column;
    uint16_t x;
};

struct PrintedPage {
    std::vector<PrintedChar> chars;
};
