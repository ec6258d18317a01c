// The listing of the disk browser: one line per entry in the listing screen,
// written by teletype output (so in capitals), the totals line beneath, and
// the same line drawn straight into the window for the cursor bar.
//
// A line, 48 characters: base name (8), extension (3), the size column (9:
// the size, or <VOLID>, <PARENT>, <DIR>), the date text (13) and the time
// text (10). Its colour tells the kind: the volume label blue, a parent
// directory green, another directory red, a file black; always on white.
#include <cstdio>

#include "app/diskbrowser/disk_browser.h"
#include "screen/display.h"
#include "screen/window.h"

TtySettings listing_settings = {
    0,             // not raw
    4,             // a TAB gives four blanks
    TTY_LINES_LF,  // LF starts the next line, CR is refused
    4,             // a backspace stores character 8
    TTY_CASE_UPPER,
    {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},  // 0-19 stored, 20-31 ignored
    0,                                                             // DEL ignored
};

namespace {

const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

int colour_of(const dir_entry* entry) {
    if (entry->find.attribute == DOS_ATTR_VOLUME) return clr_blue;
    if (is_parent_entry(entry)) return clr_green;
    if (is_directory_entry(entry)) return clr_red;
    return clr_black;
}

// The size column's text into 12 bytes.
const char* size_text(const dir_entry* entry, char* text) {
    if (entry->find.attribute == DOS_ATTR_VOLUME) return "<VOLID>";
    if (is_parent_entry(entry)) return "<PARENT>";
    if (is_directory_entry(entry)) return "<DIR>";
    std::snprintf(text, 12, "%9lu", static_cast<unsigned long>(entry->find.size));
    return text;
}

}  // namespace

// A month outside 1-12 (a damaged date) shows as "???", as month 0 does.
char* format_listing_date(uint16_t date, char* text) {
    unsigned month = (date >> 5) & 0x0F;
    const char* name = month >= 1 && month <= 12 ? MONTHS[month - 1] : "???";
    std::snprintf(text, LISTING_TEXT_SIZE, "%2u %3s %u", date & 0x1Fu, name, 1980u + (date >> 9));
    return text;
}

char* format_listing_time(uint16_t time, char* text) {
    unsigned hour = time >> 11;
    unsigned twelve = hour % 12 == 0 ? 12 : hour % 12;
    std::snprintf(text, LISTING_TEXT_SIZE, "%2u:%02u %2cm", twelve, (time >> 5) & 0x3Fu,
                  hour < 12 ? 'a' : 'p');
    return text;
}

void show_listing(VirtualScreen* listing) {
    for (unsigned i = 0; i < dir_entry_count; ++i) {
        const dir_entry* entry = dir_table[i];
        char size[12], date[LISTING_TEXT_SIZE], time[LISTING_TEXT_SIZE];
        vscr_tty_printf(listing, colour_of(entry), clr_white, " %-8.8s %-3.3s %9.9s  %-13.13s%10.10s\n",
                        entry->base, entry->extension, size_text(entry, size),
                        format_listing_date(entry->find.date, date),
                        format_listing_time(entry->find.time, time));
    }
    if (dir_file_count + dir_directory_count > 0)
        vscr_tty_printf(listing, clr_black, clr_white, "\n %u Files, %lu Total Bytes, %u Sub-directories.\n",
                        dir_file_count, static_cast<unsigned long>(dir_total_bytes), dir_directory_count);
}

void show_bar(Window* window, const dir_entry* entry, int row, bool highlighted) {
    char size[12], date[LISTING_TEXT_SIZE], time[LISTING_TEXT_SIZE];
    int fg = highlighted ? clr_white : colour_of(entry);
    int bg = highlighted ? clr_cyan : clr_white;
    win_printf(window, 2, row, fg, bg, " %-8.8s %-3.3s %9.9s  %-13.13s%10.10s  ", entry->base,
               entry->extension, size_text(entry, size), format_listing_date(entry->find.date, date),
               format_listing_time(entry->find.time, time));
}
