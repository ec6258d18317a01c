// Reading the directory that disk_filter names into the browser's table, and
// the bubble sort that orders it by the chosen key (entries that compare
// equal keep the order DOS returned them in).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "app/common/disk_filter.h"
#include "app/common/prompts.h"
#include "app/diskbrowser/disk_browser.h"
#include "screen/keys.h"

dir_entry* dir_table[DIR_MAX_FILES + DIR_MAX_DIRECTORIES + 1];
unsigned dir_file_count = 0;
unsigned dir_directory_count = 0;
unsigned dir_entry_count = 0;
uint32_t dir_total_bytes = 0;

namespace {

// Byte by byte as signed characters, up to the first difference or the end.
int compare_text(const char* a, const char* b, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        signed char x = static_cast<signed char>(a[i]), y = static_cast<signed char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
    }
    return 0;
}

bool greater(const dir_entry* a, const dir_entry* b, int key) {
    switch (key) {
        case SORT_EXTENSION:
            return compare_text(a->extension, b->extension, sizeof a->extension) > 0;
        case SORT_SIZE:
            return a->find.size > b->find.size;
        case SORT_DATE:
            return a->find.date > b->find.date;
        case SORT_TIME:
            return a->find.time > b->find.time;
        default:
            return compare_text(a->find.name, b->find.name, sizeof a->find.name) > 0;
    }
}

void bubble_sort(int key) {
    for (unsigned end = dir_entry_count; end > 1; --end) {
        bool swapped = false;
        for (unsigned i = 0; i + 1 < end; ++i) {
            if (greater(dir_table[i], dir_table[i + 1], key)) {
                std::swap(dir_table[i], dir_table[i + 1]);
                swapped = true;
            }
        }
        if (!swapped) break;
    }
}

// Copies at most size - 1 bytes of `text` and a NUL.
void put_text(char* buffer, size_t size, const char* text, size_t length) {
    length = std::min(length, size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// A bare drive gets "\*.*"; a name without wildcards that ends in "\" or
// names no file (a directory, or nothing) gets "\" when it lacks one and
// "*.*". Anything else, a single file among them, is used as it is.
std::string normalised(const char* filter) {
    std::string pattern = filter;
    if (pattern.size() == 2 && pattern[1] == ':') return pattern + "\\*.*";
    if (pattern.find_first_of("*?") != std::string::npos) return pattern;
    bool ends_in_slash = !pattern.empty() && pattern.back() == '\\';
    DosFindRecord probe;
    if (!ends_in_slash && dos_find_first(pattern.c_str(), DOS_ATTR_HIDDEN | DOS_ATTR_SYSTEM, &probe) == 0)
        return pattern;
    if (!ends_in_slash) pattern += '\\';
    return pattern + "*.*";
}

}  // namespace

bool is_directory_entry(const dir_entry* entry) {
    return entry->find.attribute == DOS_ATTR_DIRECTORY;
}

bool is_parent_entry(const dir_entry* entry) {
    return is_directory_entry(entry) && (entry->base[0] == '\0' || entry->base[0] == '.');
}

void free_directory() {
    for (unsigned i = 0; i < dir_entry_count; ++i) delete dir_table[i];
    std::fill(std::begin(dir_table), std::end(dir_table), nullptr);
    dir_file_count = dir_directory_count = dir_entry_count = 0;
    dir_total_bytes = 0;
}

void read_directory(char* filter, int key) {
    free_directory();
    std::string pattern = normalised(filter);
    // A pattern that no longer fits the buffer is listed as it was.
    if (pattern.size() < DISK_FILTER_SIZE) {
        std::memcpy(filter, pattern.c_str(), pattern.size() + 1);
    } else {
        pattern = filter;
    }
    char drive = static_cast<char>('A' + dos_get_drive());
    if (pattern.size() >= 2 && pattern[1] == ':') drive = pattern[0];
    if (drive >= 'a' && drive <= 'z') drive = static_cast<char>(drive - 'a' + 'A');

    DosFindRecord found;
    for (int error = dos_find_first(pattern.c_str(), ALL_ENTRIES, &found); error == 0;
         error = dos_find_next(&found)) {
        bool directory = found.attribute == DOS_ATTR_DIRECTORY;
        if (directory ? dir_directory_count >= DIR_MAX_DIRECTORIES : dir_file_count >= DIR_MAX_FILES) break;
        dir_entry* entry = new (std::nothrow) dir_entry{};
        if (!entry) {
            show_status_message("OUT OF MEMORY ... Press any key");
            get_key();
            break;
        }
        entry->find = found;
        entry->drive = drive;
        std::string name(found.name, strnlen(found.name, sizeof found.name));
        size_t dot = name.rfind('.');
        put_text(entry->base, sizeof entry->base, name.c_str(), std::min(dot, name.size()));
        if (dot != std::string::npos)
            put_text(entry->extension, sizeof entry->extension, name.c_str() + dot + 1,
                     name.size() - dot - 1);
        dir_table[dir_entry_count++] = entry;
        if (directory) {
            ++dir_directory_count;
        } else {
            ++dir_file_count;
            dir_total_bytes += found.size;
        }
    }
    bubble_sort(key);
}
