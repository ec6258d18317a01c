// Damaged, truncated and foreign images of every format: the reader answers
// with Sector not found, Data error or General failure where the damage is
// met, reads what is sound, and never lists or reads anything that differs
// from the original.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"
#include "tests/platform/fat/fat_fixture.h"
#include "tests/support/image_writers.h"

namespace {

using namespace fat_fixture;
using image_writers::Geometry;

Workspace& workspace() {
    static Workspace instance;
    return instance;
}

// A 360K diskette: the label, FILE.BIN (5000 bytes) and SUB with NOTE.TXT.
// FAT at sectors 1-4, root at 5-11, data from sector 12, two sectors a cluster.
const std::string& original() {
    static std::string bytes;
    if (!bytes.empty()) return bytes;
    std::string image = workspace().path("original.img");
    ImageBuilder builder(workspace(), image);
    builder.format("mkfs.fat -C -n 'DAMAGED' {} 360");
    builder.copy("FILE.BIN", 5000, "1990-03-07 20:15:42");
    builder.make_directory("SUB");
    builder.copy("SUB/NOTE.TXT", 700, "1991-04-01 10:00:00");
    if (builder.failure().empty()) bytes = read_file(image);
    return bytes;
}

const Geometry k360{40, 2, 9};

// What the reader made of an image.
struct Outcome {
    int mount = 0;
    int list = 0;  // the root
    int file = 0;  // FILE.BIN read whole
    bool listing_differs = false;
    bool bytes_differ = false;
};

Outcome observe(const std::string& image) {
    Outcome seen;
    FatVolume volume;
    seen.mount = fat_mount(image.c_str(), &volume);
    if (seen.mount != 0) return seen;
    std::vector<FatEntry> entries;
    seen.list = fat_list(&volume, {}, &entries);
    if (seen.list == 0) {
        std::vector<std::string> names;
        for (const FatEntry& entry : entries) names.push_back(entry.name);
        seen.listing_differs = names != std::vector<std::string>{"DAMAGED", "FILE.BIN", "SUB"};
    }
    FatFile file;
    seen.file = fat_open_file(&volume, components("FILE.BIN"), &file);
    if (seen.file == 0) {
        std::string bytes(file.entry.size, '\0');
        uint32_t done = 0;
        seen.file = fat_read(&file, 0, bytes.data(), file.entry.size, &done);
        bytes.resize(done);
        seen.bytes_differ = bytes != contents_for("FILE.BIN", 5000).substr(0, done);
        if (seen.file == 0 && done != 5000) seen.bytes_differ = true;
    }
    return seen;
}

constexpr int kMissing = DOSERR_SECTOR_NOT_FOUND;
constexpr int kCrc = DOSERR_CRC;
constexpr int kBroken = DOSERR_GENERAL_FAILURE;

class FatImageDamage : public testing::Test {
  protected:
    void SetUp() override {
        if (!tools_present() || run("command -v dsktrans && command -v dskform") != 0)
            GTEST_SKIP() << "mtools or libdsk-utils not installed";
        ASSERT_FALSE(original().empty());
    }
};

TEST_F(FatImageDamage, BadSectorsOfAnImdImage) {
    struct Case {
        const char* name;
        std::map<size_t, int> types;
        Outcome expected;
    };
    const Case cases[] = {
        {"sound", {}, {0, 0, 0}},
        {"boot sector unavailable", {{0, 0}}, {kMissing}},
        {"boot sector read with an error", {{0, 5}}, {kCrc}},
        {"first FAT sector unavailable", {{1, 0}}, {kMissing}},
        {"a root sector unavailable", {{5, 0}}, {0, kMissing, kMissing}},
        {"the file's third sector read with an error", {{14, 5}}, {0, 0, kCrc}},
        {"the file's last sector unavailable", {{21, 0}}, {0, 0, kMissing}},
        {"a sector past the files unavailable", {{700, 0}}, {0, 0, 0}},
    };
    std::string image = workspace().path("sectors.imd");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(write_file(image, image_writers::imd_from_raw(original(), k360, c.types)));
        Outcome seen = observe(image);
        EXPECT_EQ(seen.mount, c.expected.mount);
        EXPECT_EQ(seen.list, c.expected.list);
        EXPECT_EQ(seen.file, c.expected.file);
        EXPECT_FALSE(seen.listing_differs);
        EXPECT_FALSE(seen.bytes_differ);
    }
}

// Each format cut short or overwritten in places: whatever the library
// makes of it, every answer is 0 or one of the diskette errors, and nothing
// read differs from the original.
TEST_F(FatImageDamage, CutAndOverwrittenImagesOfEachFormat) {
    std::string raw = workspace().path("original.img");
    auto by_dsktrans = [&](const char* type) {
        std::string out = workspace().path(std::string("made.") + type);
        run("dsktrans -itype raw -otype " + std::string(type) + " " + quote(raw) + " " + quote(out) +
            " 2>/dev/null");
        return read_file(out);
    };
    auto gzip = [&](const std::string& path) {
        std::string out = path + ".gz";
        run("sh -c " + quote("gzip -c " + quote(path) + " >" + quote(out)));
        return read_file(out);
    };
    const std::map<std::string, std::string> formats = {
        {"raw", original()},
        {"IMD", by_dsktrans("imd")},
        {"Teledisk", image_writers::teledisk_from_raw(original(), k360, "comment")},
        {"CopyQM", by_dsktrans("copyqm")},
        {"CFI", by_dsktrans("cfi")},
        {"LDBS", by_dsktrans("ldbs")},
        {"ApriDisk", image_writers::apridisk_from_raw(original(), k360)},
        {"gzip", gzip(raw)},
    };
    // Cutting an image loses sectors, never changes them; overwritten bytes may change what a
    // format without checksums holds, so only the answers are checked there.
    struct Damage {
        const char* name;
        std::function<void(std::string&)> apply;
        bool keeps_what_is_left;
    };
    const Damage damages[] = {
        {"intact", [](std::string&) {}, true},
        {"cut to 16 bytes", [](std::string& b) { b.resize(std::min<size_t>(b.size(), 16)); }, true},
        {"cut to 200 bytes", [](std::string& b) { b.resize(std::min<size_t>(b.size(), 200)); }, true},
        {"cut in half", [](std::string& b) { b.resize(b.size() / 2); }, true},
        {"cut one byte short", [](std::string& b) { b.pop_back(); }, true},
        {"header overwritten after the signature",
         [](std::string& b) {
             for (size_t i = 4; i < 40 && i < b.size(); ++i) b[i] = static_cast<char>(0xFF);
         },
         false},
        {"second half zeroed", [](std::string& b) { std::fill(b.begin() + b.size() / 2, b.end(), '\0'); },
         false},
        {"every 97th byte flipped",
         [](std::string& b) {
             for (size_t i = 130; i < b.size(); i += 97) b[i] = static_cast<char>(~b[i]);
         },
         false},
    };
    std::string image = workspace().path("damaged.bin");
    int intact_read = 0;
    for (const auto& [format, bytes] : formats) {
        ASSERT_GT(bytes.size(), 300u) << format;
        for (const Damage& damage : damages) {
            SCOPED_TRACE(format + ", " + damage.name);
            std::string damaged = bytes;
            damage.apply(damaged);
            ASSERT_TRUE(write_file(image, damaged));
            Outcome seen = observe(image);
            for (int result : {seen.mount, seen.list, seen.file}) {
                EXPECT_TRUE(result == 0 || result == kMissing || result == kCrc || result == kBroken)
                    << result;
            }
            if (damage.keeps_what_is_left) {
                EXPECT_FALSE(seen.listing_differs);
                EXPECT_FALSE(seen.bytes_differ);
            }
            if (std::string(damage.name) == "intact") {
                EXPECT_EQ(seen.file, 0);
                intact_read += seen.file == 0;
            }
        }
        // Cut to its first bytes, no format leaves a diskette.
        std::string cut = bytes.substr(0, 16);
        ASSERT_TRUE(write_file(image, cut));
        FatVolume volume;
        int mount = fat_mount(image.c_str(), &volume);
        EXPECT_TRUE(mount == kMissing || mount == kBroken) << format << ": " << mount;
    }
    EXPECT_EQ(intact_read, static_cast<int>(formats.size()));
}

TEST_F(FatImageDamage, ForeignDiskettesAreNoVolume) {
    struct Case {
        const char* name;
        const char* make;  // "{}" stands for the image
        int mount;
    };
    const Case cases[] = {
        // Amstrad CPC data format: sectors numbered C1h to C9h, no sector 1.
        {"Amstrad CPC data diskette", "dskform -type dsk -format cpcdata {}", kMissing},
        {"Amstrad CPC data diskette, extended DSK", "dskform -type edsk -format cpcdata {}", kMissing},
        // CP/M on a PCW: sector 1 holds no BPB and no DOS 1.x FAT follows.
        {"CP/M diskette of a PCW", "dskform -type imd -format pcw180 {}", kBroken},
        {"random bytes", "sh -c 'head -c 368640 /dev/urandom >{}'", kBroken},
        {"a gzip stream cut short", "sh -c 'head -c 1000000 /dev/urandom | gzip -c | head -c 5000 >{}'",
         kBroken},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = workspace().path(std::string("foreign-") + std::to_string(&c - cases) + ".bin");
        std::string command = c.make;
        command.replace(command.find("{}"), 2, quote(image));
        ASSERT_EQ(run(command + " 2>/dev/null"), 0);
        FatVolume volume;
        EXPECT_EQ(fat_mount(image.c_str(), &volume), c.mount);
        std::vector<FatEntry> entries;
        EXPECT_EQ(fat_list(&volume, {}, &entries), c.mount);
        EXPECT_TRUE(entries.empty());
    }
}

}  // namespace
