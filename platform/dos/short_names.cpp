/*
 * Maps host file names to DOS 8.3 names. is_short_name and normalised_short_name check names
 * against the DOS character set and cut them to size. short_names_of upper-cases each name that
 * already fits, and gives every other name an alias from alias_of: two name characters, a 16-bit
 * hash of the whole name as four hex digits, a "~" number and a cut extension.
 */
#include "platform/dos/short_names.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>

namespace {

// Bytes of 128 and up never count, so a name holding them is long and gets an alias.
bool is_name_char(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return true;
    if (c >= 'a' && c <= 'z') return true;
    if (c >= '0' && c <= '9') return true;
    static const std::string specials = "$%'-_@~`!(){}^#&";
    return c < 128 && specials.find(static_cast<char>(c)) != std::string::npos;
}

bool all_name_chars(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return is_name_char(static_cast<unsigned char>(c)); });
}

// Takes at most `limit` characters from the set, skipping '~' so an alias never holds a second
// one; e.g. "a b~c" with limit 2 gives "AB".
std::string name_chars_of(const std::string& text, size_t limit) {
    std::string out;
    for (char c : text) {
        if (out.size() == limit) break;
        if (is_name_char(static_cast<unsigned char>(c)) && c != '~') out += c;
    }
    return dos_upper(out);
}

// FNV-1a over the bytes, with its two 16-bit halves xored together: the result depends on the name
// alone.
uint16_t name_hash(const std::string& name) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return static_cast<uint16_t>(hash ^ (hash >> 16));
}

// The alias of a long name with the given "~" number.
std::string alias_of(const std::string& name, int number) {
    size_t dot = name.rfind('.');
    // A leading dot (".profile") or a trailing one is no extension, and the whole name is then the
    // base.
    bool has_extension = dot != std::string::npos && dot > 0 && dot + 1 < name.size();
    std::string base = has_extension ? name.substr(0, dot) : name;
    std::string tail = "~" + std::to_string(number);
    char hex[5];
    std::snprintf(hex, sizeof hex, "%04X", name_hash(name));
    // For "~1" to "~9" the tail is two characters, so the prefix is 2 and the base 2 + 4 + 2 = 8;
    // e.g. "readme.first" gives "RE", four hex digits, "~1" and ".FIR".
    size_t prefix_length = std::min<size_t>(2, 8 - 4 - tail.size());
    std::string alias = name_chars_of(base, prefix_length) + hex + tail;
    if (has_extension) {
        std::string extension = name_chars_of(name.substr(dot + 1), 3);
        if (!extension.empty()) alias += "." + extension;
    }
    return alias;
}

}  // namespace

std::string dos_upper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool is_short_name(const std::string& name) {
    size_t dot = name.find('.');
    // The base ends at the first dot, so a second dot lands in the extension and fails the
    // character check: "a.b.c" is long.
    std::string base = name.substr(0, dot);
    if (base.empty() || base.size() > 8 || !all_name_chars(base)) return false;
    if (dot == std::string::npos) return true;
    std::string extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 3 && all_name_chars(extension);
}

std::vector<std::string> short_names_of(const std::vector<std::string>& host_names) {
    std::vector<std::string> names(host_names.size());
    // Long names in byte order, so that hash collisions number the same way every time.
    std::vector<size_t> long_names;
    for (size_t i = 0; i < host_names.size(); ++i) {
        const std::string& host = host_names[i];
        if (host == "." || host == ".." || is_short_name(host))
            names[i] = dos_upper(host);
        else
            long_names.push_back(i);
    }
    std::sort(long_names.begin(), long_names.end(),
              [&](size_t a, size_t b) { return host_names[a] < host_names[b]; });
    // Used as a set of names in use. It is seeded with names that are their own DOS names, so no
    // alias hides one of them.
    std::map<std::string, int> taken;
    for (const std::string& name : names)
        if (!name.empty()) taken[name] = 1;
    for (size_t i : long_names) {
        int number = 1;
        std::string alias = alias_of(host_names[i], number);
        while (taken.count(alias) && number < 9) alias = alias_of(host_names[i], ++number);
        taken[alias] = 1;
        names[i] = alias;
    }
    return names;
}

std::string normalised_short_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return "";
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    // Wildcards and a second dot fail here. Cutting comes only after the check, so
    // "longfilename.text" gives "LONGFILE.TEX".
    if (base.empty() || !all_name_chars(base) || !all_name_chars(extension)) return "";
    std::string out = dos_upper(base.substr(0, 8));
    if (!extension.empty()) out += "." + dos_upper(extension.substr(0, 3));
    return out;
}
