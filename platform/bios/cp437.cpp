// Code page 437 and its Unicode glyphs.
//
// Invariants:
//   (1) Every byte has exactly one glyph in kGlyphs, and no two bytes share a
//       glyph, so CP437 -> UTF-8 -> CP437 gives back every byte.
//   (2) The control bytes 01h-1Fh and 7Fh read as their graphic forms (01h is
//       a smiling face); the same control characters written in UTF-8 (a "\n"
//       in a message text) come through as themselves.
//   (3) Byte 00h is U+0000 in text; a cell holding it shows a blank.
#include "platform/bios/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

constexpr std::array<char32_t, 256> kGlyphs = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Other code points that name the same glyph (Greek letters that look alike,
// the ASCII control characters, the plain DEL).
constexpr std::pair<char32_t, uint8_t> kAliases[] = {
    {0x03B2, 0xE1},  // beta for sharp s
    {0x2211, 0xE4},  // n-ary sum for Sigma
    {0x03BC, 0xE6},  // mu for micro
    {0x2126, 0xEA},  // ohm for Omega
    {0x2205, 0xED},  // empty set for phi
    {0x03D5, 0xED},  // phi symbol for phi
    {0x2208, 0xEE},  // element of for epsilon
    {0x007F, 0x7F},  // DEL for the house
};

struct Reverse {
    std::array<std::pair<char32_t, uint8_t>, 256 + 31 + std::size(kAliases)> entries{};
    Reverse() {
        size_t n = 0;
        for (int b = 0; b < 256; ++b) entries[n++] = {kGlyphs[b], static_cast<uint8_t>(b)};
        for (int b = 1; b < 32; ++b) entries[n++] = {static_cast<char32_t>(b), static_cast<uint8_t>(b)};
        for (const auto& alias : kAliases) entries[n++] = alias;
        std::sort(entries.begin(), entries.end());
    }
    int find(char32_t code) const {
        auto it = std::lower_bound(entries.begin(), entries.end(), std::pair<char32_t, uint8_t>{code, 0});
        return it != entries.end() && it->first == code ? it->second : -1;
    }
};

const Reverse& reverse() {
    static const Reverse table;
    return table;
}

void append_utf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes one UTF-8 sequence at `i`; -1 for a malformed one (one byte is skipped).
int32_t next_code(const std::string& s, size_t& i) {
    uint8_t lead = static_cast<uint8_t>(s[i++]);
    if (lead < 0x80) return lead;
    int extra = lead >= 0xF0 && lead < 0xF8 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (extra < 0 || lead >= 0xF8) return -1;
    int32_t code = lead & (0x3F >> extra);
    for (int k = 0; k < extra; ++k) {
        if (i >= s.size() || (static_cast<uint8_t>(s[i]) & 0xC0) != 0x80) return -1;
        code = (code << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
    }
    return code;
}

}  // namespace

char32_t cp437_to_unicode(uint8_t byte) { return byte == 0 ? U' ' : kGlyphs[byte]; }

std::string cp437_from_utf8(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        int32_t code = next_code(utf8, i);
        int byte = code < 0 ? -1 : reverse().find(static_cast<char32_t>(code));
        out += byte < 0 ? '?' : static_cast<char>(byte);
    }
    return out;
}

std::string cp437_to_utf8(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) append_utf8(out, kGlyphs[static_cast<uint8_t>(c)]);
    return out;
}
