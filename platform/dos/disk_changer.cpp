/*
 * Turns a drive-mapping value into the ordered list of host image paths and builds the title for
 * the image in a drive. diskette_list first splits the value on ':' unless it names an existing
 * path or has no colon, then replaces each regular file that read_playlist accepts as a playlist
 * by its entries; every other path is kept as it is. Entries of a playlist are not expanded again.
 */
#include "platform/dos/disk_changer.h"

#include <sys/stat.h>

#include <fstream>

namespace {

bool exists(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

// Only `text` is folded to lower case, so `end` must be given in lower case, as ".m3u".
bool ends_with_ignoring_case(const std::string& text, const std::string& end) {
    if (text.size() < end.size()) return false;
    for (size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

// Keeps the trailing slash so the result can be put straight in front of a name; "" for a bare
// name, leaving entries relative to the working directory.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The images of a playlist; false when `path` is no playlist.
bool read_playlist(const std::string& path, std::vector<std::string>* images) {
    // A playlist by name that cannot be opened still counts as one and adds nothing; any other
    // unreadable file returns false and is used as an image.
    bool named = ends_with_ignoring_case(path, ".m3u") || ends_with_ignoring_case(path, ".m3u8");
    std::ifstream in(path, std::ios::binary);
    if (!in) return named;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            if (line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);  // a UTF-8 byte-order mark
            // Without the name, the first line must be exactly "#EXTM3U" once a byte-order mark
            // and CR are dropped; otherwise the file is an image.
            if (!named && line != "#EXTM3U") return false;
            first = false;
        }
        if (line.empty() || line[0] == '#') continue;
        images->push_back(line[0] == '/' ? line : directory_of(path) + line);
    }
    return true;
}

}  // namespace

std::vector<std::string> diskette_list(const std::string& value) {
    std::vector<std::string> paths;
    if (value.empty()) return paths;
    // e.g. "a.imd::b.td0" gives "a.imd" and "b.td0": empty parts between colons are skipped.
    if (exists(value) || value.find(':') == std::string::npos) {
        paths.push_back(value);
    } else {
        size_t start = 0;
        for (;;) {
            size_t colon = value.find(':', start);
            std::string part =
                value.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
            if (!part.empty()) paths.push_back(part);
            if (colon == std::string::npos) break;
            start = colon + 1;
        }
    }
    std::vector<std::string> images;
    for (const std::string& path : paths) {
        struct stat status;
        bool file = ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
        // Directories, devices and paths that do not exist are kept as images.
        if (!file || !read_playlist(path, &images)) images.push_back(path);
    }
    return images;
}

// e.g. 'B', "/disks/setup.td0", place 0, count 3 gives "B: setup.td0 (1/3)".
std::string diskette_title(char letter, const std::string& image, size_t place, size_t count) {
    size_t slash = image.rfind('/');
    std::string name = slash == std::string::npos ? image : image.substr(slash + 1);
    return std::string(1, letter) + ": " + name + " (" + std::to_string(place + 1) + "/" +
           std::to_string(count) + ")";
}
