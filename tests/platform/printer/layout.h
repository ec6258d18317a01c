// Laid-out pages as text a test can compare: one line per run of printed
// characters of one style that follow one another on a line,
//   <line>:<x> <styles> "<characters>"
// with the styles D (double width), C (condensed), E (emphasis), U
// (underline) or "-", and "=== page N" before each page's runs.
#pragma once

#include <string>
#include <vector>

#include "platform/printer/interpreter.h"

inline std::string layout(const std::vector<PrintedPage>& pages) {
    std::string out;
    for (size_t p = 0; p < pages.size(); ++p) {
        out += "=== page " + std::to_string(p + 1) + "\n";
        const PrintedChar* last = nullptr;
        for (const PrintedChar& c : pages[p].chars) {
            bool joins = last && last->line == c.line && last->style == c.style &&
                         last->x + lpt_char_width(last->style) == c.x;
            if (!joins) {
                if (last) out += "\"\n";
                std::string styles;
                if (c.style & LPT_DOUBLE) styles += 'D';
                if (c.style & LPT_CONDENSED) styles += 'C';
                if (c.style & LPT_EMPHASIS) styles += 'E';
                if (c.style & LPT_UNDERLINE) styles += 'U';
                out += std::to_string(c.line) + ":" + std::to_string(c.x) + " " +
                       (styles.empty() ? "-" : styles) + " \"";
            }
            out += static_cast<char>(c.byte);
            last = &c;
        }
        if (last) out += "\"\n";
    }
    return out;
}

inline std::string layout_of(LptModel model, const std::string& bytes) {
    LptInterpreter interpreter(model);
    interpreter.put(bytes);
    return layout(interpreter.finish());
}
