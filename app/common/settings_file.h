// Reading kestl.ini's two settings from an open file (the format is stated in
// config.cpp).
#pragma once

#include <cstdint>

#include "app/common/config.h"

struct Settings {
    bool path_read = false;  // a usable data path was read into `path`
    char path[DATA_PATH_SIZE] = "";
    bool type_read = false;  // a digit was read into `type`
    int type = 0;
};

// Reads "%s %1i" from the DOS file `handle` at its current position. The path
// has its trailing backslashes removed (a lone "\" stays).
Settings read_settings(int16_t handle);
