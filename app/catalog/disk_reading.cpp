// DOS date and time words, as directory entries carry them:
//   date  bits 15-9 year - 1980, bits 8-5 month, bits 4-0 day
//   time  bits 15-11 hour, bits 10-5 minute, bits 4-0 seconds / 2
// Entries shown and stored by this program give the year in two digits
// (1990 and 2090 both read 90), as the two-character dateyr field holds it.
#include "app/catalog/disk_reading.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/prompts.h"
#include "app/common/screens.h"
#include "app/common/text.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/keys.h"
#include "screen/window.h"

namespace {

// Copies at most size - 1 bytes of `text` and a NUL into `buffer`.
void put_field(char* buffer, size_t size, const char* text) {
    // Copies at most size - 1 bytes, so a longer text is cut to fit: with size 4, "ABCDEF" becomes
    // "ABC". The size must be at least 1, since the NUL always goes at buffer[n].
    size_t n = strnlen(text, size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

// Takes the capacity from the array type, so every call with a field buffer passes that buffer's
// own size.
template <size_t N>
void put_field(char (&buffer)[N], const char* text) {
    put_field(buffer, N, text);
}

// Two characters of a formatted date from `at`.
template <size_t N>
void put_part(char (&buffer)[N], const char* text, size_t at) {
    // The buffer must hold two characters and a NUL. The text is not checked for length: callers
    // pass the "MM/DD/YY" text of format_entry_date, where offsets 0, 3 and 6 are the month, day
    // and year.
    static_assert(N >= 3);
    std::memcpy(buffer, text + at, 2);
    buffer[2] = '\0';
}

// A volume label as DOS's VOL and DIR show it: the directory search gives a
// label of more than eight characters as an 8.3 name ("WORD PRO.C"), but the
// label has no dot ("WORD PROC").
std::string label_text(const char* name) {
    std::string label = name;
    if (label.size() > 8 && label[8] == '.') label.erase(8, 1);
    return label;
}

}  // namespace

// Unpacks the fields with shifts and masks. Example: 0x2A61 has year bits 21, month 3 and day 1,
// giving 2001 and the text "03/01/01". The seven year bits cover 1980 to 2107, and only year % 100
// is kept. text must hold ENTRY_TEXT_SIZE bytes.
char* format_entry_date(uint16_t word, char* text) {
    int month = (word >> 5) & 0x0F;
    int day = word & 0x1F;
    int year = ((word >> 9) & 0x7F) + 1980;
    std::snprintf(text, ENTRY_TEXT_SIZE, "%2.2d/%2.2d/%2.2d", month, day, year % 100);
    return text;
}

// The two-second field is dropped, and the hour is taken modulo 12. 0x6000 is hour 12 with zero
// minutes, so hours 0 to 11 read "am" and 12 to 23 read "pm". Example: 14:30 is 0x73C0, which
// gives "02:30 pm".
char* format_entry_time(uint16_t word, char* text) {
    int hour = ((word >> 11) & 0x1F) % 12;
    int minute = (word >> 5) & 0x3F;
    std::snprintf(text, ENTRY_TEXT_SIZE, "%2.2d:%2.2d %cm", hour, minute, word < 0x6000 ? 'a' : 'p');
    return text;
}

void ask_disk_filter() {
    // The buffer starts out as "A:\*.*" and is then edited in place on the status line.
    std::snprintf(disk_filter, sizeof disk_filter, "A:\\%s", "*.*");
    // The field follows the prompt's question mark (the prompt runs from
    // column 1 to 42 and a blank), its brackets at columns 43 and 79.
    show_status_message("Enter FILTER ie., [C:*.EXE, F???.*, etc.]? ");
    std::string field = "[" + std::string(DISK_FILTER_WIDTH, '_') + "]";
    screen_put_text(43, 23, clr_light_blue, clr_light_grey, field.c_str());
    edit_line(45, 24, DISK_FILTER_WIDTH, disk_filter, EDIT_ANY);
    size_t length = std::strlen(disk_filter);
    // A filter ending in a backslash gets "*.*" appended, so "C:\DOCS\" becomes "C:\DOCS\*.*". The
    // size test leaves room for the three characters and the NUL.
    if (length > 0 && disk_filter[length - 1] == '\\' && length + 3 < sizeof disk_filter)
        std::strcat(disk_filter, "*.*");
}

int disk_filter_drive() {
    // The drive number is the filter's first character code minus 64: 'A' is 1, 'B' is 2 and '@'
    // is 0. It is not uppercased first.
    return static_cast<unsigned char>(disk_filter[0]) - 64;
}

int select_disk_drive() {
    for (;;) {
        ask_disk_filter();
        int drive = disk_filter_drive();
        if (drive >= 0 && drive <= logical_drives) break;
        beep();
        show_status_message("Drive is not available on this system .. Press any key");
        get_key();
    }
    // Filters on a drive letter coded 'C' or above go straight on with 0. Lower letters wait for
    // Enter (0) or Esc (-1) after the diskette prompt.
    if (disk_filter[0] >= 'C') return 0;
    show_status_message(" Insert DISKETTE into Drive A: .... <ENTER> continue  <ESC> cancel");
    for (;;) {
        int key = get_key();
        if (key == KEY_ENTER) return 0;
        if (key == KEY_ESC) return -1;
        beep();
    }
}

void read_disk_statistics() {
    FieldBuffers& f = field_buffers;
    // DOS kept these in 16 and 32 bits; a large directory (a FAT16
    // sub-directory or a host directory) would wrap them.
    uint32_t files = 0, directories = 0;
    long long used = 0, free_bytes = 0;

    uint16_t sectors_per_cluster = 0, available = 0, bytes_per_sector = 0, total = 0;
    // The product is widened to long long before the multiplication, so it cannot overflow int.
    // When the call fails, free_bytes stays 0.
    if (dos_get_free_space(disk_filter_drive(), &sectors_per_cluster, &available, &bytes_per_sector,
                           &total) == 0)
        free_bytes = static_cast<long long>(available) * sectors_per_cluster * bytes_per_sector;

    DosFindRecord entry;
    for (int found = dos_find_first(disk_filter, ALL_ENTRIES, &entry); found == 0;
         found = dos_find_next(&entry)) {
        // The directory bit is tested first, so an entry with both bits set counts as a
        // sub-directory. Every entry's size, label and directories included, is added to used.
        if (entry.attribute & DOS_ATTR_DIRECTORY) {
            ++directories;
        } else if (entry.attribute & DOS_ATTR_VOLUME) {
            put_field(f.volumeid, label_text(entry.name).c_str());
            char date[ENTRY_TEXT_SIZE];
            format_entry_date(entry.date, date);
            put_part(f.datemo, date, 0);
            put_part(f.dateda, date, 3);
            put_part(f.dateyr, date, 6);
        } else {
            ++files;
        }
        used += entry.size;
    }
    // volumeid is not cleared here. "NO LABEL" only replaces it when it was already empty on entry
    // and no label entry set it.
    if (f.volumeid[0] == '\0') {
        put_field(f.volumeid, "NO LABEL");
        f.datemo[0] = f.dateda[0] = f.dateyr[0] = '\0';
    }
    std::snprintf(f.used, sizeof f.used, "%lld", used);
    std::snprintf(f.avail, sizeof f.avail, "%lld", free_bytes);
    std::snprintf(f.no_files, sizeof f.no_files, "%u", files);
    std::snprintf(f.no_dir, sizeof f.no_dir, "%u", directories);
}

void show_disk_information() {
    FieldBuffers& f = field_buffers;
    Window* w = catalog_window;
    const int fg = clr_black, bg = clr_white;
    win_fill(w, nullptr, fg, bg, ' ');
    win_put_text(w, 2, 1, fg, bg, "#");
    win_printf(w, 3, 1, fg, bg, "%s", f.diskno);
    // Centres the title on column 32: a 10-character title starts at column 27.
    win_put_text(w, 32 - static_cast<int>(std::strlen(f.disktitle)) / 2, 1, fg, bg, f.disktitle);
    win_put_text(w, 54, 1, fg, bg, "Tray: ");
    win_put_text(w, 60, 1, fg, bg, f.disktray);

    win_put_text(w, 2, 2, fg, bg, "Volume Label:");
    win_printf(w, 15, 2, fg, bg, "%-13s     Created on %2s/%2s/%2s", f.volumeid, f.datemo, f.dateda,
               f.dateyr);

    win_put_text(w, 4, 3, fg, bg, "Bytes used: ");
    win_printf(w, 16, 3, fg, bg, "%8s", f.used);
    win_put_text(w, 29, 3, fg, bg, "Free: ");
    win_printf(w, 35, 3, fg, bg, "%8s", f.avail);
    win_put_text(w, 49, 3, fg, bg, "Date: ");
    dos_date_string(f.labeldate);
    win_put_text(w, 55, 3, fg, bg, f.labeldate);

    win_put_text(w, 9, 4, fg, bg, "Files: ");
    win_put_text(w, 16, 4, fg, bg, f.no_files);
    win_put_text(w, 38, 4, fg, bg, "Sub-directories: ");
    win_put_text(w, 55, 4, fg, bg, f.no_dir);

    win_put_text(w, 6, 5, fg, bg, "Category: ");
    win_printf(w, 16, 5, fg, bg, "%-15s", f.disk_cat);
    win_put_text(w, 39, 5, fg, bg, "Subject: ");
    win_printf(w, 48, 5, fg, bg, "%-15s", f.disk_sub);

    win_put_text(w, -1, 6, fg, bg, f.comment1);
}

// Fills the file record's fields from one directory entry and shows them on row 3 of file_window.
// It returns the entry's size. A directory entry is typed before the volume test, as in
// read_disk_statistics.
uint32_t format_file_entry(const DosFindRecord& entry) {
    FieldBuffers& f = field_buffers;
    format_entry_date(entry.date, f.date);
    format_entry_time(entry.time, f.time);
    if (entry.attribute & DOS_ATTR_DIRECTORY) {
        put_field(f.type, "Directory");
        put_field(f.size, "<DIR>");
    } else if (entry.attribute & DOS_ATTR_VOLUME) {
        put_field(f.type, "Volume ID");
        put_field(f.size, "<VOLID>");
    } else {
        put_field(f.type, "File");
        // Files get a zero-padded eight-digit size: 1234 bytes gives "00001234".
        std::snprintf(f.size, sizeof f.size, "%8.8lu", static_cast<unsigned long>(entry.size));
    }
    // Only a label entry that is not also a directory has its name passed through label_text,
    // which drops the 8.3 dot.
    put_field(f.filename, entry.attribute & DOS_ATTR_VOLUME && !(entry.attribute & DOS_ATTR_DIRECTORY)
                              ? label_text(entry.name).c_str()
                              : entry.name);
    put_field(f.read, entry.attribute & DOS_ATTR_READ_ONLY ? "*" : "");
    put_field(f.hidden, entry.attribute & DOS_ATTR_HIDDEN ? "*" : "");
    put_field(f.system, entry.attribute & DOS_ATTR_SYSTEM ? "*" : "");
    put_field(f.archive, entry.attribute & DOS_ATTR_ARCHIVE ? "*" : "");
    // "NO " carries a trailing blank so the four flag columns keep the width of "YES".
    auto yes_no = [&](uint8_t bit) { return entry.attribute & bit ? "YES" : "NO "; };
    win_printf(file_window, 4, 3, clr_red, clr_white,
               "%-12.12s  %8.8s  %-8.8s   %-8.8s    %3s   %3s    %3s    %3s", f.filename, f.size, f.date,
               f.time, yes_no(DOS_ATTR_READ_ONLY), yes_no(DOS_ATTR_HIDDEN), yes_no(DOS_ATTR_SYSTEM),
               yes_no(DOS_ATTR_ARCHIVE));
    return entry.size;
}
