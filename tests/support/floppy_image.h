// Floppy images for tests, made by mkfs.fat and mtools in a private
// workspace: formats, directories, files with fixed contents and times,
// attributes, labels.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

namespace floppy {

// True when mkfs.fat and every mtools command used here are installed.
bool tools_present();

// A private temporary directory, removed with its contents at the end.
// Commands run with a configuration of their own for mtools (no checks of
// the boot sector's geometry) and TZ=UTC, so host times are DOS times.
class Workspace {
  public:
    Workspace();
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;
    std::string path(const std::string& name) const { return directory_ + "/" + name; }

  private:
    std::string directory_;
};

// Runs `command` with /bin/sh: its exit status, -1 when it could not run.
// Standard output goes to *output when given.
int run(const std::string& command, std::string* output = nullptr);
std::string quote(const std::string& text);

// A DOS path split into its components at "\\" and "/" (empty ones kept).
std::vector<std::string> components(const std::string& path);

// The contents the builder gives a file: bytes derived from its path.
std::string contents_for(const std::string& path, uint32_t size);

std::string read_file(const std::string& host_path);
bool write_file(const std::string& host_path, const std::string& bytes);

// Builds an image step by step. Paths inside the image use "/" and may be
// long names; times are "YYYY-MM-DD HH:MM:SS" (UTC, hence DOS local time).
class ImageBuilder {
  public:
    ImageBuilder(const Workspace& workspace, std::string image);
    // Runs `command` with every "{}" replaced by the quoted image path.
    void format(const std::string& command);
    void make_directory(const std::string& path);
    void copy(const std::string& path, uint32_t size, const std::string& mtime);
    // Copies several files of one directory with one mcopy, in the given order.
    void copy_batch(const std::string& directory, const std::vector<std::pair<std::string, uint32_t>>& files,
                    const std::string& mtime);
    void attributes(const std::string& path, const std::string& flags);  // mattrib flags: "+h +s -a"
    void remove(const std::string& path);
    void label(const std::string& text);
    // The first command that failed; "" while all succeeded.
    const std::string& failure() const { return failure_; }

  private:
    void step(const std::string& command);
    std::string stage_file(const std::string& name, const std::string& path, uint32_t size,
                           const std::string& mtime);

    const Workspace& workspace_;
    std::string image_;
    std::string failure_;
    int staged_ = 0;
};

// Seconds since 1970 of a "YYYY-MM-DD HH:MM:SS" time read as UTC.
std::time_t utc_seconds(const std::string& time);

// A file or directory of an image.
struct ImageEntry {
    std::string path;  // "/" between components
    uint32_t size;     // files only
    std::string mtime;
    std::string attributes = "";  // mattrib flags ("+r +h"), after the copy
    bool directory = false;
};

// An image of 360 KB: a label (empty for none) dated label_time, then the
// entries in directory order. Directory times and the label's come from
// SOURCE_DATE_EPOCH, which mtools honours.
std::string make_image(const Workspace& workspace, const std::string& name, const std::string& label,
                       const std::string& label_time, const std::vector<ImageEntry>& entries);

}  // namespace floppy
