// The reader against mtools on images that mkfs.fat and mtools made: every
// directory listing, attribute, label, file and free-space figure must be
// what mtools itself reads from the same image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"
#include "tests/platform/fat/fat_fixture.h"

namespace {

using namespace fat_fixture;

// Each row of kFormats becomes one instance of every FatPeer test. The name is also the cache key
// in built() and the test-name suffix, so it must be unique and consist only of identifier
// characters. big_size is the size of BIG.BIN and many_files is the number of F###.TXT files put
// into MANY.
struct Format {
    const char* name;
    const char* make;   // "{}" stands for the image
    const char* label;  // set with mlabel afterwards; null when the format command sets it
    uint32_t big_size;
    int many_files;
    // When set, bytes 11 to 61 of the image are zeroed after the build, and SetUp then requires
    // the mounted volume to report has_bpb as false.
    bool without_bpb;  // the BPB is wiped at the end: a DOS 1.x diskette, known by its media byte
};

// A non-null label is applied with builder.label in build_tree; the other rows get their label
// from the format command itself.
const Format kFormats[] = {
    {"Floppy360K", "mkfs.fat -C -n 'KESTLE DISK' {} 360", nullptr, 120000, 40, false},
    {"Floppy720K", "mformat -f 720 -v 'KESTLE DISK' -C -i {} ::", nullptr, 300000, 40, false},
    {"Floppy1200K", "mformat -f 1200 -C -i {} ::", "KESTLE DISK", 500000, 60, false},
    {"Floppy1440K", "mkfs.fat -C -n 'KESTLE DISK' {} 1440", nullptr, 600000, 60, false},
    {"Fat16Disk16M", "mkfs.fat -C -F 16 -n 'KESTLE DISK' {} 16384", nullptr, 2000000, 300, false},
    {"Dos1Floppy160K", "mformat -f 160 -C -i {} ::", "OLD DISK", 40000, 20, true},
    {"Dos1Floppy320K", "mformat -f 320 -C -i {} ::", "OLD DISK", 80000, 30, true},
};

// A file with an 8.3 name, as it was written.
struct PlannedFile {
    // This is written with '/' separators and in the case it was copied with;
    // FilesHoldTheirTimesAndContents turns it into a lower-case, backslash-separated DOS path
    // before looking it up.
    std::string path;
    uint32_t size;
    // Every time planned here has an even second, so the two-second rounding in
    // FilesHoldTheirTimesAndContents leaves it unchanged.
    std::string mtime;
};

// There is one per format, built on first use and kept for the whole run; an empty failure means
// every build step succeeded.
struct BuiltImage {
    std::string image;
    std::string failure;
    // This holds only the surviving files with 8.3 names. Long-named files and removed ones are
    // left out, which is why ReadsEveryFileAsMcopyDoes expects two more files than this holds.
    std::vector<PlannedFile> files;
    MinfoGeometry geometry;  // read before the BPB was wiped
    // These bracket the whole build so that LabelAsMdirShowsIt can bound the date written into the
    // label.
    std::time_t built_from = 0, built_until = 0;
};

// A function-local static gives one Workspace, created on first call and shared by every test and
// image in this file.
Workspace& workspace() {
    static Workspace instance;
    return instance;
}

// The order of the steps matters: the holes, the deleted entries and the label position all depend
// on what was written before them.
void build_tree(ImageBuilder& builder, const Format& format, std::vector<PlannedFile>* files) {
    // Only copies made with short_name true are recorded as planned files; all copies go to the
    // image.
    auto copy = [&](const std::string& path, uint32_t size, const std::string& mtime, bool short_name) {
        builder.copy(path, size, mtime);
        if (short_name) files->push_back({path, size, mtime});
    };
    copy("README.TXT", 1000, "1990-03-07 20:15:42", true);
    // B.BIN's hole is smaller than FRAG.BIN, which therefore lies in two pieces.
    copy("A.BIN", 3000, "1991-01-01 10:00:00", true);
    // B.BIN is only there to leave a hole, so it is copied without being recorded.
    builder.copy("B.BIN", 5000, "1991-01-01 10:00:00");
    copy("C.BIN", 2000, "1991-01-01 10:00:00", true);
    builder.remove("B.BIN");
    copy("FRAG.BIN", 9000, "1991-11-11 11:11:10", true);
    copy("HIDDEN.SYS", 3000, "1985-01-01 00:00:00", true);
    builder.attributes("HIDDEN.SYS", "+h +s");
    copy("READONLY.DAT", 513, "1999-12-31 23:59:58", true);
    // Clearing the archive bit here means READONLY.DAT counts toward read_only but not toward
    // archive in AttributesAsMattribShowsThem.
    builder.attributes("READONLY.DAT", "-a +r");
    copy("ALLATTR.COM", 10, "2000-02-29 12:00:00", true);
    builder.attributes("ALLATTR.COM", "+r +h +s");
    copy("EMPTY.TXT", 0, "1980-01-01 00:00:00", true);
    // The long name is not recorded, because the planned paths are looked up later by their 8.3
    // form.
    copy("Long file name.text", 700, "2010-06-15 08:30:10", false);
    copy("lower.txt", 50, "2099-12-31 23:59:58", true);
    // FollowsChainsAcrossManyClustersAndGaps expects BIG.BIN to span more than 60 clusters, so
    // big_size must be large enough for that on every format.
    copy("BIG.BIN", format.big_size, "1995-05-05 05:05:04", true);
    // Both files are created among the early root entries. Once removed, their slots lie before
    // the first free entry, where the deleted-entry count in SkipsDeletedAndLongNameEntries stops
    // scanning.
    builder.copy("GONE.TXT", 100, "1996-06-06 06:06:06");
    builder.copy("Gone with a long name.txt", 100, "1996-06-06 06:06:06");
    builder.make_directory("SUB");
    copy("SUB/NOTE.TXT", 2000, "2001-09-09 01:46:40", true);
    copy("SUB/Another long name.dat", 300, "2002-02-02 02:02:02", false);
    builder.make_directory("SUB/DEEP");
    copy("SUB/DEEP/X.Y", 10, "2003-03-03 03:03:02", true);
    builder.make_directory("SUB/DEEP/DEEPER");
    copy("SUB/DEEP/DEEPER/BOTTOM.TXT", 5000, "2004-04-04 04:04:04", true);
    builder.make_directory("HIDDIR");
    builder.attributes("HIDDIR", "+h");
    copy("HIDDIR/SECRET.TXT", 64, "2005-05-05 05:05:04", true);
    builder.make_directory("EMPTYDIR");
    builder.make_directory("MANY");
    std::vector<std::pair<std::string, uint32_t>> many;
    // Sizes grow by 37 bytes, for example F000 is empty and F003 is 111 bytes. F005 and F017 are
    // kept out of the plan because they are removed right after the batch copy.
    for (int i = 0; i < format.many_files; ++i) {
        char name[16];
        // This produces names such as F007.TXT. Three digits cover at most 1000 files, and the
        // largest many_files is 300.
        std::snprintf(name, sizeof name, "F%03d.TXT", i);
        many.emplace_back(name, static_cast<uint32_t>(i * 37));
        if (i != 5 && i != 17)
            files->push_back(
                {std::string("MANY/") + name, static_cast<uint32_t>(i * 37), "2006-06-06 06:06:06"});
    }
    builder.copy_batch("MANY", many, "2006-06-06 06:06:06");
    builder.remove("MANY/F005.TXT");
    builder.remove("MANY/F017.TXT");
    if (format.label != nullptr) builder.label(format.label);
    // Last, so that no later entry takes their places.
    builder.remove("GONE.TXT");
    builder.remove("Gone with a long name.txt");
}

// The slot is filled before building, so a failed build is cached as well and is not retried. Each
// test then stops on the stored failure in SetUp.
const BuiltImage& built(const Format& format) {
    static std::map<std::string, std::unique_ptr<BuiltImage>> cache;
    auto& slot = cache[format.name];
    if (slot) return *slot;
    slot = std::make_unique<BuiltImage>();
    BuiltImage& result = *slot;
    result.image = workspace().path(std::string(format.name) + ".img");
    // The time is taken before formatting, so the label date can be no earlier than this.
    result.built_from = std::time(nullptr);
    ImageBuilder builder(workspace(), result.image);
    builder.format(format.make);
    build_tree(builder, format, &result.files);
    result.failure = builder.failure();
    // Geometry is read only if the build succeeded, so failure keeps the first error. It is read
    // before the wipe below, while the BPB is still present.
    if (result.failure.empty() && !minfo_geometry(result.image, &result.geometry))
        result.failure = "minfo failed";
    if (result.failure.empty() && format.without_bpb) {
        std::string bytes = read_file(result.image);
        // Offsets 11 to 61 are the BPB and the extended boot fields up to the file-system type.
        // The media byte in the FAT is left as it is.
        std::fill(bytes.begin() + 11, bytes.begin() + 62, '\0');
        if (!write_file(result.image, bytes)) result.failure = "cannot wipe the BPB";
    }
    // This is taken after the wipe, the last step of the build.
    result.built_until = std::time(nullptr);
    return result;
}

// The name DOS shows for an mdir row: mtools shows names carrying lower-case
// flags in lower case, DOS as stored.
std::string dos_name(const MdirRow& row) {
    // For example, name "lower" with extension "txt" gives "LOWER.TXT", and a directory with no
    // extension gives "SUB". Only a to z are shifted, by 32.
    std::string name = row.name + (row.extension.empty() ? "" : "." + row.extension);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? c - 32 : c; });
    return name;
}

// The name mattrib prints for an mdir row.
std::string mtools_name(const MdirRow& row) {
    // Unlike dos_name, this keeps mdir's case and prefers the long name, because the mattrib keys
    // use that spelling.
    if (!row.long_name.empty()) return row.long_name;
    return row.name + (row.extension.empty() ? "" : "." + row.extension);
}

// GoogleTest finds this by argument-dependent lookup and prints the format name in failure
// messages instead of a byte dump.
void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

bool is_dot(const FatEntry& entry) {
    return std::strcmp(entry.name, ".") == 0 || std::strcmp(entry.name, "..") == 0;
}

// An entry counts as the label when it has the volume bit and not the directory bit.
bool is_label(const FatEntry& entry) {
    return (entry.attributes & DOS_ATTR_VOLUME) != 0 && (entry.attributes & DOS_ATTR_DIRECTORY) == 0;
}

// One directory as we list it (the label left out: mdir never lists it) and as mdir lists it.
struct DirectoryView {
    std::string dos_path;   // "SUB\DEEP", "" for the root
    std::string mdir_path;  // "/SUB/DEEP", "/" for the root
    // This is fat_list's output minus the label, in the listing's own order. The tests pair
    // entries with rows by index, so both sides must keep the same order.
    std::vector<FatEntry> entries;
    std::vector<MdirRow> rows;
};

// Some examples: child("", "SUB", "\\") gives "SUB", child("/", "SUB", "/") gives "/SUB", and
// child("/SUB", "DEEP", "/") gives "/SUB/DEEP". A root parent written as "/" or "" is treated the
// same with either separator.
std::string child(const std::string& parent, const std::string& name, const char* separator) {
    return parent.empty() || parent == "/" ? (separator[0] == '/' ? "/" + name : name)
                                           : parent + separator + name;
}

// Every directory of the image, walked through our own listings.
std::vector<DirectoryView> walk(FatVolume* volume, const std::string& image) {
    // The walk is depth-first, using pending as a stack. A failed fat_list or mdir is reported,
    // but the view is still kept, so later count checks still run.
    std::vector<DirectoryView> views;
    std::vector<DirectoryView> pending{{"", "/", {}, {}}};
    while (!pending.empty()) {
        // The view is copied out before pop_back, because the back element is destroyed by the
        // pop.
        DirectoryView view = pending.back();
        pending.pop_back();
        std::vector<FatEntry> all;
        int result = fat_list(volume, components(view.dos_path), &all);
        if (result != 0) ADD_FAILURE() << "fat_list " << view.dos_path << ": " << result;
        for (const FatEntry& entry : all) {
            if (is_label(entry)) continue;
            view.entries.push_back(entry);
            // "." and ".." stay in entries, but descending into them would revisit directories
            // without end.
            if ((entry.attributes & DOS_ATTR_DIRECTORY) != 0 && !is_dot(entry)) {
                pending.push_back(
                    {child(view.dos_path, entry.name, "\\"), child(view.mdir_path, entry.name, "/"), {}, {}});
            }
        }
        if (!mdir_rows(image, view.mdir_path, &view.rows)) ADD_FAILURE() << "mdir " << view.mdir_path;
        views.push_back(view);
    }
    return views;
}

// An open error is returned as it is. Otherwise fat_read's result is returned, and the bytes are
// cut to the count actually read, so a short read shows up as a smaller size.
int read_whole(FatVolume* volume, const std::string& path, std::string* bytes) {
    FatFile file;
    if (int result = fat_open_file(volume, components(path), &file)) return result;
    bytes->assign(file.entry.size, '\0');
    uint32_t done = 0;
    int result = fat_read(&file, 0, bytes->data(), file.entry.size, &done);
    bytes->resize(done);
    return result;
}

class FatPeer : public testing::TestWithParam<Format> {
  protected:
    void SetUp() override {
        if (!tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
        // image_ points into the static cache in built(), so it stays valid after the test ends.
        image_ = &built(GetParam());
        ASSERT_EQ(image_->failure, "");
        ASSERT_EQ(fat_mount(image_->image.c_str(), &volume_), 0);
        // On the DOS 1.x rows the mount must succeed even though the BPB is zeroed.
        ASSERT_EQ(volume_.has_bpb, !GetParam().without_bpb);
    }

    const BuiltImage* image_ = nullptr;
    FatVolume volume_;
};

TEST_P(FatPeer, ListsEveryDirectoryAsMdirDoes) {
    std::vector<DirectoryView> views = walk(&volume_, image_->image);
    // The count of seven follows from the directories that build_tree makes plus the root.
    EXPECT_EQ(views.size(), 7u);  // root, SUB, SUB\DEEP, SUB\DEEP\DEEPER, HIDDIR, EMPTYDIR, MANY
    for (const DirectoryView& view : views) {
        SCOPED_TRACE("directory " + view.mdir_path);
        // This is an ASSERT because any count mismatch would pair entries with the wrong rows for
        // the rest of the loop.
        ASSERT_EQ(view.entries.size(), view.rows.size());
        for (size_t i = 0; i < view.rows.size(); ++i) {
            const FatEntry& ours = view.entries[i];
            const MdirRow& row = view.rows[i];
            SCOPED_TRACE(std::string("entry ") + ours.name);
            // DOS names are stored in upper case, while mdir may show lower-case flagged names in
            // lower case; dos_name upper-cases them first.
            EXPECT_EQ(ours.name, dos_name(row));
            EXPECT_EQ((ours.attributes & DOS_ATTR_DIRECTORY) != 0, row.directory);
            // Sizes are compared only for files, since a directory's entry size is not compared
            // with anything mdir shows.
            if (!row.directory) {
                EXPECT_EQ(ours.size, row.size);
            }
            // Seconds are not compared; the mdir row fields go only down to the minute.
            Stamp stamp = decode_stamp(ours.date, ours.time);
            EXPECT_EQ(stamp.year, row.year);
            EXPECT_EQ(stamp.month, row.month);
            EXPECT_EQ(stamp.day, row.day);
            EXPECT_EQ(stamp.hour, row.hour);
            EXPECT_EQ(stamp.minute, row.minute);
        }
    }
}

TEST_P(FatPeer, SkipsDeletedAndLongNameEntries) {
    // The image must hold both kinds of entry in its root for this to show anything.
    const MinfoGeometry& g = image_->geometry;
    std::string bytes = read_file(image_->image);
    // For the 360K mkfs.fat image this is 1 reserved sector plus 2 FATs of 2 sectors, so the root
    // starts at sector 5, which is byte 2560.
    size_t root = size_t{g.reserved_sectors + g.fats * g.sectors_per_fat} * g.bytes_per_sector;
    ASSERT_LE(root + g.root_entries * 32, bytes.size());
    int deleted = 0, long_names = 0;
    // The scan stops at the root's end or at the first entry whose first byte is 0. A first byte
    // of 0xE5 marks a deleted entry, and low attribute bits equal to 0x0F mark a long-name entry.
    for (size_t at = root; at < root + g.root_entries * 32 && bytes[at] != 0; at += 32) {
        if (static_cast<uint8_t>(bytes[at]) == 0xE5) {
            ++deleted;
        } else if ((bytes[at + 11] & 0x3F) == 0x0F) {
            ++long_names;
        }
    }
    // The count reaches at least 4 from the short entry of GONE.TXT, plus the short entry and two
    // long-name entries of the 25-character name. At least 2 long-name entries come from "Long
    // file name.text", which is 19 characters.
    ASSERT_GE(deleted, 4);  // GONE.TXT, and the other one with its long-name entries
    ASSERT_GE(long_names, 2);

    // MANY is also checked, since F005.TXT and F017.TXT were removed there.
    for (const char* directory : {"", "MANY"}) {
        std::vector<FatEntry> entries;
        ASSERT_EQ(fat_list(&volume_, components(directory), &entries), 0);
        for (const FatEntry& entry : entries) {
            EXPECT_NE(static_cast<uint8_t>(entry.name[0]), 0xE5) << entry.name;
            EXPECT_NE(entry.attributes & 0x3F, 0x0F) << entry.name;
            for (const char* gone : {"B.BIN", "GONE.TXT", "F005.TXT", "F017.TXT"}) {
                EXPECT_STRNE(entry.name, gone);
            }
        }
    }
    FatEntry entry;
    // Deleted names must stay out of reach by path, both in the root and in a subdirectory.
    EXPECT_EQ(fat_lookup(&volume_, components("GONE.TXT"), &entry), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(fat_lookup(&volume_, components("MANY\\F017.TXT"), &entry), DOSERR_FILE_NOT_FOUND);
}

TEST_P(FatPeer, AttributesAsMattribShowsThem) {
    std::map<std::string, uint8_t> attributes;
    // The map's keys are "::/path" in mtools spelling, and its values are attribute bytes.
    ASSERT_TRUE(mattrib_all(image_->image, &attributes));
    int read_only = 0, hidden = 0, system = 0, archive = 0, compared = 0;
    for (const DirectoryView& view : walk(&volume_, image_->image)) {
        ASSERT_EQ(view.entries.size(), view.rows.size()) << view.mdir_path;
        for (size_t i = 0; i < view.rows.size(); ++i) {
            const FatEntry& ours = view.entries[i];
            // Dot entries are skipped. The count check below then shows that the root is the only
            // name mattrib lists beyond the compared entries.
            if (is_dot(ours)) continue;
            std::string key = "::" + child(view.mdir_path, mtools_name(view.rows[i]), "/");
            auto found = attributes.find(key);
            ASSERT_NE(found, attributes.end()) << key;
            // The mask 0x27 keeps read-only (0x01), hidden (0x02), system (0x04) and archive
            // (0x20); the directory and volume bits are not compared.
            EXPECT_EQ(ours.attributes & 0x27, found->second) << key;
            read_only += (ours.attributes & DOS_ATTR_READ_ONLY) != 0;
            hidden += (ours.attributes & DOS_ATTR_HIDDEN) != 0;
            system += (ours.attributes & DOS_ATTR_SYSTEM) != 0;
            archive += (ours.attributes & DOS_ATTR_ARCHIVE) != 0;
            ++compared;
        }
    }
    EXPECT_EQ(compared, static_cast<int>(attributes.size()) - 1);  // mattrib also names the root
    EXPECT_EQ(read_only, 2);                                       // READONLY.DAT, ALLATTR.COM
    EXPECT_EQ(hidden, 3);                                          // HIDDEN.SYS, ALLATTR.COM, HIDDIR
    EXPECT_EQ(system, 2);                                          // HIDDEN.SYS, ALLATTR.COM
    // Only a lower bound is checked for archive, unlike the exact counts above.
    EXPECT_GT(archive, 10);
}

TEST_P(FatPeer, LabelAsMdirShowsIt) {
    std::string expected;
    ASSERT_TRUE(mdir_label(image_->image, &expected));
    ASSERT_NE(expected, "");
    FatEntry label;
    ASSERT_EQ(fat_label(&volume_, &label), 0);
    // Back from "NAME.EXT" to the eleven characters mdir shows.
    std::string name = label.name, extension;
    if (size_t dot = name.find('.'); dot != std::string::npos) {
        extension = name.substr(dot + 1);
        name.resize(dot);
    }
    // Padding is applied only when an extension exists, so a label of at most eight characters is
    // compared without trailing spaces.
    if (!extension.empty()) name.resize(8, ' ');
    EXPECT_EQ(name + extension, expected);
    EXPECT_NE(label.attributes & DOS_ATTR_VOLUME, 0);
    // Written while the image was built (TZ is UTC).
    Stamp stamp = decode_stamp(label.date, label.time);
    std::tm from{}, until{};
    gmtime_r(&image_->built_from, &from);
    gmtime_r(&image_->built_until, &until);
    // The date is packed into one ordered number, so 2004-04-04 becomes 20040404. Comparing whole
    // days keeps the check valid even when a build crosses midnight.
    auto day_of = [](int year, int month, int day) { return year * 10000 + month * 100 + day; };
    int day = day_of(stamp.year, stamp.month, stamp.day);
    EXPECT_GE(day, day_of(from.tm_year + 1900, from.tm_mon + 1, from.tm_mday));
    EXPECT_LE(day, day_of(until.tm_year + 1900, until.tm_mon + 1, until.tm_mday));
}

TEST_P(FatPeer, ReadsEveryFileAsMcopyDoes) {
    int files = 0;
    for (const DirectoryView& view : walk(&volume_, image_->image)) {
        for (const FatEntry& entry : view.entries) {
            if ((entry.attributes & DOS_ATTR_DIRECTORY) != 0) continue;
            std::string path = child(view.dos_path, entry.name, "\\");
            std::string ours, theirs;
            // Each file is reached by a path built from our own listing, and its content is
            // compared with what mcopy extracts.
            ASSERT_EQ(read_whole(&volume_, path, &ours), 0) << path;
            ASSERT_TRUE(
                mcopy_out(workspace(), image_->image, child(view.mdir_path, entry.name, "/"), &theirs))
                << path;
            EXPECT_EQ(ours.size(), entry.size) << path;
            EXPECT_TRUE(ours == theirs) << path;
            ++files;
        }
    }
    // The extra two files are "Long file name.text" and "SUB/Another long name.dat", which are
    // read but not in the plan.
    EXPECT_EQ(files, static_cast<int>(image_->files.size()) + 2);  // and the two with long names
}

TEST_P(FatPeer, FilesHoldTheirTimesAndContents) {
    // The chunks fall on either side of the 512-byte sector and beyond, so reads start and end
    // mid-sector. The 4097-byte buffer holds the largest chunk.
    const uint32_t chunks[] = {1, 511, 513, 4097, 3, 1024};
    for (const PlannedFile& planned : image_->files) {
        SCOPED_TRACE(planned.path);
        std::string path = planned.path;
        // For example, "SUB/NOTE.TXT" becomes "sub\note.txt", which also tests that lookup ignores
        // case.
        std::replace(path.begin(), path.end(), '/', '\\');
        std::transform(path.begin(), path.end(), path.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; });
        FatFile file;
        ASSERT_EQ(fat_open_file(&volume_, components(path), &file), 0);
        EXPECT_EQ(file.entry.size, planned.size);
        Stamp expected = parse_stamp(planned.mtime);
        // DOS keeps seconds in two-second steps, so 41 would become 40.
        expected.second -= expected.second % 2;
        EXPECT_EQ(decode_stamp(file.entry.date, file.entry.time), expected);

        std::string bytes;
        uint32_t offset = 0;
        // Reading goes on until the offset passes the size by 10. For README.TXT (1000 bytes),
        // reads of 1, 511 and 513 bytes at offsets 0, 1 and 512 return 1, 511 and 488. For
        // EMPTY.TXT, both reads return 0.
        for (size_t i = 0; offset < planned.size + 10; ++i) {
            char buffer[4097];
            uint32_t done = 0;
            ASSERT_EQ(fat_read(&file, offset, buffer, chunks[i % 6], &done), 0);
            // Each read must return the smaller of the chunk and what remains, and 0 once the
            // offset is at or past the end.
            EXPECT_EQ(done,
                      std::min<uint32_t>(chunks[i % 6], offset < planned.size ? planned.size - offset : 0));
            bytes.append(buffer, done);
            offset += chunks[i % 6];
        }
        EXPECT_TRUE(bytes == contents_for(planned.path, planned.size));
    }
}

TEST_P(FatPeer, FollowsChainsAcrossManyClustersAndGaps) {
    FatFile big, fragmented;
    ASSERT_EQ(fat_open_file(&volume_, components("BIG.BIN"), &big), 0);
    uint32_t cluster_size = image_->geometry.sectors_per_cluster * image_->geometry.bytes_per_sector;
    // This is a ceiling division. On 360K, 120000 bytes with 1024-byte clusters gives 118
    // clusters.
    EXPECT_EQ(big.clusters.size(), (GetParam().big_size + cluster_size - 1) / cluster_size);
    EXPECT_GT(big.clusters.size(), 60u);
    ASSERT_EQ(fat_open_file(&volume_, components("FRAG.BIN"), &fragmented), 0);
    bool contiguous = true;
    // The chain counts as contiguous only if every cluster follows its predecessor by one, so a
    // single gap makes the result false.
    for (size_t i = 1; i < fragmented.clusters.size(); ++i) {
        contiguous = contiguous && fragmented.clusters[i] == fragmented.clusters[i - 1] + 1;
    }
    EXPECT_FALSE(contiguous) << "FRAG.BIN was meant to lie in pieces";
    std::string bytes;
    ASSERT_EQ(read_whole(&volume_, "FRAG.BIN", &bytes), 0);
    EXPECT_TRUE(bytes == contents_for("FRAG.BIN", 9000));
}

TEST_P(FatPeer, FreeSpaceAsMdirAndMinfoShowIt) {
    FatSpace space;
    ASSERT_EQ(fat_free_space(&volume_, &space), 0);
    uint64_t bytes_free = 0;
    ASSERT_TRUE(mdir_bytes_free(image_->image, &bytes_free));
    // mdir's free-byte figure must equal the free clusters times the cluster size in bytes.
    EXPECT_EQ(uint64_t{space.free_clusters} * space.sectors_per_cluster * space.bytes_per_sector, bytes_free);
    const MinfoGeometry& g = image_->geometry;
    EXPECT_EQ(space.sectors_per_cluster, g.sectors_per_cluster);
    EXPECT_EQ(space.bytes_per_sector, g.bytes_per_sector);
    // On 360K, 112 root entries at 32 bytes need 7 sectors. Data then starts at 1 + 4 + 7 = 12,
    // giving (720 - 12) / 2 = 354 clusters.
    uint32_t root_sectors = (g.root_entries * 32 + g.bytes_per_sector - 1) / g.bytes_per_sector;
    uint32_t data = g.reserved_sectors + g.fats * g.sectors_per_fat + root_sectors;
    EXPECT_EQ(space.total_clusters, (g.total_sectors - data) / g.sectors_per_cluster);
    // The built files occupy clusters, so some must be in use.
    EXPECT_LT(space.free_clusters, space.total_clusters);
}

TEST_P(FatPeer, LooksUpPathsWithoutRegardToCase) {
    struct Case {
        const char* path;
        int result;
        const char* name;  // of the entry found
        uint8_t directory;
    };
    // Both separators are accepted, as are doubled, leading and trailing ones, and "..". An empty
    // path or "\" reaches the root with an empty name. A missing last part gives FILE_NOT_FOUND,
    // while a missing or non-directory middle part gives PATH_NOT_FOUND.
    const Case cases[] = {
        {"sub\\deep\\x.y", 0, "X.Y", 0},
        {"/SUB//Deep/", 0, "DEEP", DOS_ATTR_DIRECTORY},
        {"Sub/Deep/Deeper/bottom.txt", 0, "BOTTOM.TXT", 0},
        {"", 0, "", DOS_ATTR_DIRECTORY},
        {"\\", 0, "", DOS_ATTR_DIRECTORY},
        {"SUB\\..", 0, "..", DOS_ATTR_DIRECTORY},
        {"SUB\\DEEP\\..\\NOTE.TXT", 0, "NOTE.TXT", 0},
        {"SUB\\..\\README.TXT", 0, "README.TXT", 0},
        {"NOPE.TXT", DOSERR_FILE_NOT_FOUND, nullptr, 0},
        {"SUB\\NOPE.TXT", DOSERR_FILE_NOT_FOUND, nullptr, 0},
        {"NOPE\\X.Y", DOSERR_PATH_NOT_FOUND, nullptr, 0},
        {"README.TXT\\X", DOSERR_PATH_NOT_FOUND, nullptr, 0},
        {"SUB\\NOPE\\X.Y", DOSERR_PATH_NOT_FOUND, nullptr, 0},
        {"..", DOSERR_FILE_NOT_FOUND, nullptr, 0},
        {"README", DOSERR_FILE_NOT_FOUND, nullptr, 0},
        {"README.TXT.", DOSERR_FILE_NOT_FOUND, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FatEntry entry;
        ASSERT_EQ(fat_lookup(&volume_, components(c.path), &entry), c.result);
        // Failing cases carry a null name, so they must never reach the checks below.
        if (c.result != 0) continue;
        EXPECT_STREQ(entry.name, c.name);
        EXPECT_EQ(entry.attributes & DOS_ATTR_DIRECTORY, c.directory);
    }
    // The label is not a name a path can reach.
    FatEntry label, entry;
    ASSERT_EQ(fat_label(&volume_, &label), 0);
    EXPECT_EQ(fat_lookup(&volume_, components(label.name), &entry), DOSERR_FILE_NOT_FOUND);

    std::vector<FatEntry> parent, sub;
    // A listing reached through ".." must match SUB's own listing name by name and in order.
    ASSERT_EQ(fat_list(&volume_, components("sub\\deep\\.."), &parent), 0);
    ASSERT_EQ(fat_list(&volume_, components("SUB"), &sub), 0);
    ASSERT_EQ(parent.size(), sub.size());
    for (size_t i = 0; i < sub.size(); ++i) EXPECT_STREQ(parent[i].name, sub[i].name);
    EXPECT_EQ(fat_list(&volume_, components("README.TXT"), &parent), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(fat_list(&volume_, components("NOPE"), &parent), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(fat_list(&volume_, components("NOPE\\DEEPER"), &parent), DOSERR_PATH_NOT_FOUND);

    FatFile file;
    // A directory or the root cannot be opened as a file.
    EXPECT_EQ(fat_open_file(&volume_, components("SUB"), &file), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(fat_open_file(&volume_, components(""), &file), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(fat_open_file(&volume_, components("NOPE.TXT"), &file), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(fat_open_file(&volume_, components("NOPE\\X.Y"), &file), DOSERR_PATH_NOT_FOUND);
}

TEST_P(FatPeer, ReadsStopAtTheEndOfTheFile) {
    FatFile file;
    ASSERT_EQ(fat_open_file(&volume_, components("README.TXT"), &file), 0);
    char buffer[100];
    // done starts at 99, so the check shows that fat_read sets it.
    uint32_t done = 99;
    // Offset 997 in the 1000-byte file leaves exactly 3 bytes.
    EXPECT_EQ(fat_read(&file, 997, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 3u);
    EXPECT_EQ(std::string(buffer, 3), contents_for("README.TXT", 1000).substr(997));
    EXPECT_EQ(fat_read(&file, 1000, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 0u);
    // An offset this near 2^32, where offset plus count passes the 32-bit range, must still read
    // nothing.
    EXPECT_EQ(fat_read(&file, 0xFFFFFFF0u, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 0u);
    ASSERT_EQ(fat_open_file(&volume_, components("EMPTY.TXT"), &file), 0);
    // An empty file has no cluster chain at all.
    EXPECT_TRUE(file.clusters.empty());
    EXPECT_EQ(fat_read(&file, 0, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 0u);
}

// The name lambda gives test names such as Images/FatPeer.ReadsStopAtTheEndOfTheFile/Floppy360K.
INSTANTIATE_TEST_SUITE_P(Images, FatPeer, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<Format>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
