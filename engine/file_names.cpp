// Database names to fully qualified file names.
//
// A fully qualified name is the drive letter and colon, an absolute
// directory that starts and ends with "\", the base name and the extension,
// all in upper case, at most 77 characters. Two spellings of one database
// ("data", "DATA", ".\data", "c:/work/data.db") give the same name, which is
// how the engine knows that a database is open.
#include <cstring>
#include <string>

#include "engine/db_internal.h"
#include "platform/dos/dos.h"

namespace {

constexpr size_t MAX_DIRECTORY_TEXT = 63;
constexpr size_t MAX_ABSOLUTE_DIRECTORY = 64;
constexpr size_t MAX_BASE = 8;
constexpr size_t MAX_EXTENSION = 4;
constexpr size_t MAX_NAME = FILE_NAME_SIZE - 1;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_dot_component(const std::string& s) {
    return s == "." || s == "..";
}

// Removes the last component of an absolute directory "\A\B\" -> "\A\";
// false at the root.
bool drop_last_component(std::string& directory) {
    if (directory.size() <= 1) return false;
    size_t cut = directory.find_last_of('\\', directory.size() - 2);
    directory.resize(cut + 1);
    return true;
}

}  // namespace

int names_equal(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (lower(*a) != lower(*b)) return 0;
        if (*a == '\0') return 1;
    }
}

int make_file_name(char* name, const char* extension, char* out) {
    for (char* p = name; *p; ++p) {
        if (*p == '/') *p = '\\';
    }
    std::string rest = name;

    char drive_letter;
    if (size_t colon = rest.find(':'); colon != std::string::npos) {
        char letter = upper(rest[0]);
        if (colon != 1 || letter < 'A' || letter > 'Z') return -1;
        drive_letter = letter;
        rest.erase(0, 2);
    } else {
        int drive = dos_get_drive();
        if (drive < 0 || drive > 25) return -1;
        drive_letter = static_cast<char>('A' + drive);
    }

    std::string directory;
    std::string last;
    if (size_t slash = rest.rfind('\\'); slash != std::string::npos) {
        directory = rest.substr(0, slash + 1);
        last = rest.substr(slash + 1);
    } else {
        last = rest;
    }
    // A last component "." or ".." names a directory, not a base name.
    if (is_dot_component(last)) {
        directory += last;
        last.clear();
    }
    if (directory.size() > MAX_DIRECTORY_TEXT) return -1;
    if (!directory.empty() && directory.back() != '\\') directory += '\\';

    std::string absolute;
    if (!directory.empty() && directory[0] == '\\') {
        absolute = directory;
    } else {
        char current[64] = {};
        if (dos_get_directory(drive_letter - 'A' + 1, current) != DOSERR_NONE) return -1;
        current[63] = '\0';
        absolute = "\\";
        if (current[0] != '\0') absolute += std::string(current) + "\\";
        std::string relative = directory;
        for (;;) {
            if (relative.starts_with(".\\")) {
                relative.erase(0, 2);
            } else if (relative.starts_with("..\\")) {
                relative.erase(0, 3);
                if (!drop_last_component(absolute)) return -1;
            } else {
                break;
            }
        }
        absolute += relative;
    }
    if (absolute.size() > MAX_ABSOLUTE_DIRECTORY) return -1;

    std::string base = last;
    std::string given_extension;
    if (size_t dot = last.rfind('.'); dot != std::string::npos) {
        base = last.substr(0, dot);
        if (dot + 1 < last.size()) given_extension = last.substr(dot);
    }
    if (base.size() > MAX_BASE || given_extension.size() > MAX_EXTENSION) return -1;

    std::string result = std::string(1, drive_letter) + ":" + absolute + base + given_extension;
    for (char& c : result) c = upper(c);
    if (result.size() > MAX_NAME) return -1;

    size_t stop = result.find_last_of('\\');
    size_t dot = result.find_last_of('.');
    if (dot != std::string::npos && dot > stop) result.resize(dot);
    result += extension;
    if (result.size() > MAX_NAME) return -1;

    std::memcpy(out, result.c_str(), result.size() + 1);
    return 1;
}
