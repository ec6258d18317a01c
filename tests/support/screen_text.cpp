/*
 * Picks whole UTF-8 characters by cell index, sizing each from its lead byte and keeping those
 * from `from` up to from + count.
 */
#include "tests/support/screen_text.h"

std::string cells_of(const std::string& utf8, int from, int count) {
    std::string out;
    int index = 0;
    for (size_t i = 0; i < utf8.size(); ++index) {
        unsigned char lead = static_cast<unsigned char>(utf8[i]);
        size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (index >= from && index < from + count) out += utf8.substr(i, length);
        i += length;
    }
    return out;
}
