/*
 * Takes a DOS path apart into drive, directory, name and extension and joins such parts again;
 * same_dos_path compares two paths character by character after folding case and slashes.
 */
#include "app/diskbrowser/path_parts.h"

PathParts split_path(const std::string& path) {
    PathParts parts;
    std::string rest = path;
    // A drive is taken only when the second character is a colon: "A:TOOL.COM" gives drive "A:"
    // and no directory.
    if (rest.size() >= 2 && rest[1] == ':') {
        parts.drive = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    size_t slash = rest.find_last_of("\\/");
    if (slash != std::string::npos) {
        parts.directory = rest.substr(0, slash + 1);
        rest.erase(0, slash + 1);
    }
    // The dot is sought only after the directory is cut off, so "\V1.2\READ" has no extension.
    size_t dot = rest.rfind('.');
    if (dot != std::string::npos) {
        parts.extension = rest.substr(dot);
        rest.erase(dot);
    }
    parts.name = rest;
    return parts;
}

std::string make_path(const PathParts& parts) {
    std::string path;
    if (!parts.drive.empty()) {
        path += parts.drive[0];
        path += ':';
    }
    path += parts.directory;
    if (!parts.directory.empty() && parts.directory.back() != '\\' && parts.directory.back() != '/')
        path += '\\';
    path += parts.name;
    if (!parts.extension.empty()) {
        if (parts.extension[0] != '.') path += '.';
        path += parts.extension;
    }
    return path;
}

bool same_dos_path(const std::string& a, const std::string& b) {
    // Lengths must match first, so "A:\X\" and "A:\X" differ.
    if (a.size() != b.size()) return false;
    auto fold = [](char c) {
        if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
        return c == '/' ? '\\' : c;
    };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}
