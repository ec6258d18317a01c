// The whole program under long runs of random keys, with a diskette image in
// drive A: and the printer captured: whatever is typed, it neither crashes
// nor hangs, and when it is quit the catalogue it leaves behind is sound.
// (A run whose keys run out ends the program where it stands, possibly with
// the catalogue open and changes not yet written: only quitting closes it.)
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/support/app_fixture.h"
#include "tests/support/db_integrity.h"
#include "tests/support/floppy_image.h"

namespace {

// Keys that reach every menu and dialog ("Quit To DOS" too, through the
// menus; "A", which would abort at a critical-error prompt, is left out).
// The DOS shell runs a command interpreter that returns at once.
const std::vector<std::string> KEYS = {
    "{Enter}",  "{Enter}",  "{Esc}",    "{Esc}",       "{Up}", "{Down}", "{Down}", "{Home}", "{End}",
    "{PgUp}",   "{PgDn}",   "{Tab}",    "{F1}",        "{F1}", "{F2}",   "{F3}",   "{F8}",   "{Alt-H}",
    "{Ctrl-P}", "{Ctrl-D}", "{Ctrl-W}", "{Backspace}", " ",    "y",      "y",      "n",      "s",
    "d",        "c",        "t",        "i",           "l",    "u",      "r",      "p",      "e",
    "m",        "b",        "f",        "z",           "1",    "2",      "7",      "x"};

// KESTLE_RANDOM_RUNS=N runs seeds 1 to N instead of 1 to 16 (long runs
// outside ./test).
unsigned run_count() {
    const char* text = std::getenv("KESTLE_RANDOM_RUNS");
    long n = text ? std::strtol(text, nullptr, 10) : 0;
    return n > 0 ? static_cast<unsigned>(n) : 16;
}

std::string random_script(unsigned seed, int length) {
    std::mt19937 random(seed);
    std::string script = SPLASH_KEY;
    for (int i = 0; i < length; ++i) script += KEYS[random() % KEYS.size()];
    // Then, as far as it goes, back out to the main menu and quit.
    return script + "{Esc*8}r{Esc*4}rn{Esc*4}rq";
}

TEST(RandomKeys, NeitherCrashNorHangAndQuittingLeavesASoundCatalogue) {
    if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
    floppy::Workspace workspace;
    std::string image = workspace.path("a.img");
    floppy::ImageBuilder builder(workspace, image);
    builder.format("mkfs.fat -C {} 360 >/dev/null");
    builder.label("RANDOM");
    builder.copy("README.TXT", 1500, "1991-01-02 13:05:00");
    builder.copy("GAME.EXE", 4000, "1991-01-02 13:05:00");
    builder.copy("GO.BAT", 10, "1991-01-02 13:05:00");
    ASSERT_EQ(builder.failure(), "");

    for (unsigned seed = 1; seed <= run_count(); ++seed) {
        SCOPED_TRACE(seed);
        Scenario scenario;
        scenario.environment = {{"KESTLE_DRIVE_A", image}, {"COMSPEC", "/bin/true"}};
        HeadlessOptions options;
        options.timeout_ms = 60000;
        HeadlessRun run = scenario.run(random_script(seed, 1500), options);
        // The keys run out while the program waits for the next one, or it
        // was quit through the menu.
        ASSERT_TRUE(run.end == HeadlessEnd::WaitingForKey ||
                    (run.end == HeadlessEnd::Exited && run.exit_status == 0))
            << static_cast<int>(run.end) << " " << run.error << shown(run.screen);

        if (run.end != HeadlessEnd::Exited || !scenario.dir.exists("work/kestle.db")) continue;
        dos_boot();
        ASSERT_EQ(dos_map_drive('D', scenario.dir.path().c_str()), 0);
        ASSERT_EQ(db_init(22, 512), 1);
        std::string name = "D:\\WORK\\kestle";
        Database* db = db_open(name.data());
        if (db) {
            std::vector<std::string> indexes;
            for (const CatalogIndex& index : catalog_indexes)
                if (db_index(db, index.name)) indexes.push_back(index.name);
            EXPECT_EQ(database_faults(db, indexes), "");
            db_close(db);
        }
        db_shutdown();
    }
}

}  // namespace
