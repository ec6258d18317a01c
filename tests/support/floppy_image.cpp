/*
 * Builds small FAT floppy images for tests by running mkfs.fat and mtools through the shell inside
 * a Workspace's temporary directory. The Workspace constructor sets process-wide variables
 * (MTOOLSRC, TZ, LC_ALL) that stay set after it is destroyed. ImageBuilder keeps a reference to
 * its Workspace, so the Workspace must outlive it. Every builder command goes through step, which
 * records the first failing command and turns all later steps into no-ops. make_image formats a
 * 360 KB image, then adds the label and entries in order, setting SOURCE_DATE_EPOCH before each
 * mlabel and mmd call.
 */
#include "tests/support/floppy_image.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/headless/temp_dir.h"

namespace floppy {

bool tools_present() {
    // The commands are joined with &&, so one missing command gives a nonzero status. Output is
    // null, so standard output is discarded.
    return run("command -v mkfs.fat && command -v mformat && command -v mcopy && command -v mmd && "
               "command -v mattrib && command -v mlabel && command -v mdel && command -v mdir && "
               "command -v minfo && command -v touch",
               nullptr) == 0;
}

Workspace::Workspace() {
    directory_ = make_temp_directory("kestle-floppy");
    // The file is written before MTOOLSRC points at it. With overwrite set to 1, these values
    // replace any that the test process already had.
    write_file(path("mtoolsrc"), "mtools_skip_check=1\n");
    setenv("MTOOLSRC", path("mtoolsrc").c_str(), 1);
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("TZ", "UTC", 1);
    setenv("LC_ALL", "C", 1);
}

Workspace::~Workspace() {
    std::error_code ignored;
    // An error during removal is ignored so that destruction never throws.
    if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
}

int run(const std::string& command, std::string* output) {
    // Without a buffer, output is redirected to /dev/null, and the loop below reads nothing.
    std::string line = command + (output == nullptr ? " >/dev/null" : "");
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) return -1;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        if (output != nullptr) output->append(buffer, got);
    }
    int status = pclose(pipe);
    // A command killed by a signal has no exit status, so it is reported as -1, the same as a
    // failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string quote(const std::string& text) {
    std::string quoted = "'";
    // Each single quote becomes '\'' (close, escaped quote, reopen), so "it's" becomes 'it'\''s'
    // and the shell reads any text literally.
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::vector<std::string> components(const std::string& path) {
    // The list starts with one empty part and each separator opens a new one. "a/b" gives
    // {"a","b"}, "/a" gives {"","a"} and "a//b" gives {"a","","b"}.
    std::vector<std::string> parts{""};
    for (char c : path) {
        if (c == '\\' || c == '/') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    // Only an empty path gives an empty list; "/" still gives {"",""}.
    if (parts.size() == 1 && parts[0].empty()) parts.clear();
    return parts;
}

std::string contents_for(const std::string& path, uint32_t size) {
    // The state is seeded by xoring in each byte of the path and multiplying. Equal path and size
    // always give the same bytes, and size 0 gives "".
    uint64_t state = 1469598103934665603ull;
    for (char c : path) state = (state ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    std::string bytes(size, '\0');
    for (auto& byte : bytes) {
        // Three xorshift steps per byte; each output byte takes bits 24 to 31 of the state.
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
    bytes << in.rdbuf();
    return bytes.str();
}

bool write_file(const std::string& host_path, const std::string& bytes) {
    std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

ImageBuilder::ImageBuilder(const Workspace& workspace, std::string image)
    : workspace_(workspace), image_(std::move(image)) {}

void ImageBuilder::step(const std::string& command) {
    // After the first failure every later command is skipped, so failure() names the command that
    // broke the sequence.
    if (!failure_.empty()) return;
    std::string output;
    // Standard error is merged into the captured text, so the stored message carries the tool's
    // complaint.
    if (run(command + " 2>&1", &output) != 0) failure_ = command + ": " + output;
}

void ImageBuilder::format(const std::string& command) {
    std::string line;
    for (size_t i = 0; i < command.size(); ++i) {
        // The ++i skips the closing brace, so "mkfs.fat -C {} 360" has its placeholder replaced by
        // the quoted image path.
        if (command.compare(i, 2, "{}") == 0) {
            line += quote(image_);
            ++i;
        } else {
            line += command[i];
        }
    }
    // Any image left from an earlier build is removed so the command creates the file afresh.
    std::filesystem::remove(image_);
    step(line);
}

void ImageBuilder::make_directory(const std::string& path) {
    // The "::/" prefix names a path from the root of the image in mtools syntax.
    step("mmd -i " + quote(image_) + " " + quote("::/" + path));
}

std::string ImageBuilder::stage_file(const std::string& name, const std::string& path, uint32_t size,
                                     const std::string& mtime) {
    std::string host = workspace_.path(name);
    // A failed write is recorded only when nothing failed before, which keeps the earliest error.
    if (!write_file(host, contents_for(path, size)) && failure_.empty()) failure_ = "cannot write " + host;
    // The host file's modification time is set here so that mcopy -m carries it into the image.
    step("touch -d " + quote(mtime) + " " + quote(host));
    return host;
}

void ImageBuilder::copy(const std::string& path, uint32_t size, const std::string& mtime) {
    // The counter gives each copy its own host file. The contents depend on the image path, not on
    // the host name.
    std::string host = stage_file("staged" + std::to_string(++staged_), path, size, mtime);
    step("mcopy -m -i " + quote(image_) + " " + quote(host) + " " + quote("::/" + path));
}

void ImageBuilder::copy_batch(const std::string& directory,
                              const std::vector<std::pair<std::string, uint32_t>>& files,
                              const std::string& mtime) {
    // Each batch gets a fresh staging directory. The host files carry their image names, so mcopy
    // copies them under those names.
    std::string stage = workspace_.path("batch" + std::to_string(++staged_));
    std::filesystem::create_directory(stage);
    std::string hosts;
    for (const auto& [name, size] : files) {
        std::string host = stage + "/" + name;
        // The contents use directory + "/" + name, so a file gets the same bytes here as it would
        // from copy with that path.
        if (!write_file(host, contents_for(directory + "/" + name, size)) && failure_.empty()) {
            failure_ = "cannot write " + host;
        }
        hosts += " " + quote(host);
    }
    step("touch -d " + quote(mtime) + hosts);
    // The trailing "/" makes the target a directory, and mcopy takes the files in the order listed
    // in hosts.
    step("mcopy -m -i " + quote(image_) + hosts + " " + quote("::/" + directory + "/"));
}

void ImageBuilder::attributes(const std::string& path, const std::string& flags) {
    step("mattrib -i " + quote(image_) + " " + flags + " " + quote("::/" + path));
}

void ImageBuilder::remove(const std::string& path) {
    step("mdel -i " + quote(image_) + " " + quote("::/" + path));
}

void ImageBuilder::label(const std::string& text) {
    // The "::" prefix is the mtools drive of the image, with the text after it as the label.
    step("mlabel -i " + quote(image_) + " " + quote("::" + text));
}

std::time_t utc_seconds(const std::string& time) {
    std::tm tm{};
    strptime(time.c_str(), "%Y-%m-%d %H:%M:%S", &tm);
    // timegm reads the broken-down time as UTC whatever TZ says, so "1990-01-01 00:00:00" gives
    // 631152000.
    return timegm(&tm);
}

std::string make_image(const Workspace& workspace, const std::string& name, const std::string& label,
                       const std::string& label_time, const std::vector<ImageEntry>& entries) {
    std::string image = workspace.path(name);
    ImageBuilder builder(workspace, image);
    builder.format("mkfs.fat -C {} 360 >/dev/null");
    if (!label.empty()) {
        // mlabel takes the label time from SOURCE_DATE_EPOCH. Files instead take their time from
        // the host file through touch and mcopy -m.
        setenv("SOURCE_DATE_EPOCH", std::to_string(utc_seconds(label_time)).c_str(), 1);
        builder.label(label);
    }
    for (const ImageEntry& entry : entries) {
        if (entry.directory) {
            setenv("SOURCE_DATE_EPOCH", std::to_string(utc_seconds(entry.mtime)).c_str(), 1);
            builder.make_directory(entry.path);
        } else {
            builder.copy(entry.path, entry.size, entry.mtime);
        }
        // Attributes are applied after the entry exists, so "+r" cannot block its own creation.
        if (!entry.attributes.empty()) builder.attributes(entry.path, entry.attributes);
    }
    // The variable is unset so that later commands in the process do not inherit the last
    // timestamp.
    unsetenv("SOURCE_DATE_EPOCH");
    // A failure is reported through gtest without stopping the caller, and the path is returned
    // either way.
    EXPECT_EQ(builder.failure(), "");
    return image;
}

}  // namespace floppy
