/*
 * Holds the BrowserTest helpers. SetUp pins the time zone to UTC, so that times written by file()
 * and read back by mtime() stay in step with what DOS reports. browse() fills disk_filter, queues
 * keys and runs the browser. The static readers find names, the bar and the status text in
 * headless snapshots through the LISTING_* geometry.
 */
#include "tests/app/diskbrowser/browser_fixture.h"

#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <ctime>

#include "app/catalog/disk_reading.h"
#include "app/common/screens.h"
#include "app/diskbrowser/disk_browser.h"

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    return text;
}

// "BASE.EXT" or "BASE" of a listing line ("" for ".", "." for "..").
std::string name_on(const std::string& line) {
    // A listing line keeps its first cell blank, the base in cells 1-8 and the extension in cells
    // 10-12, as in " ALPHA    DOC".
    std::string base = trimmed(line.substr(1, 8)), extension = trimmed(line.substr(10, 3));
    return extension.empty() ? base : base + "." + extension;
}

}  // namespace

void BrowserTest::SetUp() {
    // tzset must follow setenv for the new TZ to reach later time conversions.
    setenv("TZ", "UTC", 1);
    tzset();
    unsetenv("COMSPEC");
    FrameTest::SetUp();
    // record_count is reset so that no count leaks in from an earlier test.
    record_count = 0;
}

void BrowserTest::TearDown() {
    free_directory();
    unsetenv("COMSPEC");
    FrameTest::TearDown();
}

void BrowserTest::file(const std::string& path, const std::string& bytes, const std::string& time) {
    dir.write(path, bytes);
    std::time_t when = floppy::utc_seconds(time);
    utimbuf times{when, when};
    // Access and modification times are both set to the same instant; a failure names the path.
    ASSERT_EQ(utime((dir / path).c_str(), &times), 0) << path;
}

std::string BrowserTest::mtime(const std::string& path) const {
    struct stat st {};
    // A missing file gives "".
    if (stat((dir / path).c_str(), &st) != 0) return "";
    char text[32];
    std::tm tm{};
    gmtime_r(&st.st_mtime, &tm);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

int BrowserTest::browse(const std::string& filter, const std::string& keys) {
    std::snprintf(disk_filter, sizeof disk_filter, "%s", filter.c_str());
    headless_keys(keys);
    int result = disk_browser();
    // Keys still queued mean the browser stopped before the test expected.
    EXPECT_EQ(headless_keys_left(), 0) << "keys left over";
    return result;
}

std::string BrowserTest::line(const HeadlessScreen& screen, int row) {
    // Window row 1 is screen row LISTING_TOP (5) and row 12 is screen row 16.
    return cells_of(screen.text.at(static_cast<size_t>(LISTING_TOP + row - 1)), LISTING_COL, LISTING_WIDTH);
}

std::vector<std::string> BrowserTest::names(const HeadlessScreen& screen) {
    std::vector<std::string> out;
    for (int row = 1; row <= LISTING_ROWS; ++row) {
        std::string text = line(screen, row);
        // Stops at the first blank row, so the totals line below the gap is never taken for a
        // name.
        if (trimmed(text).empty()) break;
        out.push_back(name_on(text));
    }
    return out;
}

std::string BrowserTest::bar(const HeadlessScreen& screen) {
    for (int row = 1; row <= LISTING_ROWS; ++row) {
        // The bar is found by attribute 3F on the first text cell of the row; with no such row the
        // result is "".
        if (cell_attribute(screen, LISTING_COL + 1, LISTING_TOP + row - 1) != "3F") continue;
        return name_on(line(screen, row));
    }
    return "";
}

std::string BrowserTest::status(const HeadlessScreen& screen) {
    // Screen row 23 is the status row; its cells are taken from column 1, 79 wide.
    std::string text = screen.text.at(23);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return cells_of(text, 1, 79);
}

const HeadlessScreen& BrowserTest::snap(size_t index) {
    return headless_snapshots().at(index);
}

std::string cell_attribute(const HeadlessScreen& screen, int col, int row) {
    return screen.attributes.at(static_cast<size_t>(row)).substr(static_cast<size_t>(col) * 2, 2);
}
