// Damaged, truncated, missing and exchanged images: every call answers with
// a DOS error code where the damage is met, and reads what is sound.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/dos/dos.h"
#include "platform/fat/fat.h"
#include "tests/platform/fat/fat_fixture.h"

namespace {

using namespace fat_fixture;

// One workspace serves the whole test program and is created on first use, so the base image built
// in it is shared by every test.
Workspace& workspace() {
    static Workspace instance;
    return instance;
}

// A 1.44 MB diskette (FAT12, 512-byte clusters, FAT at sector 1, root at
// sector 19, media F0h, which no DOS 1.x format shares) holding, in this
// order: the label, FILE.BIN (5000 bytes, ten clusters), SUB (twenty files
// and INNER.BIN, so that its first cluster is full) and LAST.TXT.
struct Base {
    std::string image;
    std::string bytes;
    std::string failure;
    size_t file_entry = 0, sub_entry = 0, last_entry = 0;  // offsets of the root entries
    // Start clusters, read from offset 26 of the FILE.BIN and SUB entries.
    uint16_t file_cluster = 0, sub_cluster = 0;
};

// The root begins at sector 19, after 1 reserved sector and 2 FATs of 9 sectors. Its 224 entries
// of 32 bytes fill 14 sectors, so data starts at sector 33 and cluster c lies at sector 31 + c.
constexpr size_t kRoot = 19 * 512;
constexpr size_t kFat1 = 512;
// The second FAT follows the first FAT's 9 sectors.
constexpr size_t kFat2 = 10 * 512;

// Compares the 11-byte space-padded name field of each root entry. 0 means not found, since no
// root entry can start at offset 0.
size_t find_entry(const std::string& bytes, const char* raw_name) {
    for (size_t at = kRoot; at < kRoot + 224 * 32; at += 32) {
        if (bytes.compare(at, 11, raw_name) == 0) return at;
    }
    return 0;
}

// Reads little-endian. Each byte goes through uint8_t so that a negative char cannot set the high
// bits.
uint16_t word(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

void put16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

void put32(std::string& bytes, size_t at, uint32_t value) {
    put16(bytes, at, static_cast<uint16_t>(value & 0xFFFF));
    put16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Sets FAT12 entry `cluster` in both FATs.
void set_fat(std::string& bytes, uint32_t cluster, uint16_t value) {
    // Both FAT copies receive the same edit, so they stay equal.
    for (size_t fat : {kFat1, kFat2}) {
        // FAT12 packs two 12-bit entries into three bytes, so entry n starts at byte n*3/2. An
        // even entry is the low 12 bits of that word and an odd entry the high 12. For cluster 5
        // that is byte 7, odd, so the value shifts left by 4 and the low nibble is kept.
        size_t at = fat + cluster * 3 / 2;
        uint16_t old = word(bytes, at);
        put16(bytes, at, cluster % 2 == 0 ? (old & 0xF000) | value : (old & 0x000F) | value << 4);
    }
}

const Base& base() {
    // The image is built once and kept. A failed build is stored in failure instead of asserted,
    // so each test's SetUp reports it.
    static std::unique_ptr<Base> made;
    if (made) return *made;
    made = std::make_unique<Base>();
    Base& b = *made;
    b.image = workspace().path("base.img");
    ImageBuilder builder(workspace(), b.image);
    builder.format("mkfs.fat -C -n DAMAGE {} 1440");
    builder.copy("FILE.BIN", 5000, "1990-03-07 20:15:42");
    builder.make_directory("SUB");
    std::vector<std::pair<std::string, uint32_t>> files;
    // SUB holds its two dot entries plus 21 files, 23 entries of 32 bytes in all. That is 736
    // bytes, more than one 512-byte cluster, so listing SUB needs its chain.
    for (int i = 0; i < 20; ++i) files.emplace_back("S" + std::to_string(i) + ".TXT", 20);
    builder.copy_batch("SUB", files, "1990-03-07 20:15:42");
    builder.copy("SUB/INNER.BIN", 1500, "1990-03-07 20:15:42");
    builder.copy("LAST.TXT", 10, "1990-03-07 20:15:42");
    b.failure = builder.failure();
    b.bytes = read_file(b.image);
    b.file_entry = find_entry(b.bytes, "FILE    BIN");
    b.sub_entry = find_entry(b.bytes, "SUB        ");
    b.last_entry = find_entry(b.bytes, "LAST    TXT");
    // A missing entry would leave offset 0 and send every edit into the boot sector, so it counts
    // as a failed build.
    if (b.failure.empty() && (b.file_entry == 0 || b.sub_entry == 0 || b.last_entry == 0)) {
        b.failure = "entries not found in the root";
    }
    if (b.failure.empty()) {
        // Offset 26 of a directory entry holds the start cluster and offset 28 the 32-bit size.
        b.file_cluster = word(b.bytes, b.file_entry + 26);
        b.sub_cluster = word(b.bytes, b.sub_entry + 26);
    }
    return b;
}

class FatDamage : public testing::Test {
  protected:
    void SetUp() override {
        if (!tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
        ASSERT_EQ(base().failure, "");
    }
};

// What each call answers for one damaged image.
struct Outcome {
    // Each field is the DOS result of one step in observe, with 0 for success.
    int mount, root, sub, file;
    uint32_t file_bytes;  // read from FILE.BIN before `file` stopped the read
    int free_space;
};

struct Damage {
    const char* name;
    std::function<void(std::string&, const Base&)> apply;
    Outcome expected;
};

constexpr int kBroken = DOSERR_GENERAL_FAILURE;
// A truncated image lacks the sectors past its end.
constexpr int kShort = DOSERR_SECTOR_NOT_FOUND;
// When the mount fails, every later call is expected to fail with the general failure and to read
// nothing.
constexpr Outcome kNoVolume{kBroken, kBroken, kBroken, kBroken, 0, kBroken};

// Every call runs in a fixed order even after a failed mount, so each call's own answer on an
// unusable volume is checked. The entries vector is shared by both listings.
Outcome observe(const std::string& image) {
    // Zero-initialised, so file_bytes stays 0 when the open fails.
    Outcome seen{};
    FatVolume volume;
    seen.mount = fat_mount(image.c_str(), &volume);
    std::vector<FatEntry> entries;
    seen.root = fat_list(&volume, components(""), &entries);
    seen.sub = fat_list(&volume, components("SUB"), &entries);
    FatFile file;
    seen.file = fat_open_file(&volume, components("FILE.BIN"), &file);
    if (seen.file == 0) {
        // The read asks for far more than the 5000-byte file, so it stops only at the file's end
        // or at the damage.
        std::string buffer(65536, '\0');
        seen.file = fat_read(&file, 0, buffer.data(), static_cast<uint32_t>(buffer.size()), &seen.file_bytes);
        // Bytes read before an error must still be the file's true contents; a count above 5000 is
        // left to the file_bytes check.
        if (seen.file_bytes <= 5000 &&
            buffer.compare(0, seen.file_bytes, contents_for("FILE.BIN", 5000), 0, seen.file_bytes) != 0) {
            ADD_FAILURE() << "FILE.BIN read wrong bytes";
        }
    }
    FatSpace space;
    seen.free_space = fat_free_space(&volume, &space);
    return seen;
}

TEST_F(FatDamage, EachDamageGivesAnErrorWhereItIsMet) {
    // The boot-sector cases edit BPB fields at their standard offsets: 11 bytes per sector, 13
    // sectors per cluster, 14 reserved sectors, 16 FAT count, 17 root entries, 19 and 32 total
    // sectors, and 22 sectors per FAT.
    const Damage damages[] = {
        {"intact", [](std::string&, const Base&) {}, {0, 0, 0, 0, 5000, 0}},
        // The boot sector.
        {"bytes per sector 0", [](std::string& b, const Base&) { put16(b, 11, 0); }, kNoVolume},
        {"bytes per sector 513", [](std::string& b, const Base&) { put16(b, 11, 513); }, kNoVolume},
        {"bytes per sector 64", [](std::string& b, const Base&) { put16(b, 11, 64); }, kNoVolume},
        {"bytes per sector 8192", [](std::string& b, const Base&) { put16(b, 11, 8192); }, kNoVolume},
        {"sectors per cluster 0", [](std::string& b, const Base&) { b[13] = 0; }, kNoVolume},
        {"sectors per cluster 3", [](std::string& b, const Base&) { b[13] = 3; }, kNoVolume},
        {"no reserved sectors", [](std::string& b, const Base&) { put16(b, 14, 0); }, kNoVolume},
        {"no FAT", [](std::string& b, const Base&) { b[16] = 0; }, kNoVolume},
        {"five FATs", [](std::string& b, const Base&) { b[16] = 5; }, kNoVolume},
        {"no root entries", [](std::string& b, const Base&) { put16(b, 17, 0); }, kNoVolume},
        {"root past the volume", [](std::string& b, const Base&) { put16(b, 17, 0xFFFF); }, kNoVolume},
        {"no sectors per FAT", [](std::string& b, const Base&) { put16(b, 22, 0); }, kNoVolume},
        {"FATs past the volume", [](std::string& b, const Base&) { put16(b, 22, 0xFFFF); }, kNoVolume},
        {"no total sectors",
         [](std::string& b, const Base&) {
             // A zero 16-bit total defers to the 32-bit total at offset 32, so both are cleared.
             put16(b, 19, 0);
             put32(b, 32, 0);
         },
         kNoVolume},
        {"as many sectors as a FAT32 volume",
         [](std::string& b, const Base&) {
             // Clearing the 16-bit total makes the 32-bit value the one that counts.
             put16(b, 19, 0);
             put32(b, 32, 0xFFFFFFFF);
         },
         kNoVolume},
        {"boot sector wiped",
         [](std::string& b, const Base&) { std::fill(b.begin(), b.begin() + 512, '\0'); }, kNoVolume},
        // File chains: FILE.BIN is clusters c .. c+9.
        {"file chain loops back",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster + 4, base.file_cluster + 2); },
         {0, 0, 0, kBroken, 2560, 0}},
        {"file chain loops on its first cluster",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster, base.file_cluster); },
         {0, 0, 0, kBroken, 512, 0}},
        {"file chain runs into a free cluster",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster + 4, 0); },
         {0, 0, 0, kBroken, 2560, 0}},
        {"file chain points past the last cluster",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster + 4, 0xFF0); },
         {0, 0, 0, kBroken, 2560, 0}},
        {"file chain points at cluster 1",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster + 4, 1); },
         {0, 0, 0, kBroken, 2560, 0}},
        {"file chain meets a bad cluster",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster + 4, 0xFF7); },
         {0, 0, 0, kBroken, 2560, 0}},
        {"file chain ends early",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster + 4, 0xFFF); },
         {0, 0, 0, kBroken, 2560, 0}},
        {"file chain loops only past the file's size",
         [](std::string& b, const Base& base) { set_fat(b, base.file_cluster + 9, base.file_cluster); },
         {0, 0, 0, 0, 5000, 0}},
        // Sub-directory chains: SUB's first cluster is full, so the walk goes on to the next.
        {"directory chain loops on itself",
         [](std::string& b, const Base& base) { set_fat(b, base.sub_cluster, base.sub_cluster); },
         {0, 0, kBroken, 0, 5000, 0}},
        {"directory chain points at cluster 1",
         [](std::string& b, const Base& base) { set_fat(b, base.sub_cluster, 1); },
         {0, 0, kBroken, 0, 5000, 0}},
        // Directory entries.
        {"directory at cluster 0",
         [](std::string& b, const Base& base) { put16(b, base.sub_entry + 26, 0); },
         {0, 0, kBroken, 0, 5000, 0}},
        {"directory at cluster 1",
         [](std::string& b, const Base& base) { put16(b, base.sub_entry + 26, 1); },
         {0, 0, kBroken, 0, 5000, 0}},
        {"directory past the last cluster",
         [](std::string& b, const Base& base) { put16(b, base.sub_entry + 26, 0xFFFF); },
         {0, 0, kBroken, 0, 5000, 0}},
        {"file at cluster 0",
         [](std::string& b, const Base& base) { put16(b, base.file_entry + 26, 0); },
         {0, 0, 0, kBroken, 0, 0}},
        {"file past the last cluster",
         [](std::string& b, const Base& base) { put16(b, base.file_entry + 26, 0xFFF0); },
         {0, 0, 0, kBroken, 0, 0}},
        {"file longer than its chain",
         [](std::string& b, const Base& base) { put32(b, base.file_entry + 28, 0xFFFFFFFF); },
         {0, 0, 0, kBroken, 5120, 0}},
        // Truncated images.
        {"image ends after the root's first sector, which holds its end",
         [](std::string& b, const Base&) { b.resize(kRoot + 512); },
         {0, 0, kShort, kShort, 0, 0}},
        {"image ends after the root directory",
         [](std::string& b, const Base&) { b.resize(33 * 512); },
         {0, 0, kShort, kShort, 0, 0}},
        {"image ends inside the file",
         [](std::string& b, const Base& base) { b.resize((31 + base.file_cluster) * 512 + 1000); },
         {0, 0, kShort, kShort, 512, 0}},
        {"image ends inside the FAT",
         [](std::string& b, const Base&) { b.resize(1024); },
         {kShort, kShort, kShort, kShort, 0, kShort}},
        {"image ends inside the boot sector",
         [](std::string& b, const Base&) { b.resize(100); },
         {kShort, kShort, kShort, kShort, 0, kShort}},
        {"image empty",
         [](std::string& b, const Base&) { b.clear(); },
         {kShort, kShort, kShort, kShort, 0, kShort}},
    };
    // FILE.BIN fills clusters c to c+9. Damage at entry c+4 lets five clusters through, 2560
    // bytes, and a loop at c stops after 512. A size of 0xFFFFFFFF reads all ten clusters, 5120
    // bytes. A loop after c+9 is never followed, since 5000 bytes end inside the tenth cluster.
    // Cutting the image 1000 bytes into cluster c leaves one whole cluster, 512 bytes.
    std::string image = workspace().path("damaged.img");
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        // Each damage gets a fresh copy of the base, so no case sees another case's edits.
        std::string bytes = base().bytes;
        damage.apply(bytes, base());
        ASSERT_TRUE(write_file(image, bytes));
        Outcome seen = observe(image);
        EXPECT_EQ(seen.mount, damage.expected.mount);
        EXPECT_EQ(seen.root, damage.expected.root);
        EXPECT_EQ(seen.sub, damage.expected.sub);
        EXPECT_EQ(seen.file, damage.expected.file);
        EXPECT_EQ(seen.file_bytes, damage.expected.file_bytes);
        EXPECT_EQ(seen.free_space, damage.expected.free_space);
    }
}

TEST_F(FatDamage, DirectoryMarkersInTheFirstByte) {
    std::string image = workspace().path("markers.img");
    std::string bytes = base().bytes;
    // A first byte of 05h stands for a real first byte of E5h, which would otherwise mark the
    // entry deleted.
    bytes[base().file_entry] = 0x05;  // a name beginning with E5h
    ASSERT_TRUE(write_file(image, bytes));
    FatVolume volume;
    std::vector<FatEntry> entries;
    ASSERT_EQ(fat_mount(image.c_str(), &volume), 0);
    // This volume stays mounted while the image is rewritten below, so its later listings read the
    // new bytes.
    ASSERT_EQ(fat_list(&volume, components(""), &entries), 0);
    ASSERT_EQ(entries.size(), 4u);  // label, the file, SUB, LAST.TXT
    EXPECT_STREQ(entries[1].name, "\xE5ILE.BIN");
    FatFile file;
    ASSERT_EQ(fat_open_file(&volume, components("\xE5ile.bin"), &file), 0);
    EXPECT_EQ(file.entry.size, 5000u);

    bytes = base().bytes;
    // A zero first byte ends the directory, so neither SUB nor LAST.TXT is listed or found.
    bytes[base().sub_entry] = 0x00;  // the directory ends here, though LAST.TXT follows
    ASSERT_TRUE(write_file(image, bytes));
    ASSERT_EQ(fat_list(&volume, components(""), &entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[0].name, "DAMAGE");
    EXPECT_STREQ(entries[1].name, "FILE.BIN");
    FatEntry entry;
    EXPECT_EQ(fat_lookup(&volume, components("LAST.TXT"), &entry), DOSERR_FILE_NOT_FOUND);

    bytes = base().bytes;
    // E5h marks only this entry as deleted, and the scan goes on past it.
    bytes[base().sub_entry] = static_cast<char>(0xE5);  // deleted: LAST.TXT still follows
    ASSERT_TRUE(write_file(image, bytes));
    ASSERT_EQ(fat_list(&volume, components(""), &entries), 0);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_STREQ(entries[2].name, "LAST.TXT");
    EXPECT_EQ(fat_lookup(&volume, components("LAST.TXT"), &entry), 0);
}

TEST_F(FatDamage, DosOneFormatsNeedTheirMediaByteAndSize) {
    struct Case {
        const char* name;
        const char* make;
        std::function<void(std::string&)> change;  // after the BPB is wiped
        int mount;
    };
    // Each image is made by mformat and then has BPB bytes 11 to 61 wiped. Only the media byte at
    // offset 512, the two FFh bytes after it and the image size are left to identify the format.
    const Case cases[] = {
        {"360K", "mformat -f 360 -C -i {} ::", [](std::string&) {}, 0},
        {"180K", "mformat -f 180 -C -i {} ::", [](std::string&) {}, 0},
        {"360K with a sector more", "mformat -f 360 -C -i {} ::", [](std::string& b) { b.append(512, '\0'); },
         kBroken},
        {"360K without FFh FFh after the media byte",
         "mformat -f 360 -C -i {} ::", [](std::string& b) { b[513] = 0; }, kBroken},
        {"160K with the media byte of 360K",
         "mformat -f 160 -C -i {} ::", [](std::string& b) { b[512] = static_cast<char>(0xFD); }, kBroken},
        {"720K", "mformat -f 720 -C -i {} ::", [](std::string&) {}, kBroken},
    };
    std::string image = workspace().path("dos1.img");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ImageBuilder builder(workspace(), image);
        builder.format(c.make);
        builder.copy("HELLO.TXT", 1234, "1984-08-12 10:00:00");
        ASSERT_EQ(builder.failure(), "");
        std::string bytes = read_file(image);
        std::fill(bytes.begin() + 11, bytes.begin() + 62, '\0');
        c.change(bytes);
        ASSERT_TRUE(write_file(image, bytes));
        FatVolume volume;
        ASSERT_EQ(fat_mount(image.c_str(), &volume), c.mount);
        if (c.mount != 0) continue;
        EXPECT_FALSE(volume.has_bpb);
        std::string read;
        FatFile file;
        ASSERT_EQ(fat_open_file(&volume, components("HELLO.TXT"), &file), 0);
        read.resize(file.entry.size);
        uint32_t done = 0;
        ASSERT_EQ(fat_read(&file, 0, read.data(), file.entry.size, &done), 0);
        EXPECT_TRUE(read == contents_for("HELLO.TXT", 1234));
    }
}

TEST_F(FatDamage, EachCallSeesTheDisketteNowInTheDrive) {
    std::string first = workspace().path("first.img"), second = workspace().path("second.img");
    ImageBuilder one(workspace(), first);
    one.format("mkfs.fat -C -n 'DISK ONE' {} 360");
    one.copy("ONE.TXT", 100, "1991-01-01 01:01:00");
    ImageBuilder two(workspace(), second);
    two.format("mkfs.fat -C -n 'DISK TWO' {} 1440");
    two.copy("TWO.TXT", 200, "1992-02-02 02:02:00");
    ASSERT_EQ(one.failure(), "");
    ASSERT_EQ(two.failure(), "");

    std::string drive = workspace().path("drive.img");
    ASSERT_TRUE(write_file(drive, read_file(first)));
    FatVolume volume;
    FatEntry entry;
    ASSERT_EQ(fat_mount(drive.c_str(), &volume), 0);
    // 720 sectors of 512 bytes is the 360K image.
    EXPECT_EQ(volume.total_sectors, 720u);
    FatFile file;
    ASSERT_EQ(fat_open_file(&volume, components("ONE.TXT"), &file), 0);

    ASSERT_TRUE(write_file(drive, read_file(second)));  // the same file, other contents
    // There is no remount: the label call reads the drive again and updates the count to the 1.44
    // MB image's 2880 sectors.
    ASSERT_EQ(fat_label(&volume, &entry), 0);
    EXPECT_STREQ(entry.name, "DISK TWO");
    EXPECT_EQ(volume.total_sectors, 2880u);
    EXPECT_EQ(fat_lookup(&volume, components("ONE.TXT"), &entry), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(fat_lookup(&volume, components("TWO.TXT"), &entry), 0);

    std::filesystem::remove(drive);  // the drive is empty
    std::vector<FatEntry> entries;
    FatSpace space;
    EXPECT_EQ(fat_list(&volume, components(""), &entries), DOSERR_NOT_READY);
    EXPECT_EQ(fat_label(&volume, &entry), DOSERR_NOT_READY);
    EXPECT_EQ(fat_free_space(&volume, &space), DOSERR_NOT_READY);
    EXPECT_EQ(fat_lookup(&volume, components("TWO.TXT"), &entry), DOSERR_NOT_READY);
    char buffer[10];
    uint32_t done = 0;
    // A file opened on the earlier diskette also gets not-ready.
    EXPECT_EQ(fat_read(&file, 0, buffer, sizeof buffer, &done), DOSERR_NOT_READY);
    // The volume keeps its host path while the drive is empty, and that path is what lets the next
    // call find the newly placed image; only the sector count is cleared.
    EXPECT_EQ(volume.host_path, drive);
    EXPECT_EQ(volume.total_sectors, 0u);

    std::filesystem::copy_file(first, drive);  // another file at the same path
    ASSERT_EQ(fat_list(&volume, components(""), &entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_STREQ(entries[1].name, "ONE.TXT");

    FatVolume missing;
    EXPECT_EQ(fat_mount(workspace().path("no-such.img").c_str(), &missing), DOSERR_NOT_READY);
    EXPECT_EQ(fat_mount(workspace().path("").c_str(), &missing), DOSERR_NOT_READY);  // a directory
}

}  // namespace
