// Code page 437 and UTF-8.
#include "platform/bios/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    // Every byte value 00h to FFh, in order, must come back unchanged after a trip through UTF-8.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    std::string utf8 = cp437_to_utf8(all);
    EXPECT_EQ(cp437_from_utf8(utf8), all);
    // 256 distinct glyphs.
    std::set<char32_t> glyphs;
    // Byte 0 is left out because the next test gives it the same glyph as byte 20h, so bytes 1 to
    // 255 must give 255 different code points.
    for (int b = 1; b < 256; ++b) glyphs.insert(cp437_to_unicode(static_cast<uint8_t>(b)));
    EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, GlyphsOfTheSpecialBytes) {
    struct Case {
        uint8_t byte;
        char32_t glyph;
    };
    const Case cases[] = {
        {0x00, U' '},     {0x01, U'\u263A'}, {0x02, U'\u263B'}, {0x07, U'\u2022'}, {0x0D, U'\u266A'},
        {0x1A, U'\u2192'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
        {0xE6, U'\u00B5'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    // std::hex makes the failing byte appear in hexadecimal, as it is written in the table.
    for (const Case& c : cases) EXPECT_EQ(cp437_to_unicode(c.byte), c.glyph) << std::hex << int(c.byte);
}

TEST(Cp437, BoxDrawingTextsOfTheScreens) {
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"┤ ERROR ERROR ├", "\xB4 ERROR ERROR \xC3"},
        {"╡╞", "\xB5\xC6"},
        {"│<A>bort│<R>etry│<I>gnore│", "\xB3<A>bort\xB3<R>etry\xB3<I>gnore\xB3"},
        {"┌─┐│┘└", "\xDA\xC4\xBF\xB3\xD9\xC0"},
        {"╔═╗║╝╚", "\xC9\xCD\xBB\xBA\xBC\xC8"},
        {"╓─╖║╜╙", "\xD6\xC4\xB7\xBA\xBD\xD3"},
        {"╒═╕│╛╘", "\xD5\xCD\xB8\xB3\xBE\xD4"},
        {"├─────┤", "\xC3\xC4\xC4\xC4\xC4\xC4\xB4"},
        {"█▄▌▐▀░▒▓", "\xDB\xDC\xDD\xDE\xDF\xB0\xB1\xB2"},
    };
    // Each case is checked in both directions, so a glyph that decodes correctly but encodes to
    // another byte still fails.
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_from_utf8(c.utf8), c.bytes) << c.utf8;
        EXPECT_EQ(cp437_to_utf8(c.bytes), c.utf8);
    }
}

TEST(Cp437, ControlCharactersAndStrangers) {
    // Control characters written as themselves pass through unchanged, while the next line shows
    // that their glyphs also encode to the same control bytes.
    EXPECT_EQ(cp437_from_utf8("\nPlease\a\r\t"), "\nPlease\a\r\t");
    EXPECT_EQ(cp437_from_utf8("☺•◙"), "\x01\x07\x0A");
    EXPECT_EQ(cp437_from_utf8("Crème brûlée"), "Cr\x8Ame br\x96l\x82\x65");
    EXPECT_EQ(cp437_from_utf8("β μ Ω"), "\xE1 \xE6 \xEA");  // look-alike Greek letters
    // A character with no byte in the code page becomes a single '?', even a four-byte UTF-8
    // sequence.
    EXPECT_EQ(cp437_from_utf8("€ 😀"), "? ?");
    // A stray byte and a sequence cut off at the end of the input each become one '?'.
    EXPECT_EQ(cp437_from_utf8("a\xFF" "b\xC3"), "a?b?");   // broken UTF-8
    // A three-byte sequence missing its last byte still gives only one '?', not one per byte.
    EXPECT_EQ(cp437_from_utf8("\xE2\x94"), "?");
    // The string is built with an explicit length so the NUL is kept, and it must pass through as
    // NUL.
    EXPECT_EQ(cp437_from_utf8(std::string("\0x", 2)), std::string("\0x", 2));
}

}  // namespace
