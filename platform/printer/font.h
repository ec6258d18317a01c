// DejaVu Sans Mono, regular and bold, for the PDF and PNG pages: found
// through fontconfig, or in Debian's DejaVu folder when fontconfig does not
// know it; loaded once for the process and kept to its end.
#pragma once

#include <cairo.h>

#include <array>
#include <string>

struct LptFonts {
    cairo_font_face_t* regular;
    cairo_font_face_t* bold;
    // The glyph of each code page 437 byte in either face (0 where it has none).
    std::array<unsigned long, 256> regular_glyphs;
    std::array<unsigned long, 256> bold_glyphs;
    double advance_em;  // the advance of every glyph, in em (a monospaced face)
};

// The fonts, or null with a message saying what to install. Safe from any
// thread.
const LptFonts* lpt_fonts(std::string* error);
