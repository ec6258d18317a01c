// Code page 437, the character set of every cell, record, name and printed
// byte, and its Unicode glyphs.
#pragma once

#include <cstdint>
#include <string>

// The glyph a cell shows for a byte: the control codes show their graphic
// forms (01h a smiling face, 07h a bullet, 7Fh a house), 00h and FFh show a
// blank (a space and a no-break space).
char32_t cp437_to_unicode(uint8_t byte);
// UTF-8 text, as source files and tests write it, in CP437 bytes; a
// character without a CP437 form becomes "?". Both the graphic forms and the
// ASCII control characters ("\n", "\a") give the control bytes, so message
// texts keep their line ends.
std::string cp437_from_utf8(const std::string& utf8);
// CP437 bytes as UTF-8 glyphs, the exact inverse of cp437_from_utf8 (byte 00h
// is U+0000 here; screen dumps build their rows from cp437_to_unicode).
std::string cp437_to_utf8(const std::string& bytes);
