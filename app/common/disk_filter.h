// The DOS file pattern that cataloguing reads (drive, directory and wildcard
// pattern); the disk-contents browser lists and rewrites it.
#pragma once

#include <cstdint>

constexpr int DISK_FILTER_SIZE = 68;  // at most 67 characters and the NUL
// Every attribute bit: files, hidden and system files, the label, directories.
constexpr uint16_t ALL_ENTRIES = 0x3F;

extern char disk_filter[DISK_FILTER_SIZE];
