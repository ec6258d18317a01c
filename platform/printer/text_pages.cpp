/*
 * Renders pages as plain text: each page's characters are set in a grid of lines and columns,
 * converted from code page 437 to UTF-8, and pages are joined with form feeds.
 */
#include <string>
#include <vector>

#include "platform/bios/cp437.h"
#include "platform/printer/render.h"

namespace {

std::string page_text(const PrintedPage& page) {
    std::vector<std::string> lines;
    for (const PrintedChar& c : page.chars) {
        // Lines and columns grow on demand, padded with blanks; lines after the last printed one
        // never appear.
        if (c.line >= lines.size()) lines.resize(c.line + 1u);
        std::string& line = lines[c.line];
        if (c.column >= line.size()) line.resize(c.column + 1u, ' ');
        // A blank never covers a printed character.
        if (c.byte != ' ') line[c.column] = static_cast<char>(c.byte);
    }
    std::string text;
    for (const std::string& line : lines) text += cp437_to_utf8(line) + "\n";
    return text;
}

}  // namespace

std::string lpt_text(const std::vector<PrintedPage>& pages) {
    std::string text;
    for (size_t i = 0; i < pages.size(); ++i) {
        // A form feed goes between pages only, not after the last.
        if (i > 0) text += '\f';
        text += page_text(pages[i]);
    }
    return text;
}
