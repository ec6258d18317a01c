// Fresh host directories and files under the temporary directory ($TMPDIR
// when set, else /tmp), for whatever runs the program without a user: the
// headless runner's printer capture, the tests and the fuzz targets. Header
// only, so that each of them has it without another library.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Makes "<temporary directory>/<stem>-XXXXXX", the X's made unique: a new
// empty directory or file. Its path, or "" when it cannot be made.
inline std::string temp_pattern(const std::string& stem) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/" + stem + "-XXXXXX";
}
inline std::string make_temp_directory(const std::string& stem) {
    std::string pattern = temp_pattern(stem);
    return mkdtemp(pattern.data()) ? pattern : std::string();
}
inline std::string make_temp_file(const std::string& stem) {
    std::string pattern = temp_pattern(stem);
    int fd = mkstemp(pattern.data());
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

// A fresh directory for one test or run ("kestle-XXXXXX" unless another
// stem is given), removed with everything in it when the object goes.
class TempDir {
  public:
    explicit TempDir(const std::string& stem = "kestle") : path_(make_temp_directory(stem)) {}
    ~TempDir() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Files by their name inside the directory; write makes the directories
    // on the way.
    void write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(*this / name).parent_path());
        std::ofstream(*this / name, std::ios::binary) << bytes;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(*this / name); }

  private:
    std::string path_;
};
