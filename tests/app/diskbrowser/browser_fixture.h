// The disk browser in this process (FrameTest): drive D: is a temporary host
// directory, drive A: may be a FAT image made by mkfs.fat and mtools, times
// are UTC so that host times and DOS times agree.
//
// The listing window stands centred at row 4: its listing rows are screen
// rows 5-16, each line 48 characters from screen column 15.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "tests/support/app_fixture.h"
#include "tests/support/floppy_image.h"

constexpr int LISTING_TOP = 5;
constexpr int LISTING_ROWS = 12;
constexpr int LISTING_COL = 15;
constexpr int LISTING_WIDTH = 48;

using floppy::ImageEntry;
using floppy::make_image;

class BrowserTest : public FrameTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A host file of drive D: ("SUB/NAME.EXT" under the temporary directory)
    // written at `time` ("YYYY-MM-DD HH:MM:SS").
    void file(const std::string& path, const std::string& bytes,
              const std::string& time = "1990-03-01 10:00:00");
    // Sets disk_filter, queues `keys` and runs disk_browser; its result.
    int browse(const std::string& filter, const std::string& keys);
    // A host file's last-write time as "YYYY-MM-DD HH:MM:SS".
    std::string mtime(const std::string& path) const;

    // The listing line on window row `row` (1-12).
    static std::string line(const HeadlessScreen& screen, int row);
    // The names ("BASE.EXT", or "BASE") on the listing rows, until a blank
    // row. "." shows no name and ".." the name ".".
    static std::vector<std::string> names(const HeadlessScreen& screen);
    // The name on the row the bar is on ("" when no row is highlighted).
    static std::string bar(const HeadlessScreen& screen);
    // The status box's message row without its trailing blanks.
    static std::string status(const HeadlessScreen& screen);
    static const HeadlessScreen& snap(size_t index);

    floppy::Workspace workspace;
};

// The attribute of a screen cell as two hex digits ("1F").
std::string cell_attribute(const HeadlessScreen& screen, int col, int row);
