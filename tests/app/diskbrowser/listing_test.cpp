// The listing: reading and normalising the filter, the five sort orders,
// the lines and totals as the listing screen shows them, the limits of the
// table and an empty directory.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "app/catalog/disk_reading.h"
#include "app/diskbrowser/disk_browser.h"
#include "tests/app/diskbrowser/browser_fixture.h"

namespace {

// Tests that sort or read images are skipped in SetUp when the tools are missing, and this covers
// even the tests that use only drive D:.
class Listing : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    }
    // Directory order: the label, DOCS, ZETA.TXT, ALPHA.DOC, MID.TXT, NOEXT.
    std::string sorts_image() {
        // The label is dated 2000-01-01 12:00 and counts in listings as an entry of size 0; DOCS
        // is made a directory by its last field.
        return make_image(workspace, "sorts.img", "VOLUME", "2000-01-01 12:00:00",
                          {
                              {"DOCS", 0, "1995-06-01 10:30:00", "", true},
                              {"ZETA.TXT", 300, "1990-03-07 20:15:08"},
                              {"ALPHA.DOC", 100, "1991-01-02 13:05:00"},
                              {"MID.TXT", 5000, "1990-03-06 08:00:00"},
                              {"NOEXT", 42, "1989-03-07 09:00:00"},
                          });
    }
};

TEST_F(Listing, EachSortKeyOrdersTheEntriesAndEqualKeysKeepDirectoryOrder) {
    dos_map_drive('A', sorts_image().c_str());
    struct Case {
        const char* keys;  // the sort menu's row
        std::vector<std::string> order;
    };
    // The Down count picks the sort menu row: name, extension, size, date, time. Here the size
    // order matches the extension order: VOLUME and DOCS are both 0 and keep directory order, then
    // 42, 100, 300, 5000.
    const Case cases[] = {
        {"", {"ALPHA.DOC", "DOCS", "MID.TXT", "NOEXT", "VOLUME", "ZETA.TXT"}},
        // The label, DOCS and NOEXT have no extension; ZETA.TXT comes before MID.TXT as on the disk.
        {"{Down}", {"VOLUME", "DOCS", "NOEXT", "ALPHA.DOC", "ZETA.TXT", "MID.TXT"}},
        {"{Down*2}", {"VOLUME", "DOCS", "NOEXT", "ALPHA.DOC", "ZETA.TXT", "MID.TXT"}},
        {"{Down*3}", {"NOEXT", "MID.TXT", "ZETA.TXT", "ALPHA.DOC", "DOCS", "VOLUME"}},
        // The time alone: MID.TXT at 08:00 comes before NOEXT at 09:00 a year earlier.
        {"{Down*4}", {"MID.TXT", "NOEXT", "DOCS", "VOLUME", "ALPHA.DOC", "ZETA.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        size_t shot = headless_snapshots().size();
        // The keys pick the menu row and Enter sorts; the snapshot is the first listing drawn.
        EXPECT_EQ(browse("A:\\*.*", std::string(c.keys) + "{Enter}{Snap}{Esc}"), 0);
        EXPECT_EQ(names(snap(shot)), c.order) << shown(snap(shot));
        // The bar starts on the first entry of every order.
        EXPECT_EQ(bar(snap(shot)), c.order[0]);
    }
}

TEST_F(Listing, LinesShowSizeOrKindDateAndTimeInCapitalsAndTheBarInItsOwnCase) {
    dos_map_drive('A', sorts_image().c_str());
    EXPECT_EQ(browse("A:\\*.*", "{Enter}{Snap}{Down*5}{Snap}{Esc}"), 0);
    const HeadlessScreen& top = snap(0);
    const std::vector<std::string> expected = {
        " ALPHA    DOC       100   2 Jan 1991    1:05  pm",  // under the bar: not upper-cased
        " DOCS             <DIR>   1 JUN 1995   10:30  AM",
        " MID      TXT      5000   6 MAR 1990    8:00  AM",
        " NOEXT               42   7 MAR 1989    9:00  AM",
        " VOLUME         <VOLID>   1 JAN 2000   12:00  PM",
        " ZETA     TXT       300   7 MAR 1990    8:15  PM",
        "",
        " 5 FILES, 5442 TOTAL BYTES, 1 SUB-DIRECTORIES.",
    };
    for (int row = 1; row <= 8; ++row) {
        std::string want = expected[static_cast<size_t>(row - 1)];
        // line() returns all 48 cells, so the expected text is padded with blanks.
        want.resize(LISTING_WIDTH, ' ');
        EXPECT_EQ(line(top, row), want) << row << shown(top);
    }
    EXPECT_TRUE(on_screen(top, "┤ A:\\*.* ├")) << shown(top);
    EXPECT_TRUE(on_screen(top, "┤ <ALT-H> = Help ├"));
    // The bar left ALPHA.DOC, redrawn in its own case; ZETA.TXT under the bar.
    EXPECT_EQ(line(snap(1), 1), " ALPHA    DOC       100   2 Jan 1991    1:05  pm");
    EXPECT_EQ(line(snap(1), 6), " ZETA     TXT       300   7 Mar 1990    8:15  pm");
    EXPECT_EQ(bar(snap(1)), "ZETA.TXT");
    // Colours on white by kind, the bar white on cyan.
    const std::pair<int, std::string> colours[] = {{1, "3F"}, {2, "F4"}, {3, "F0"}, {5, "F1"}, {8, "F0"}};
    for (const auto& [row, attribute] : colours)
        EXPECT_EQ(cell_attribute(top, LISTING_COL + 1, LISTING_TOP + row - 1), attribute) << row;
}

// The packed DOS words: date(1990, 3, 7) = 10<<9 | 3<<5 | 7 = 5223; time(20, 15, 8) = 20<<11 |
// 15<<5 | 4 = 41444, since seconds are stored halved. Year 2107 is the largest the seven year bits
// hold.
TEST(ListingTexts, DatesAndTimesOfDirectoryEntries) {
    struct Case {
        uint16_t word;
        const char* text;
    };
    auto date = [](int year, int month, int day) {
        return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
    };
    auto time = [](int hour, int minute, int second) {
        return static_cast<uint16_t>(hour << 11 | minute << 5 | second / 2);
    };
    const Case dates[] = {
        {date(1990, 3, 7), " 7 Mar 1990"},
        {date(2107, 12, 31), "31 Dec 2107"},
        {date(1980, 1, 1), " 1 Jan 1980"},
        {date(1995, 0, 15), "15 ??? 1995"},  // month 0 and the damaged 13-15 have no name
        {date(1995, 13, 15), "15 ??? 1995"},
        {date(1995, 15, 15), "15 ??? 1995"},
    };
    const Case times[] = {
        {time(20, 15, 8), " 8:15  pm"}, {time(0, 0, 0), "12:00  am"},   {time(11, 59, 58), "11:59  am"},
        {time(12, 0, 0), "12:00  pm"},  {time(23, 59, 0), "11:59  pm"}, {time(9, 5, 0), " 9:05  am"},
    };
    // One buffer is reused; each result is copied into a std::string before the next call writes
    // over it.
    char text[LISTING_TEXT_SIZE];
    for (const Case& c : dates) EXPECT_EQ(std::string(format_listing_date(c.word, text)), c.text) << c.word;
    for (const Case& c : times) EXPECT_EQ(std::string(format_listing_time(c.word, text)), c.text) << c.word;
}

TEST_F(Listing, TheFilterIsCompletedToAPatternUnlessItNamesAFile) {
    dos_map_drive('A', make_image(workspace, "util.img", "", "",
                                  {{"UTIL", 0, "1990-01-01 00:00:00", "", true},
                                   {"README.TXT", 10, "1990-01-01 00:00:00"},
                                   {"UTIL/TOOL.COM", 20, "1990-01-01 00:00:00"}})
                           .c_str());
    struct Case {
        const char* filter;
        const char* normalised;
        unsigned entries;
    };
    // A name ending in neither separator nor pattern becomes a directory pattern unless it names a
    // file; the root holds UTIL and README.TXT with no label, and "A:\NOSUCH" reads as an empty
    // directory.
    const Case cases[] = {
        {"A:", "A:\\*.*", 2},
        {"A:\\", "A:\\*.*", 2},
        {"A:\\UTIL", "A:\\UTIL\\*.*", 3},  // a directory: ".", ".." and TOOL.COM
        {"A:\\UTIL\\", "A:\\UTIL\\*.*", 3},
        {"A:\\README.TXT", "A:\\README.TXT", 1},  // one file, listed alone
        {"A:\\*.TXT", "A:\\*.TXT", 1},
        {"A:\\NOSUCH", "A:\\NOSUCH\\*.*", 0},
    };
    for (const Case& c : cases) {
        std::snprintf(disk_filter, sizeof disk_filter, "%s", c.filter);
        read_directory(disk_filter, SORT_NAME);
        EXPECT_STREQ(disk_filter, c.normalised);
        EXPECT_EQ(dir_entry_count, c.entries) << c.filter;
        // The table always ends with a null pointer after the last entry.
        EXPECT_EQ(dir_table[dir_entry_count], nullptr);
    }
}

TEST_F(Listing, AtMost199FilesAnd49DirectoriesAreReadThenSorted) {
    // Sizes fall as the names rise, so the size order reverses the directory's.
    for (int i = 0; i < 250; ++i) {
        char name[16];
        // Each file i holds 250 - i bytes.
        std::snprintf(name, sizeof name, "MANY/F%03d", i);
        file(name, std::string(static_cast<size_t>(250 - i), 'x'));
    }
    // Two-digit names keep name order equal to numeric order; the file x makes each directory
    // exist.
    for (int i = 0; i < 60; ++i) dir.write("DIRS/D" + std::to_string(10 + i) + "/x", "");

    std::snprintf(disk_filter, sizeof disk_filter, "D:\\MANY\\*.*");
    read_directory(disk_filter, SORT_SIZE);
    // 201 entries: 199 files plus "." and "..".
    ASSERT_EQ(dir_entry_count, 201u);
    EXPECT_EQ(dir_file_count, 199u);
    EXPECT_EQ(dir_directory_count, 2u);  // "." and ".."
    // Only F000 to F198 are read, sized 250 down to 52: (250 + 52) * 199 / 2 = 30049.
    EXPECT_EQ(dir_total_bytes, (250u + 52u) * 199u / 2u);
    EXPECT_STREQ(dir_table[0]->find.name, ".");
    EXPECT_STREQ(dir_table[1]->find.name, "..");
    EXPECT_STREQ(dir_table[2]->find.name, "F198");  // the smallest of the first 199 read
    EXPECT_STREQ(dir_table[200]->find.name, "F000");

    std::snprintf(disk_filter, sizeof disk_filter, "D:\\DIRS\\*.*");
    read_directory(disk_filter, SORT_NAME);
    // The 49 directories include "." and "..", so only D10 to D56 of the sixty are kept.
    EXPECT_EQ(dir_directory_count, 49u);
    EXPECT_EQ(dir_file_count, 0u);
    EXPECT_STREQ(dir_table[48]->find.name, "D56");  // ".", "..", D10 ... D56
}

TEST_F(Listing, AnEmptyDirectoryEndsTheBrowserWithAMessage) {
    dos_map_drive('A', make_image(workspace, "empty.img", "", "", {}).c_str());
    // The empty image and drive D:'s empty temporary directory.
    for (const char* filter : {"D:\\*.*", "A:"}) {
        SCOPED_TRACE(filter);
        size_t shot = headless_snapshots().size();
        int beeps = headless_beeps();
        EXPECT_EQ(browse(filter, "{Enter}{Snap} "), 0);
        EXPECT_EQ(status(snap(shot)), "No file(s) or sub-directory(s) found.... Press any key");
        // Exactly one beep for the message.
        EXPECT_EQ(headless_beeps(), beeps + 1);
        // The key clears the status row, and the entries are freed.
        EXPECT_EQ(status(headless_screen()), "");
        EXPECT_EQ(dir_entry_count, 0u);
    }
}

}  // namespace
