// The laid-out pages as documents people read: plain text, PDF and PNG.
//
// Text: each page's lines up to its last printed one, in the columns the
// characters were printed in (a character struck over a printed one wins
// unless it is a blank), code page 437 written as UTF-8, a line end after
// every line, a form feed between pages.
//
// PDF and PNG: 8.5 x 11 inch pages drawn as the printer put the ink: the
// pitch of each character, emphasis in bold, underlines, and the box, block
// and shade characters as lines and areas. The font is DejaVu Sans Mono
// (regular and bold), found through fontconfig or in Debian's DejaVu folder.
// PNG pages are LPT_PNG_DPI dots per inch.
#pragma once

#include <string>
#include <vector>

#include "platform/printer/page.h"

enum class LptFormat { Text, Pdf, Png };
constexpr int LPT_PNG_DPI = 150;

// The format a file name asks for by its extension (.txt, .pdf or .png, in
// any case); false for any other name.
bool lpt_format_of(const std::string& name, LptFormat* format);

std::string lpt_text(const std::vector<PrintedPage>& pages);

// Writes the pages to `path`, a PNG document as one file a page: `path`
// without its extension, then "-001.png", "-002.png", ... (lpt_png_page).
// 0, or -1 with the reason in *error.
int lpt_write(const std::vector<PrintedPage>& pages, LptFormat format, const std::string& path,
              std::string* error);
std::string lpt_png_page(const std::string& path, int page);

// Whether the font of PDF and PNG pages is installed; false with a message
// that says what to install.
bool lpt_font_available(std::string* error);
