// kestle66's own code on the headless PC.
//
// Scenario: the whole program in a child process (headless_run) with a fresh
// temporary directory mapped as drive D: and the program started in D:\WORK,
// unless the scenario says otherwise. Nothing of the parent's environment
// reaches it: drives, labels and COMSPEC are only what the scenario sets.
//
// FrameTest: single routines in this process, on a fresh headless machine
// with the screens made and drive D: mapped to a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/temp_dir.h"
#include "tests/support/screen_text.h"

// The screen for a failure message.
std::string shown(const HeadlessScreen& screen);
// Whether some row of the screen holds `text`.
bool on_screen(const HeadlessScreen& screen, const std::string& text);

// The key that ends the title screen.
inline const std::string SPLASH_KEY = " ";

class Scenario {
  public:
    Scenario();
    TempDir dir;
    // Settings made in the child before DOS starts (KESTLE_DRIVE_D is the
    // temporary directory unless set here).
    std::vector<std::pair<std::string, std::string>> environment;
    // The DOS directory made current before the program starts; "" leaves the
    // one DOS takes from the host's working directory (the temporary one).
    std::string start = "D:\\WORK";
    // Runs in the child right before the program.
    std::function<void()> before;

    HeadlessRun run(const std::string& script, const HeadlessOptions& options = {}) const;

    std::string ini() const { return dir.read("work/kestl.ini"); }
    void write_ini(const std::string& bytes) const { dir.write("work/kestl.ini", bytes); }
    bool has_ini() const { return dir.exists("work/kestl.ini"); }
    // The DOS drive and directory current when the program returned.
    std::string directory_after() const { return dir.read("after"); }
};

class FrameTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    static std::string row(int r) { return headless_screen_text().at(static_cast<size_t>(r)); }
    static std::string row(int r, int from, int count) { return cells_of(row(r), from, count); }

    TempDir dir;
};

// A catalogue record's fields by name; the others are empty.
using FieldValues = std::map<std::string, std::string>;

// FrameTest with the engine started (22 buffers of 512 bytes) and an empty
// catalogue made at D:\kestle, closed; the bottom box shown.
class CatalogueTest : public FrameTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Adds the records through Idex1, opening the catalogue for it when it
    // is closed (and closing it again).
    static void add_records(const std::vector<FieldValues>& records);
    // Positions Idex1 of the open catalogue on the header of diskette
    // `diskno` in `tray` (the key set in the field buffers); the test fails
    // when there is none.
    static void find_diskette(const std::string& diskno, const std::string& tray);
    // Every record in data-file order, each as `describe` puts it from the
    // field buffers (the catalogue opened and closed for it).
    static std::vector<std::string> read_records(const std::function<std::string()>& describe);
};
