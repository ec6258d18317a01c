/*
 * Runs the program under test on the headless machine in two ways. Scenario::run gives
 * headless_run a child routine that clears the inherited drive, label and COMSPEC settings, maps
 * D: to the temporary directory, applies the scenario's own settings, boots DOS, enters the start
 * directory, runs the before hook and kestle_main, then writes the final drive and directory to
 * "after". FrameTest prepares this process instead: headless machine, DOS with D: mapped, painted
 * screens, and config, data and catalogue paths on D:. CatalogueTest adds the engine and an empty
 * catalogue, and its helpers open catalog_db only when it is closed.
 */
#include "tests/support/app_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/screens.h"
#include "app/frame/kestle.h"
#include "app/frame/menus.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "screen/display.h"
#include "screen/window.h"

std::string shown(const HeadlessScreen& screen) {
    return headless_format(screen);
}

// Matches within a single row only, so text wrapped across two rows is not found.
bool on_screen(const HeadlessScreen& screen, const std::string& text) {
    for (const std::string& line : screen.text)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// Makes the WORK directory so the default start directory D:\WORK exists in every scenario.
Scenario::Scenario() {
    std::filesystem::create_directory(dir / "work");
}

HeadlessRun Scenario::run(const std::string& script, const HeadlessOptions& options) const {
    return headless_run(
        [this] {
            // Clearing comes first and the scenario's settings last, so an entry in environment
            // can replace KESTLE_DRIVE_D.
            for (char letter = 'A'; letter <= 'Z'; ++letter) {
                unsetenv((std::string("KESTLE_DRIVE_") + letter).c_str());
                unsetenv((std::string("KESTLE_LABEL_") + letter).c_str());
            }
            unsetenv("COMSPEC");
            setenv("KESTLE_DRIVE_D", dir.path().c_str(), 1);
            for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
            // 100 and 101 come back as the run's status, apart from whatever kestle_main returns.
            if (chdir(dir.path().c_str()) != 0) return 100;
            dos_boot();
            if (!start.empty() && dos_set_current(start.c_str()) != 0) return 101;
            if (before) before();
            int status = kestle_main();
            // Only reached when kestle_main returns; for drive index 3 and directory WORK the file
            // holds "D:\WORK".
            char directory[64] = "";
            dos_get_directory(0, directory);
            std::ofstream(dir / "after") << static_cast<char>('A' + dos_get_drive()) << ":\\" << directory;
            return status;
        },
        script, options);
}

// SetUp stops at the first failed ASSERT, leaving later steps undone.
void FrameTest::SetUp() {
    headless_start();
    dos_boot();
    dos_map_drive('D', dir.path().c_str());
    ASSERT_EQ(dos_set_current("D:\\"), 0);
    ASSERT_EQ(display_init(), 3);
    display_set_blink(0);
    screen_clear(14, 0);
    cursor_show(0);
    screen_capture(80, 25);
    create_windows();
    paint_static_screens();
    // The paths sit on D:, so configuration and catalogue files land in the temporary directory.
    std::snprintf(config_path, sizeof config_path, "D:\\kestl.ini");
    std::snprintf(data_path, sizeof data_path, "D:");
    std::snprintf(catalog_name, sizeof catalog_name, "D:\\kestle");
}

void FrameTest::TearDown() {
    kit_reset();
    // Cleared so a handler set by one test does not reach the next.
    dos_set_critical_handler(nullptr);
    headless_stop();
}

void CatalogueTest::SetUp() {
    FrameTest::SetUp();
    ASSERT_EQ(db_init(22, 512), 1);
    ASSERT_EQ(create_catalog(), 0);
    win_show(bottom_box, 0, 22, 1);
}

void CatalogueTest::TearDown() {
    // Closes a catalogue a test left open, including one left by a failed assertion in
    // add_records.
    if (catalog_db) db_close(catalog_db);
    catalog_db = nullptr;
    db_shutdown();
    clear_field_buffers();
    FrameTest::TearDown();
}

void CatalogueTest::add_records(const std::vector<FieldValues>& records) {
    // Remembers whether this call opened the catalogue, so a caller's open catalogue stays open.
    bool opened = !catalog_db;
    if (opened) {
        ASSERT_EQ(open_catalog(), 0);
    }
    for (const FieldValues& record : records) {
        clear_field_buffers();
        for (const auto& [name, value] : record) {
            // Linear search by field name; an unknown name fails the test and prints the name.
            int i = 0;
            while (i < CATALOG_FIELD_COUNT && name != catalog_field_names[i]) ++i;
            ASSERT_LT(i, CATALOG_FIELD_COUNT) << name;
            // snprintf cuts a value to its field's buffer size.
            std::snprintf(field_list[i], field_sizes[i], "%s", value.c_str());
        }
        ASSERT_EQ(db_add(catalog_db, idex1, field_list), 1) << db_error;
    }
    if (opened) {
        db_close(catalog_db);
        catalog_db = nullptr;
    }
}

std::vector<std::string> CatalogueTest::read_records(const std::function<std::string()>& describe) {
    std::vector<std::string> all;
    // EXPECT lets the test go on; the empty list is then returned.
    EXPECT_EQ(open_catalog(), 0);
    if (!catalog_db) return all;
    Index* physical = db_index(catalog_db, "Physical Index");
    for (int r = db_first(catalog_db, physical); r == 1; r = db_next(catalog_db, physical)) {
        load_current_record(catalog_db, physical);
        all.push_back(describe());
    }
    db_close(catalog_db);
    catalog_db = nullptr;
    return all;
}

void CatalogueTest::find_diskette(const std::string& diskno, const std::string& tray) {
    FieldBuffers& f = field_buffers;
    std::snprintf(f.diskno, sizeof f.diskno, "%s", diskno.c_str());
    std::snprintf(f.disktray, sizeof f.disktray, "%s", tray.c_str());
    std::snprintf(f.header, sizeof f.header, "H");
    // Key of disk number, tray and header marker "H", ended by a null pointer; needs catalog_db
    // open.
    char* const key[] = {f.diskno, f.disktray, f.header, nullptr};
    ASSERT_EQ(db_find(catalog_db, idex1, key), DB_EXACT) << diskno << " " << tray;
}
