// bench_images: the time to read the statistics (free space, label) and the
// whole root directory of a 1.44M diskette in each image format, our reader
// against `mdir -a` on the same raw image, measured in the same run.
//
//   bench_images [--files N] [--rounds R] [--dir DIR]
//
// The diskette holds N files (default 150) in its root. For each format the
// image is made from the raw one (dsktrans, or the test writers where
// dsktrans does not write the format, gzip for .gz) and read:
//   first  a copy of the image never read before, just written: the file read
//          and the decoding included (for IMD, Teledisk, ... the library in
//          its child process)
//   again  the same image once more, unchanged: what every later DOS call
//          of a cataloguing run costs
// Peers, on the raw image:
//   mdir -a      mtools, a process per reading (what a user would run)
//   raw pread    open, pread of the boot sector, FAT and root, close: the
//                bare reads that a reader going to the file at every call,
//                as this program's earlier raw-only reader did, cannot avoid
// Ratios are ours divided by mdir's: below 1 we are faster.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fat/fat.h"
#include "tests/support/image_writers.h"

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "bench_images: %s\n", what.c_str());
    std::exit(1);
}

void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) die("failed: " + command);
}

std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string read_file(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) die("cannot read " + path);
    std::string bytes;
    char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.append(chunk, got);
    std::fclose(in);
    return bytes;
}

void write_file(const std::string& path, const std::string& bytes) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
        die("cannot write " + path);
    std::fclose(out);
}

// Seconds per call of `work`, over `rounds` calls; `prepare` runs before each, untimed.
double seconds_per(
    int rounds, const std::function<void(int)>& work, const std::function<void(int)>& prepare = [](int) {}) {
    std::chrono::duration<double> total{0};
    for (int i = 0; i < rounds; ++i) {
        prepare(i);
        auto start = std::chrono::steady_clock::now();
        work(i);
        total += std::chrono::steady_clock::now() - start;
    }
    return total.count() / rounds;
}

// Our reading: mount, free space, label, the root listed. The count of root entries.
size_t read_ours(const std::string& image) {
    FatVolume volume;
    if (fat_mount(image.c_str(), &volume) != 0) die("cannot mount " + image);
    FatSpace space;
    FatEntry label;
    std::vector<FatEntry> entries;
    if (fat_free_space(&volume, &space) != 0 || fat_list(&volume, {}, &entries) != 0)
        die("cannot read " + image);
    fat_label(&volume, &label);
    return entries.size();
}

struct Format {
    const char* name;
    std::function<void(const std::string& raw, const std::string& out)> make;
};

}  // namespace

int main(int argc, char** argv) {
    int files = 150, rounds = 200;
    std::string dir = "/dev/shm";
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--files")
            files = std::atoi(argv[i + 1]);
        else if (option == "--rounds")
            rounds = std::atoi(argv[i + 1]);
        else if (option == "--dir")
            dir = argv[i + 1];
        else
            die("unknown option " + option);
    }
    char pattern[4096];
    std::snprintf(pattern, sizeof pattern, "%s/bench-images-XXXXXX", dir.c_str());
    if (mkdtemp(pattern) == nullptr) die("cannot make a directory in " + dir);
    std::string work = pattern;
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    std::string raw = work + "/box.img";
    run("mkfs.fat -C -n 'BENCH BOX' " + quote(raw) + " 1440 >/dev/null");
    std::string staged = work + "/staged";
    std::filesystem::create_directory(staged);
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "F%04d.DAT", i);
        write_file(staged + "/" + name,
                   std::string(static_cast<size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26)));
    }
    run("mcopy -i " + quote(raw) + " " + quote(staged) + "/* ::/ >/dev/null");
    std::string raw_bytes = read_file(raw);
    image_writers::Geometry geometry{80, 2, 18};

    auto dsktrans = [](const char* type) {
        return [type](const std::string& from, const std::string& to) {
            run(std::string("dsktrans -itype raw -otype ") + type + " " + quote(from) + " " + quote(to) +
                " >/dev/null 2>&1");
        };
    };
    auto image_of = [&](const Format& format) {
        std::string image = work + "/box." + format.name;
        for (char& c : image)
            if (c == ' ') c = '-';
        return image;
    };
    const Format formats[] = {
        {"raw", [](const std::string& from, const std::string& to) { write_file(to, read_file(from)); }},
        {"raw .gz", [](const std::string& from,
                       const std::string& to) { run("gzip -c " + quote(from) + " >" + quote(to)); }},
        {"IMD", dsktrans("imd")},
        {"Teledisk", dsktrans("tele")},
        {"CopyQM", dsktrans("copyqm")},
        {"CFI", dsktrans("cfi")},
        {"LDBS", dsktrans("ldbs")},
        {"ApriDisk",
         [&](const std::string& from, const std::string& to) {
             write_file(to, image_writers::apridisk_from_raw(read_file(from), geometry));
         }},
    };

    for (const Format& format : formats) format.make(raw, image_of(format));
    // Images as a user has them: not changed in the last seconds (diskette.cpp reads a file changed
    // within kRacySeconds again at every call, in case it was rewritten within one clock tick).
    sleep(3);
    size_t expected = read_ours(raw);
    double mdir = seconds_per(std::max(rounds / 10, 5),
                              [&](int) { run("mdir -a -i " + quote(raw) + " :: >/dev/null"); });
    double pread_peer = seconds_per(rounds * 10, [&](int) {
        int fd = open(raw.c_str(), O_RDONLY | O_CLOEXEC);
        static char buffer[33 * 512];
        if (fd < 0 || pread(fd, buffer, sizeof buffer, 0) != static_cast<ssize_t>(sizeof buffer))
            die("pread");
        close(fd);
    });

    std::printf(
        "1.44M diskette, %d files in the root; seconds per reading of the statistics and the root\n\n",
        files);
    std::printf("%-10s %12s %12s %12s %12s\n", "format", "first", "again", "first/mdir", "again/mdir");
    for (const Format& format : formats) {
        std::string image = image_of(format);
        std::string bytes = read_file(image);
        int first_rounds = std::max(rounds / 10, 5);
        auto copy_of = [&](int i) { return image + ".first" + std::to_string(i); };
        double first = seconds_per(
            first_rounds,
            [&](int i) {
                if (read_ours(copy_of(i)) != expected) die(std::string("wrong listing of ") + format.name);
            },
            [&](int i) {
                if (i > 0) unlink(copy_of(i - 1).c_str());
                write_file(copy_of(i), bytes);
            });
        read_ours(image);
        double again = seconds_per(rounds, [&](int) {
            if (read_ours(image) != expected) die(std::string("wrong listing of ") + format.name);
        });
        std::printf("%-10s %12.6f %12.6f %12.3f %12.4f\n", format.name, first, again, first / mdir,
                    again / mdir);
    }
    std::printf("\npeers on the raw image: mdir -a %.6f s, raw pread %.6f s\n", mdir, pread_peer);
    std::filesystem::remove_all(work);
    return 0;
}
