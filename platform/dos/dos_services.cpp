// Free space, file date and time, the date and time of day, and interrupt vectors.
#include <cstdio>

#include "platform/bios/pc.h"
#include "platform/bios/timer.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_internal.h"

// A drive of 0 means the current drive, and 1 means A:. For example, 3 becomes number 2, which is
// C:. On an error, none of the outputs are written.
int dos_get_free_space(int drive, uint16_t* sectors_per_cluster, uint16_t* available_clusters,
                       uint16_t* bytes_per_sector, uint16_t* total_clusters) {
    int number = drive == 0 ? dos_get_drive() : drive - 1;
    DosFreeSpace space{};
    int error = on_drive(number, false, [&](Drive* target) { return target->free_space(&space); });
    if (error) return error;
    *sectors_per_cluster = space.sectors_per_cluster;
    *available_clusters = space.available_clusters;
    *bytes_per_sector = space.bytes_per_sector;
    *total_clusters = space.total_clusters;
    return 0;
}

// std::tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1. The weekday is
// passed on as 0 for Sunday.
void dos_get_date(int* year, int* month, int* day, int* weekday) {
    std::tm now = clock_now();
    *year = now.tm_year + 1900;
    *month = now.tm_mon + 1;
    *day = now.tm_mday;
    *weekday = now.tm_wday;
}

// Writes MM/DD/YY and a terminator, 9 bytes in all, so the buffer must hold at least 9. Each field
// is taken modulo 100, so tm_year 125 prints as 25.
void dos_date_string(char* buffer) {
    std::tm now = clock_now();
    auto two_digits = [](int value) { return static_cast<unsigned>(value) % 100u; };
    std::snprintf(buffer, 9, "%02u/%02u/%02u", two_digits(now.tm_mon + 1), two_digits(now.tm_mday),
                  two_digits(now.tm_year));
}

DosInterruptRoutine dos_get_vector(uint8_t number) {
    return get_vector(number);
}

void dos_set_vector(uint8_t number, DosInterruptRoutine routine) {
    set_vector(number, routine);
}
