// Code page 437, the character set of every cell, record, name and printed
// byte, and its Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>

// The glyph a cell shows for a byte (0 and the control codes show their
// graphic forms: 01h is a smiling face, 07h a bullet, and so on).
char32_t cp437_to_unicode(uint8_t byte);
// UTF-8 text, as source files and tests write it, in CP437 bytes; a
// character without a CP437 form becomes "?".
std::string cp437_from_utf8(const std::string& utf8);
// CP437 bytes as UTF-8 glyphs (the screen dump form).
std::string cp437_to_utf8(const std::string& bytes);
