// What the Epson Compatible type (printer type 0) sends: its control strings
// and texts as print_string sends them, with their zero, and a line end.
#pragma once

#include <string>

// A string as print_string sends it.
inline std::string z(const std::string& s) {
    return s + '\0';
}

inline const std::string RESET = z("\x1B\x40"), DOUBLE_ON_ = z("\x1B\x57\x01"), DOUBLE_OFF_ = z("\x1B\x57"),
                         CONDENSED_ON_ = z("\x1B\x0F"), CONDENSED_OFF_ = z("\x1B\x12"),
                         EMPHASIS_ON_ = z("\x1B\x47"), EMPHASIS_OFF_ = z("\x1B\x48"),
                         UNDERLINE_ON_ = z("\x1B\x2D\x01"), UNDERLINE_OFF_ = z("\x1B\x2D");
inline const std::string END = "\r\n";
