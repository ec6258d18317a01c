// Reading a diskette in this process: counters and totals that outgrow what
// DOS kept them in, sizes wider than the size field's eight columns, and the
// catalogue's integrity walk seeing damage.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/catalog/disk_reading.h"
#include "app/common/catalog.h"
#include "app/common/screens.h"
#include "platform/dos/dos.h"
#include "screen/window.h"
#include "tests/support/catalog_scenario.h"
#include "tests/support/db_integrity.h"

namespace {

class Reading : public FrameTest {
  protected:
    void TearDown() override {
        clear_field_buffers();
        FrameTest::TearDown();
    }
};

// More entries than a 16-bit counter holds, in a sub-directory of a drive.
TEST_F(Reading, ADirectoryOfMoreThan32767FilesIsCountedWhole) {
    const int files = 32770;
    std::filesystem::create_directory(dir / "BIG");
    for (int i = 0; i < files; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "/BIG/F%05d.TXT", i);
        int fd = ::open((dir.path() + name).c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "ab", 2), 2);
        ::close(fd);
    }
    std::strcpy(disk_filter, "D:\\BIG\\*.*");
    read_disk_statistics();
    EXPECT_STREQ(field_buffers.no_files, "32770");
    EXPECT_STREQ(field_buffers.no_dir, "2");  // "." and ".."
    EXPECT_STREQ(field_buffers.used, "65540");
    EXPECT_STREQ(field_buffers.volumeid, "NO LABEL");
}

// Files whose sizes add up past 32 bits, and a size of ten digits.
TEST_F(Reading, LargeSizesAreStoredWhole) {
    std::filesystem::create_directory(dir / "HUGE");
    for (const char* name : {"HUGE/ONE.DAT", "HUGE/TWO.DAT"}) {
        dir.write(name, "");
        std::filesystem::resize_file(dir / name, 3000000000u);  // sparse: no disk space taken
    }
    std::strcpy(disk_filter, "D:\\HUGE\\*.*");
    read_disk_statistics();
    EXPECT_STREQ(field_buffers.no_files, "2");
    EXPECT_STREQ(field_buffers.used, "6000000000");

    win_show(file_window, -1, 12, 1);
    DosFindRecord entry;
    ASSERT_EQ(dos_find_first("D:\\HUGE\\ONE.DAT", ALL_ENTRIES, &entry), 0);
    EXPECT_EQ(format_file_entry(entry), 3000000000u);
    EXPECT_STREQ(field_buffers.size, "3000000000");
    EXPECT_STREQ(field_buffers.type, "File");
    // The file list keeps its eight columns.
    EXPECT_EQ(row(15, 6, 24), "ONE.DAT       30000000  ");
}

TEST(IntegrityWalk, SeesAKeyThatNoLongerMatchesAndARecordMissingFromTheDataFile) {
    if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
    floppy::Workspace workspace;
    CatalogScenario scenario(bare_image(workspace));
    HeadlessRun run =
        scenario.run_keys("c" + form_keys("1", "1", "T", "C", "S", "K") + "{Enter}{Enter}ynys {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    std::string faults = "?";
    ASSERT_EQ(scenario.records(&faults).size(), 1u);
    EXPECT_EQ(faults, "");

    std::string data;
    for (const auto& file : std::filesystem::directory_iterator(scenario.dir / "work"))
        if (file.path().extension() == ".DB" || file.path().extension() == ".db") data = file.path();
    ASSERT_NE(data, "");
    ParsedDataFile parsed = parse_data_file(floppy::read_file(data));
    ASSERT_EQ(parsed.slots.size(), 1u);
    auto overwrite = [&](int32_t at, const std::string& bytes) {
        std::fstream file(data, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(at);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };

    // The title changed behind the indexes' back ("1", "1", then "T"): the
    // record no longer has the key Idex3 holds for it.
    const int32_t body = parsed.slots[0].offset + 2;
    ASSERT_EQ(floppy::read_file(data).substr(static_cast<size_t>(body), 6), std::string("1\0"
                                                                                        "1\0"
                                                                                        "T\0",
                                                                                        6));
    overwrite(body + 4, "X");
    scenario.records(&faults);
    EXPECT_EQ(faults, "Idex3 has no key for a record whose first field is \"1\"\n");

    // The record's slot turned into a hole that the registry does not know.
    int16_t hole = static_cast<int16_t>(-parsed.slots[0].length);
    overwrite(parsed.slots[0].offset, std::string(reinterpret_cast<const char*>(&hole), 2));
    scenario.records(&faults);
    EXPECT_NE(faults.find("Idex1 reaches 1 records, the data file holds 0"), std::string::npos) << faults;
    EXPECT_NE(faults.find("the free-space registry differs from the holes"), std::string::npos) << faults;
}

}  // namespace
