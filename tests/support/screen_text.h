// Reading screen rows in tests: a row comes as UTF-8 text (one character per
// cell, box drawing and the other code page 437 glyphs as several bytes).
#pragma once

#include <string>

// `count` characters (cells) of a UTF-8 row from character `from`.
std::string cells_of(const std::string& utf8, int from, int count);
