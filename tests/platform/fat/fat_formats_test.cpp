// Every image format, made from one raw FAT image of each PC diskette size
// by libdsk's own dsktrans (by the test writers where dsktrans does not
// write the format), catalogues exactly as its raw original: each listing
// equal to `mdir -a` of the raw image, the label, the free space and every
// file's bytes the same. The files carry no telling extension: the format
// is found from the contents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"
#include "platform/fat/image_format.h"
#include "tests/platform/fat/fat_fixture.h"
#include "tests/support/image_writers.h"

namespace {

using namespace fat_fixture;
using image_writers::Geometry;

// A function-local static gives all cases one temporary directory, created on first use (which
// also sets the mtools environment) and removed at program exit.
Workspace& workspace() {
    static Workspace instance;
    return instance;
}

bool dsktrans_present() {
    // gzip is checked too because two of the makers compress their output with it.
    return run("command -v dsktrans && command -v gzip", nullptr) == 0;
}

struct Size {
    const char* name;
    // Passed to ImageBuilder::format, which substitutes the quoted image path.
    const char* make;           // "{}" stands for the image
    const char* libdsk_format;  // dsktrans -format for diskettes without a BPB, else null
};

// Only the two DOS1 sizes carry a libdsk format: their images are formatted without a label,
// labelled afterwards, and have their BPB wiped in original(); the others get their label from the
// formatter.
const Size kSizes[] = {
    {"160K_DOS1", "mformat -f 160 -C -i {} ::", "ibm160"},
    {"320K_DOS1", "mformat -f 320 -C -i {} ::", "ibm320"},
    {"360K", "mkfs.fat -C -n 'BOX 360' {} 360", nullptr},
    {"720K", "mformat -f 720 -v 'BOX 720' -C -i {} ::", nullptr},
    {"1200K", "mformat -f 1200 -v 'BOX 1200' -C -i {} ::", nullptr},
    {"1440K", "mkfs.fat -C -n 'BOX 1440' {} 1440", nullptr},
    {"1680K_DMF", "mkfs.fat -C -g 2/21 -n 'BOX DMF' {} 1680", nullptr},
    {"2880K", "mformat -f 2880 -v 'BOX 2880' -C -i {} ::", nullptr},
};

// How one format is made from the raw image at `raw` into `out`: true on success.
struct Maker {
    const char* name;
    // The format detect_image_format must report; for the two gzip makers it is the format inside
    // the gzip stream.
    ImageFormat format;
    std::function<bool(const Size&, const std::string& raw, const std::string& out)> make;
};

bool dsktrans(const Size& size, const std::string& raw, const std::string& out, const char* type) {
    // -format is passed only for the sizes without a BPB, since nothing in the boot sector tells
    // dsktrans their geometry.
    std::string format = size.libdsk_format ? std::string(" -format ") + size.libdsk_format : "";
    return run("dsktrans" + format + " -itype raw -otype " + type + " " + quote(raw) + " " + quote(out) +
               " 2>/dev/null") == 0;
}

bool written(const std::string& raw, const std::string& out,
             std::string (*writer)(const std::string&, const Geometry&)) {
    std::string bytes = read_file(raw);
    // The geometry is derived from the image's byte size alone; a size it does not know gives 0
    // cylinders and the maker fails.
    Geometry geometry = image_writers::pc_geometry(bytes.size());
    return geometry.cylinders != 0 && write_file(out, writer(bytes, geometry));
}

std::string teledisk_with_comment(const std::string& raw, const Geometry& geometry) {
    // The comment holds a CR LF line break, so the reader has to pass over a multi-line Teledisk
    // comment.
    return image_writers::teledisk_from_raw(raw, geometry, "A box of diskettes\r\nNumber 7");
}

const Maker kMakers[] = {
    {"raw", ImageFormat::Raw,
     [](const Size&, const std::string& raw, const std::string& out) {
         return write_file(out, read_file(raw));
     }},
    {"IMD", ImageFormat::Imd,
     [](const Size& s, const std::string& raw, const std::string& out) {
         return dsktrans(s, raw, out, "imd");
     }},
    {"TelediskByDsktrans", ImageFormat::Teledisk,
     [](const Size& s, const std::string& raw, const std::string& out) {
         return dsktrans(s, raw, out, "tele");
     }},
    {"TelediskByOurWriter", ImageFormat::Teledisk,
     [](const Size&, const std::string& raw, const std::string& out) {
         return written(raw, out, teledisk_with_comment);
     }},
    {"CopyQM", ImageFormat::CopyQm,
     [](const Size& s, const std::string& raw, const std::string& out) {
         return dsktrans(s, raw, out, "copyqm");
     }},
    {"CFI", ImageFormat::Cfi,
     [](const Size& s, const std::string& raw, const std::string& out) {
         return dsktrans(s, raw, out, "cfi");
     }},
    {"LDBS", ImageFormat::Ldbs,
     [](const Size& s, const std::string& raw, const std::string& out) {
         return dsktrans(s, raw, out, "ldbs");
     }},
    {"ApriDisk", ImageFormat::ApriDisk,
     [](const Size&, const std::string& raw, const std::string& out) {
         return written(raw, out, image_writers::apridisk_from_raw);
     }},
    {"RawGzip", ImageFormat::Raw,
     [](const Size&, const std::string& raw, const std::string& out) {
         // The redirection is wrapped in an inner sh -c because run() appends " >/dev/null" to the
         // whole command; unwrapped, that later redirection would take stdout and leave `out`
         // empty.
         return run("sh -c " + quote("gzip -c " + quote(raw) + " >" + quote(out))) == 0;
     }},
    {"ImdGzip", ImageFormat::Imd,
     [](const Size& s, const std::string& raw, const std::string& out) {
         // The IMD file goes to a side path first; && keeps gzip from running when dsktrans
         // failed.
         return dsktrans(s, raw, out + ".imd", "imd") &&
                run("sh -c " + quote("gzip -c " + quote(out + ".imd") + " >" + quote(out))) == 0;
     }},
};

// The raw original of a size, made once: a label, files of one and of many
// clusters, a long name, a sub-directory with files of its own.
const std::string& original(const Size& size, std::string* failure) {
    // Images are cached by size name, so each raw original is built once per process; later calls
    // return the cached path without touching *failure.
    static std::map<std::string, std::string> made;
    auto found = made.find(size.name);
    if (found != made.end()) return found->second;
    std::string image = workspace().path(std::string(size.name) + ".raw");
    ImageBuilder builder(workspace(), image);
    builder.format(size.make);
    // The seconds given are all even, which the two-second DOS time field holds exactly; GAME.EXE
    // spans many clusters and EMPTY.DAT none.
    builder.copy("README.TXT", 1000, "1990-03-07 20:15:42");
    builder.copy("GAME.EXE", 40000, "1991-11-11 11:11:10");
    builder.copy("EMPTY.DAT", 0, "1980-01-01 00:00:00");
    builder.copy("Long file name.text", 700, "2010-06-15 08:30:10");
    builder.make_directory("SUB");
    builder.copy("SUB/NOTE.TXT", 2000, "2001-09-09 01:46:40");
    builder.copy("SUB/DATA.BIN", 9000, "2002-02-02 02:02:02");
    if (size.libdsk_format != nullptr) {
        builder.label("OLD DISK");
    }
    *failure = builder.failure();
    if (failure->empty() && size.libdsk_format != nullptr) {
        // A DOS 1.x diskette: no BPB, known by its media byte.
        std::string bytes = read_file(image);
        // Offsets 11 through 61 are zeroed, so the reader can only go by the media byte.
        std::fill(bytes.begin() + 11, bytes.begin() + 62, '\0');
        if (!write_file(image, bytes)) *failure = "cannot wipe the BPB";
    }
    // Returning a reference into the static map stays valid, since std::map insertions never move
    // existing elements.
    return made[size.name] = image;
}

struct Case {
    const Size* size;
    const Maker* maker;
};

// gtest calls this to print a parameter in failure messages, as size/maker instead of raw bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.size->name << "/" << c.maker->name;
}

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const Size& size : kSizes)
        for (const Maker& maker : kMakers) cases.push_back({&size, &maker});
    return cases;
}

std::string dos_name(const MdirRow& row) {
    std::string name = row.name + (row.extension.empty() ? "" : "." + row.extension);
    // Upper-casing lets names mdir shows in lower case match the reader's 8.3 names, e.g. "readme"
    // and "txt" become README.TXT.
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return name;
}

class FatFormats : public testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        // Skipping rather than failing keeps the suite usable on hosts without the tools.
        if (!tools_present() || !dsktrans_present()) GTEST_SKIP() << "mtools or dsktrans not installed";
        std::string failure;
        raw_ = original(*GetParam().size, &failure);
        ASSERT_EQ(failure, "");
        // The size and maker go into the file name so each case writes its own image.
        image_ = workspace().path(std::string(GetParam().size->name) + "-" + GetParam().maker->name + ".bin");
        ASSERT_TRUE(GetParam().maker->make(*GetParam().size, raw_, image_)) << "making " << image_;
    }

    std::string raw_, image_;
};

TEST_P(FatFormats, FoundFromTheContents) {
    std::string bytes = read_file(image_);
    ASSERT_FALSE(bytes.empty());
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Whether the image is gzip must match the maker exactly: only makers whose name contains
    // "Gzip" compress.
    bool gzip = is_gzip(data, bytes.size());
    EXPECT_EQ(gzip, std::strstr(GetParam().maker->name, "Gzip") != nullptr);
    std::string unpacked;
    if (gzip) {
        // Unpacking is capped at 64 MiB (64 << 20 bytes); the format is then detected on the
        // unpacked bytes.
        ASSERT_TRUE(gunzip(data, bytes.size(), 64 << 20, &unpacked));
        bytes = unpacked;
        data = reinterpret_cast<const uint8_t*>(bytes.data());
    }
    EXPECT_EQ(image_format_name(detect_image_format(data, bytes.size())),
              std::string(image_format_name(GetParam().maker->format)));
}

TEST_P(FatFormats, CataloguesAsMdirListsTheRawOriginal) {
    FatVolume ours, original_volume;
    ASSERT_EQ(fat_mount(image_.c_str(), &ours), 0);
    ASSERT_EQ(fat_mount(raw_.c_str(), &original_volume), 0);
    // has_bpb must be false exactly for the DOS1 sizes whose BPB original() wiped.
    EXPECT_EQ(ours.has_bpb, GetParam().size->libdsk_format == nullptr);
    EXPECT_EQ(ours.total_sectors, original_volume.total_sectors);
    EXPECT_EQ(ours.cluster_count, original_volume.cluster_count);

    for (const char* directory : {"/", "/SUB"}) {
        SCOPED_TRACE(directory);
        std::vector<MdirRow> rows;
        ASSERT_TRUE(mdir_rows(raw_, directory, &rows));
        std::vector<FatEntry> entries;
        // "/" lists the root through an empty component list; "/SUB" drops its leading slash so
        // components gives just "SUB".
        ASSERT_EQ(fat_list(&ours, components(directory[1] ? directory + 1 : ""), &entries), 0);
        std::vector<FatEntry> listed;
        for (const FatEntry& entry : entries)
            if ((entry.attributes & DOS_ATTR_VOLUME) == 0) listed.push_back(entry);
        ASSERT_EQ(listed.size(), rows.size());
        // Rows are compared by position, so the reader must list entries in mdir's directory
        // order; at least four rows keeps an empty or cut-short listing from passing.
        ASSERT_GE(rows.size(), 4u);
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(listed[i].name, dos_name(rows[i]));
            EXPECT_EQ((listed[i].attributes & DOS_ATTR_DIRECTORY) != 0, rows[i].directory);
            if (!rows[i].directory) {
                EXPECT_EQ(listed[i].size, rows[i].size) << listed[i].name;
            }
            Stamp stamp = decode_stamp(listed[i].date, listed[i].time);
            EXPECT_EQ(stamp.year, rows[i].year) << listed[i].name;
            EXPECT_EQ(stamp.day, rows[i].day) << listed[i].name;
            EXPECT_EQ(stamp.minute, rows[i].minute) << listed[i].name;
        }
    }

    std::string label;
    ASSERT_TRUE(mdir_label(raw_, &label));
    FatEntry our_label;
    ASSERT_EQ(fat_label(&ours, &our_label), 0);
    std::string name = our_label.name;
    // Dropping the dot and then all spaces on both sides lets a label stored as 8.3 match mdir's
    // text: "AB CD.EF" and "AB CDEF" both compare as ABCDEF.
    if (size_t dot = name.find('.'); dot != std::string::npos)
        name = name.substr(0, dot) + name.substr(dot + 1);
    std::string expected = label;
    expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    EXPECT_EQ(name, expected);

    uint64_t bytes_free = 0;
    ASSERT_TRUE(mdir_bytes_free(raw_, &bytes_free));
    FatSpace space;
    ASSERT_EQ(fat_free_space(&ours, &space), 0);
    // The product is widened to 64 bits before multiplying, so a large free count cannot wrap in
    // 32-bit arithmetic; 2 clusters of 1 sector of 512 bytes give 1024.
    EXPECT_EQ(uint64_t{space.free_clusters} * space.sectors_per_cluster * space.bytes_per_sector, bytes_free);
}

TEST_P(FatFormats, EveryFileReadsAsMcopyCopiesItFromTheRaw) {
    FatVolume ours;
    ASSERT_EQ(fat_mount(image_.c_str(), &ours), 0);
    int files = 0;
    for (const char* directory : {"", "SUB"}) {
        std::vector<FatEntry> entries;
        ASSERT_EQ(fat_list(&ours, components(directory), &entries), 0);
        for (const FatEntry& entry : entries) {
            if ((entry.attributes & (DOS_ATTR_DIRECTORY | DOS_ATTR_VOLUME)) != 0) continue;
            // The reader's path uses a backslash ("SUB\NOTE.TXT"), while mtools below gets forward
            // slashes; components accepts both.
            std::string path = std::string(directory) + (directory[0] ? "\\" : "") + entry.name;
            SCOPED_TRACE(path);
            FatFile file;
            ASSERT_EQ(fat_open_file(&ours, components(path), &file), 0);
            // The buffer is sized from the directory entry, so a zero-size file reads zero bytes
            // and must report done as 0.
            std::string bytes(entry.size, '\0');
            uint32_t done = 0;
            ASSERT_EQ(fat_read(&file, 0, bytes.data(), entry.size, &done), 0);
            ASSERT_EQ(done, entry.size);
            std::string theirs;
            std::string mtools_path = std::string(directory[0] ? "/SUB/" : "/") + entry.name;
            ASSERT_TRUE(mcopy_out(workspace(), raw_, mtools_path, &theirs));
            EXPECT_TRUE(bytes == theirs);
            ++files;
        }
    }
    // Six files: four in the root and two in SUB, as original() puts them.
    EXPECT_EQ(files, 6);
}

INSTANTIATE_TEST_SUITE_P(Boxes, FatFormats, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Test names are built from the size and maker names, which use only
                             // letters, digits and underscores as gtest requires.
                             return std::string(info.param.size->name) + "_" + info.param.maker->name;
                         });

}  // namespace
