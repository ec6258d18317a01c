// The whole program: Ctrl-P in the cataloguing form asks for the filter,
// browses the disk it names (here a host directory, where a file is deleted)
// and comes back to the form.
#include <string>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/support/app_fixture.h"

namespace {

// The empty catalogue D:\WORK\kestle that the program finds at start.
void make_catalog(const Scenario& scenario) {
    dos_boot();
    dos_map_drive('D', scenario.dir.path().c_str());
    std::string name = "D:\\WORK\\kestle";
    Database* db = db_create(name.data(), 0, catalog_field_names);
    ASSERT_NE(db, nullptr) << db_error;
    for (const CatalogIndex& index : catalog_indexes)
        EXPECT_EQ(db_create_index(db, index.name, index.key_fields), 1) << db_error;
    db_close(db);
    db_shutdown();
}

TEST(Review, CtrlPBrowsesTheDiskAndTheFormComesBack) {
    Scenario scenario;
    make_catalog(scenario);
    scenario.dir.write("FILES/OLD.TXT", "old");
    scenario.dir.write("FILES/README.TXT", "readme");
    HeadlessRun run = scenario.run(SPLASH_KEY + "c{Ctrl-P}{Snap}{Del}D:\\FILES\\*.*{Enter}{Enter}{Snap}" +
                                   "{Down*2}{F1}y{Enter}{Snap}{Esc}{Snap}{Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(run.exit_status, 0);
    ASSERT_EQ(run.snapshots.size(), 4u);

    // The prompt reads whole, the field after its question mark.
    EXPECT_EQ(run.snapshots[0].text[23],
              " Enter FILTER ie., [C:*.EXE, F???.*, etc.]?[A:\\*.*" + std::string(29, '_') + "]")
        << shown(run.snapshots[0]);
    const HeadlessScreen& listing = run.snapshots[1];
    EXPECT_TRUE(on_screen(listing, "┤ D:\\FILES\\*.* ├")) << shown(listing);
    EXPECT_EQ(cells_of(listing.text[7], 15, 13), " OLD      TXT");
    EXPECT_EQ(cells_of(listing.text[8], 15, 13), " README   TXT");
    EXPECT_TRUE(listing.text[0].starts_with("Current mode=  ADD│")) << listing.text[0];

    EXPECT_EQ(cells_of(run.snapshots[2].text[7], 15, 13), " README   TXT") << shown(run.snapshots[2]);
    EXPECT_FALSE(scenario.dir.exists("FILES/OLD.TXT"));
    EXPECT_EQ(scenario.dir.read("FILES/README.TXT"), "readme");

    // Esc leaves the browser; the form is there again from its first field.
    const HeadlessScreen& form = run.snapshots[3];
    EXPECT_FALSE(on_screen(form, "<ALT-H> = Help")) << shown(form);
    EXPECT_EQ(cells_of(form.text[6], 35, 5), "[___]") << shown(form);
    EXPECT_EQ(form.cursor_col, 36);
    EXPECT_EQ(form.cursor_row, 6);
    EXPECT_TRUE(cells_of(form.text[23], 0, 40).starts_with(" Enter Diskette Label Info ...│"))
        << form.text[23];
}

}  // namespace
