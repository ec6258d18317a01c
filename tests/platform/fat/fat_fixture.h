// Floppy images for the FAT reader's tests, made by mkfs.fat and mtools,
// and mtools' own view of them (mdir, mattrib, mcopy, minfo) to compare
// the reader with.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fat_fixture {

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

// One row of `mdir -a`.
struct MdirRow {
    std::string name;  // as mdir shows it (lower case when the entry carries lower-case flags)
    std::string extension;
    bool directory = false;
    uint64_t size = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::string long_name;  // "" when the entry has none
};

// `mdir -a` of one directory of an image ("/" or "/SUB/DEEP"); false when
// mdir fails or prints an entry row that does not parse.
bool mdir_rows(const std::string& image, const std::string& directory, std::vector<MdirRow>* rows);
// The label mdir reports, trailing blanks dropped ("" for none).
bool mdir_label(const std::string& image, std::string* label);
// mdir's "bytes free".
bool mdir_bytes_free(const std::string& image, uint64_t* bytes);
// `mattrib -/` over the whole image: each path as mattrib prints it
// ("::/SUB/Long name.dat") with its attribute bits (01h R, 02h H, 04h S, 20h A).
bool mattrib_all(const std::string& image, std::map<std::string, uint8_t>* attributes);
// A file's bytes as mcopy copies them out.
bool mcopy_out(const Workspace& workspace, const std::string& image, const std::string& path,
               std::string* bytes);

// A DOS date and time word pair, or a "YYYY-MM-DD HH:MM:SS" text, in fields.
struct Stamp {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const Stamp&) const = default;
};
Stamp decode_stamp(uint16_t date, uint16_t time);
Stamp parse_stamp(const std::string& text);

// The boot sector's numbers as minfo prints them.
struct MinfoGeometry {
    uint32_t bytes_per_sector = 0, sectors_per_cluster = 0, reserved_sectors = 0, fats = 0, root_entries = 0,
             total_sectors = 0, sectors_per_fat = 0;
};
bool minfo_geometry(const std::string& image, MinfoGeometry* geometry);

}  // namespace fat_fixture
