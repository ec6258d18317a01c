/*
 * Builds FAT floppy images by running mkfs.fat and mtools through /bin/sh, and reads mtools' own
 * view of an image back into plain structs to compare against. Workspace owns a temporary
 * directory and sets process-wide environment (mtools configuration, TZ, locale) that every later
 * command inherits, so commands run before one exists see none of it. ImageBuilder turns each
 * operation into one shell command through step(), stages host files inside the workspace, and
 * keeps only the first failing command; once that is set, later steps do nothing. The query
 * functions run mdir, mattrib, mcopy or minfo and parse their text output line by line.
 */
#include "tests/platform/fat/fat_fixture.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fat_fixture {

bool tools_present() {
    // Each probe's path goes to /dev/null because no output string is passed; the && chain makes
    // the status nonzero as soon as one tool is missing.
    return run("command -v mkfs.fat && command -v mformat && command -v mcopy && command -v mmd && "
               "command -v mattrib && command -v mlabel && command -v mdel && command -v mdir && "
               "command -v minfo && command -v touch",
               nullptr) == 0;
}

Workspace::Workspace() {
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a mutable
    // std::string passed by data().
    std::string pattern = (std::filesystem::temp_directory_path() / "kestle-fat-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) directory_ = pattern;
    write_file(path("mtoolsrc"), "mtools_skip_check=1\n");
    // setenv with overwrite 1 changes this process's environment, so every command started later
    // through popen inherits these values.
    setenv("MTOOLSRC", path("mtoolsrc").c_str(), 1);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    // With TZ=UTC the host times set by touch -d and kept by mcopy -m reach the image unchanged,
    // so a "1990-03-07 20:15:42" argument shows up as that DOS date and time.
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
}

Workspace::~Workspace() {
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside a destructor; an empty
    // directory_ (mkdtemp failed) removes nothing.
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

int run(const std::string& command, std::string* output) {
    // Without an output string, stdout is sent to /dev/null so nothing is read back; stderr is
    // never captured here unless the command redirects it itself, as step() does with 2>&1.
    std::string line = command + (output == nullptr ? " >/dev/null" : "");
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t got;
    // The pipe is drained to EOF even when the bytes are discarded, so pclose does not wait on a
    // child blocked on a full pipe.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (output != nullptr) output->append(buffer, got);
    }
    int status = pclose(pipe);
    // A child killed by a signal has no exit status and is reported as -1, the same as a popen
    // failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quote(const std::string& text) {
    std::string quoted = "'";
    // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s', which sh reads back as the original text.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> components(const std::string& path) {
    // Starting with one empty part makes a leading separator yield an empty first component:
    // "\SUB\X" gives "", "SUB", "X".
    std::vector<std::string> parts{""};
    for (char c : path) {
        if (c == '\\' || c == '/') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    // Only an empty input collapses to no components; "/" still gives two empty ones.
    if (parts.size() == 1 && parts[0].empty()) parts.clear();
    return parts;
}

std::string contents_for(const std::string& path, uint32_t size) {
    uint64_t state = 1469598103934665603ull;
    // The path is folded into the 64-bit state one byte at a time (xor, then multiply), so files
    // with different paths get different byte streams and the same path always gets the same
    // bytes.
    for (char c : path) state = (state ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        // Each output byte takes one xorshift step of the state and keeps bits 24 to 31; size 0
        // gives an empty string.
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

std::string read_file(const std::string& host_path) {
    std::ifstream in(host_path, std::ios::binary);
    std::ostringstream bytes;
    // Streaming rdbuf copies the whole file; a file that cannot be opened yields "".
    bytes << in.rdbuf();
    return bytes.str();
}

bool write_file(const std::string& host_path, const std::string& bytes) {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // False when the file could not be opened or the write failed.
    return static_cast<bool>(out);
}

ImageBuilder::ImageBuilder(const Workspace& workspace, std::string image)
    : workspace_(workspace), image_(std::move(image)) {}

void ImageBuilder::step(const std::string& command) {
    // After the first failure every later step is skipped, so failure() names the command that
    // broke the build rather than one that failed because of it.
    if (!failure_.empty()) return;
    std::string output;
    // stderr is merged into the captured text so the failure message carries the tool's own
    // complaint.
    if (run(command + " 2>&1", &output) != 0) failure_ = command + ": " + output;
}

void ImageBuilder::format(const std::string& command) {
    std::string line;
    for (size_t i = 0; i < command.size(); ++i) {
        // compare with length 2 near the end only looks at what is left, so a lone "{" in the last
        // position is copied as is; ++i skips the "}".
        if (command.compare(i, 2, "{}") == 0) {
            line += quote(image_);
            ++i;
        } else {
            line += command[i];
        }
    }
    // The previous image is deleted first so the formatter always creates a new file instead of
    // meeting the old one.
    std::filesystem::remove(image_);
    step(line);
}

void ImageBuilder::make_directory(const std::string& path) {
    step("mmd -i " + quote(image_) + " " + quote("::/" + path));
}

std::string ImageBuilder::stage_file(const std::string& name, const std::string& path, uint32_t size,
                                     const std::string& mtime) {
    std::string host = workspace_.path(name);
    // A write failure is recorded only if nothing failed earlier, keeping failure() the first
    // error; touch and mcopy still go through step and stop there.
    if (!write_file(host, contents_for(path, size)) && failure_.empty()) failure_ = "cannot write " + host;
    step("touch -d " + quote(mtime) + " " + quote(host));
    return host;
}

void ImageBuilder::copy(const std::string& path, uint32_t size, const std::string& mtime) {
    // The counter gives each staged file its own host name, so no copy overwrites a staged file an
    // earlier step used.
    std::string host = stage_file("staged" + std::to_string(++staged_), path, size, mtime);
    step("mcopy -m -i " + quote(image_) + " " + quote(host) + " " + quote("::/" + path));
}

void ImageBuilder::copy_batch(const std::string& directory,
                              const std::vector<std::pair<std::string, uint32_t>>& files,
                              const std::string& mtime) {
    // A fresh directory per batch lets each host file keep its target name, since mcopy names a
    // copy after its host file when the destination is a directory.
    std::string stage = workspace_.path("batch" + std::to_string(++staged_));
    std::filesystem::create_directory(stage);
    std::string hosts;
    for (const auto& [name, size] : files) {
        std::string host = stage + "/" + name;
        if (!write_file(host, contents_for(directory + "/" + name, size)) && failure_.empty()) {
            failure_ = "cannot write " + host;
        }
        hosts += " " + quote(host);
    }
    // One touch sets the same mtime on every staged file before the single mcopy, which copies
    // them in the order of `hosts`.
    step("touch -d " + quote(mtime) + hosts);
    step("mcopy -m -i " + quote(image_) + hosts + " " + quote("::/" + directory + "/"));
}

void ImageBuilder::attributes(const std::string& path, const std::string& flags) {
    // flags are not quoted so several space-separated flags reach mattrib as separate arguments.
    step("mattrib -i " + quote(image_) + " " + flags + " " + quote("::/" + path));
}

void ImageBuilder::remove(const std::string& path) {
    step("mdel -i " + quote(image_) + " " + quote("::/" + path));
}

void ImageBuilder::label(const std::string& text) {
    // mlabel takes the drive and the new label as one argument, hence "::" directly followed by
    // the text.
    step("mlabel -i " + quote(image_) + " " + quote("::" + text));
}

namespace {

bool mdir(const std::string& image, const std::string& directory, std::string* output) {
    // -a makes mdir also list hidden and system entries.
    return run("mdir -a -i " + quote(image) + " " + quote("::" + directory), output) == 0;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trim_right(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.pop_back();
    return text;
}

// "  1 447 936 bytes free" and the like: the digits before `suffix`.
bool number_before(const std::string& line, const std::string& suffix, uint64_t* value) {
    // Every digit before the suffix is collected, skipping the spaces used as thousands
    // separators: "  1 447 936 bytes free" gives 1447936.
    size_t at = line.find(suffix);
    if (at == std::string::npos) return false;
    std::string digits;
    for (char c : line.substr(0, at)) {
        if (c >= '0' && c <= '9') digits += c;
    }
    if (digits.empty()) return false;
    *value = std::stoull(digits);
    return true;
}

bool parse_row(const std::string& line, MdirRow* row) {
    // The fixed columns are name in 0-7, a separator, extension in 9-11; anything shorter than 13
    // characters cannot hold a full row.
    if (line.size() < 13) return false;
    row->name = trim_right(line.substr(0, 8));
    row->extension = trim_right(line.substr(9, 3));
    std::istringstream rest(line.substr(12));
    std::string size, date, time;
    if (!(rest >> size >> date >> time)) return false;
    if (size == "<DIR>") {
        row->directory = true;
    } else {
        // Any non-digit in the size field rejects the row instead of letting stoull throw or stop
        // early.
        if (size.find_first_not_of("0123456789") != std::string::npos) return false;
        row->size = std::stoull(size);
    }
    if (std::sscanf(date.c_str(), "%d-%d-%d", &row->year, &row->month, &row->day) != 3) return false;
    if (std::sscanf(time.c_str(), "%d:%d", &row->hour, &row->minute) != 2) return false;
    std::string long_name;
    // Whatever follows the time is the long name; no long name leaves only blanks, which become
    // "".
    std::getline(rest, long_name);
    size_t start = long_name.find_first_not_of(' ');
    row->long_name = start == std::string::npos ? "" : trim_right(long_name.substr(start));
    return true;
}

}  // namespace

bool mdir_rows(const std::string& image, const std::string& directory, std::vector<MdirRow>* rows) {
    rows->clear();
    std::string output;
    if (!mdir(image, directory, &output)) return false;
    // Rows start only after the "Directory for " header; lines before it (volume label, serial)
    // are ignored.
    bool in_rows = false;
    for (const std::string& line : lines_of(output)) {
        if (line.rfind("Directory for ", 0) == 0) {
            in_rows = true;
            continue;
        }
        if (!in_rows || line.empty()) continue;
        if (line[0] == ' ') break;  // the totals: "        3 files   12 bytes"
        MdirRow row;
        if (!parse_row(line, &row)) return false;
        rows->push_back(row);
    }
    // Stays false when the header never appeared, so output without any listing fails instead of
    // giving zero rows.
    return in_rows;
}

bool mdir_label(const std::string& image, std::string* label) {
    std::string output;
    if (!mdir(image, "/", &output)) return false;
    label->clear();
    const std::string marker = " Volume in drive : is ";
    for (const std::string& line : lines_of(output)) {
        // Every matching line replaces the label, so the last one wins; no such line leaves "".
        if (line.rfind(marker, 0) == 0) *label = trim_right(line.substr(marker.size()));
    }
    return true;
}

bool mdir_bytes_free(const std::string& image, uint64_t* bytes) {
    std::string output;
    if (!mdir(image, "/", &output)) return false;
    for (const std::string& line : lines_of(output)) {
        // The first line carrying "bytes free" with digits before it gives the answer; none makes
        // the call fail.
        if (number_before(line, "bytes free", bytes)) return true;
    }
    return false;
}

bool mattrib_all(const std::string& image, std::map<std::string, uint8_t>* attributes) {
    attributes->clear();
    std::string output;
    if (run("mattrib -/ -i " + quote(image) + " ::/", &output) != 0) return false;
    for (const std::string& line : lines_of(output)) {
        size_t at = line.find("::/");
        // Any line that lacks "::/" or has it before column 8 rejects the whole listing, since the
        // flag columns would not be there; this includes a blank line.
        if (at == std::string::npos || at < 8) return false;
        uint8_t bits = 0;
        // The flag letters sit at fixed columns: A at 2, S at 5, H at 6, R at 7; each present
        // letter sets its bit, so "A" and "R" give 0x21.
        if (line[2] == 'A') bits |= 0x20;
        if (line[5] == 'S') bits |= 0x04;
        if (line[6] == 'H') bits |= 0x02;
        if (line[7] == 'R') bits |= 0x01;
        (*attributes)[line.substr(at)] = bits;
    }
    return true;
}

bool mcopy_out(const Workspace& workspace, const std::string& image, const std::string& path,
               std::string* bytes) {
    std::string host = workspace.path("copied-out");
    // The fixed host name is removed first so the bytes read afterwards can only come from this
    // copy.
    std::filesystem::remove(host);
    if (run("mcopy -n -i " + quote(image) + " " + quote("::" + path) + " " + quote(host)) != 0) return false;
    *bytes = read_file(host);
    return true;
}

Stamp decode_stamp(uint16_t date, uint16_t time) {
    // Fields come from the packed DOS words: date bits 9-15 are years after 1980, 5-8 month, 0-4
    // day; time bits 11-15 hour, 5-10 minute, 0-4 seconds halved. Date 0x1467 and time 0xA1F5
    // decode to 1990-03-07 20:15:42.
    return Stamp{1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                 time >> 11,         (time >> 5) & 0x3F, (time & 0x1F) * 2};
}

Stamp parse_stamp(const std::string& text) {
    Stamp stamp;
    // Fields sscanf cannot fill keep their default 0.
    std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d", &stamp.year, &stamp.month, &stamp.day, &stamp.hour,
                &stamp.minute, &stamp.second);
    return stamp;
}

bool minfo_geometry(const std::string& image, MinfoGeometry* geometry) {
    std::string output;
    if (run("minfo -i " + quote(image) + " ::", &output) != 0) return false;
    *geometry = MinfoGeometry{};
    uint32_t small_size = 0, big_size = 0;
    for (const std::string& line : lines_of(output)) {
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "sector size: %u bytes", &value) == 1)
            geometry->bytes_per_sector = value;
        if (std::sscanf(line.c_str(), "cluster size: %u sectors", &value) == 1)
            geometry->sectors_per_cluster = value;
        if (std::sscanf(line.c_str(), "reserved (boot) sectors: %u", &value) == 1)
            geometry->reserved_sectors = value;
        if (std::sscanf(line.c_str(), "fats: %u", &value) == 1) geometry->fats = value;
        if (std::sscanf(line.c_str(), "max available root directory slots: %u", &value) == 1) {
            geometry->root_entries = value;
        }
        if (std::sscanf(line.c_str(), "small size: %u sectors", &value) == 1) small_size = value;
        if (std::sscanf(line.c_str(), "big size: %u sectors", &value) == 1) big_size = value;
        if (std::sscanf(line.c_str(), "sectors per fat: %u", &value) == 1) geometry->sectors_per_fat = value;
    }
    // The small (16-bit) sector count is used when nonzero, else the big (32-bit) one.
    geometry->total_sectors = small_size != 0 ? small_size : big_size;
    // reserved_sectors and root_entries may be 0 and still pass; the other five must have been
    // found.
    return geometry->bytes_per_sector != 0 && geometry->sectors_per_cluster != 0 &&
           geometry->total_sectors != 0 && geometry->sectors_per_fat != 0 && geometry->fats != 0;
}

}  // namespace fat_fixture
