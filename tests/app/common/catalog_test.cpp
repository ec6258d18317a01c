// The catalogue: created from the offer dialog with its 27 fields and 11
// indexes, damaged files reported and left alone, records read into the
// field buffers.
#include "app/common/catalog.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/common/config.h"
#include "app/common/screens.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/support/app_fixture.h"

namespace {

// Turns a null-terminated array of C strings into a vector so gtest can compare and print whole
// lists. A null array gives an empty vector.
std::vector<std::string> list(const char* const* names) {
    std::vector<std::string> out;
    for (; names && *names; ++names) out.push_back(*names);
    return out;
}

// Opens the catalogue `name` (a DOS name on drive D: = `root`) with the
// engine of this process and checks its schema; every index must answer.
void expect_catalogue(const std::string& root, const char* name) {
    // D: is mapped to the scenario's directory so that the DOS name resolves to the files the run
    // wrote. The db_shutdown at the end pairs with this dos_boot.
    dos_boot();
    dos_map_drive('D', root.c_str());
    std::string dos_name = name;
    Database* db = db_open(dos_name.data());
    ASSERT_NE(db, nullptr) << db_error;
    EXPECT_EQ(db_error, DBE_NONE);
    EXPECT_EQ(list(db_field_names(db)), list(catalog_field_names));
    std::set<std::string> names;
    for (const std::string& n : list(db_index_names(db))) names.insert(n);
    // The 11 catalogue indexes plus "Physical Index" make 12. Because a set drops duplicates, an
    // index listed twice would lower the count.
    EXPECT_EQ(names.size(), 12u);  // with the engine's own "Physical Index"
    for (const CatalogIndex& definition : catalog_indexes) {
        SCOPED_TRACE(definition.name);
        Index* ix = db_index(db, definition.name);
        ASSERT_NE(ix, nullptr);
        EXPECT_EQ(list(db_index_field_names(db, ix)), list(definition.key_fields));
        // A fresh catalogue must hold no records, so the first record of every index is already
        // the end.
        EXPECT_EQ(db_first(db, ix), DB_END);  // empty
    }
    db_close(db);
    db_shutdown();
}

// Upper-cases each name before comparing because the host file system may keep either case. It
// looks only at the entries directly inside `directory`.
bool has_file(const std::filesystem::path& directory, const std::string& upper_name) {
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        // A file named kestle.db matches "KESTLE.DB".
        std::transform(name.begin(), name.end(), name.begin(), ::toupper);
        if (name == upper_name) return true;
    }
    return false;
}

TEST(Catalogue, CreatedFromTheOfferWithBothFilesAndAllIndexes) {
    Scenario scenario;
    // The first Snap catches the offer. "x" is neither Y nor N and beeps, then "y" creates the
    // catalogue before the second Snap.
    HeadlessRun run = scenario.run(SPLASH_KEY + "id{Snap}xy{Esc}{Snap}rq");  // Esc: the tray prompt
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 2u);
    const HeadlessScreen& offer = run.snapshots[0];
    // 56 x 7 at column 12, row 7; the shadow lies left and below.
    EXPECT_EQ(cells_of(offer.text[7], 13, 2), "╔═") << shown(offer);
    // The 33-character message is centred in the 56-column window at column 12: (56 - 33) / 2 =
    // 11, and 12 + 11 = 23.
    EXPECT_EQ(cells_of(offer.text[9], 23, 33), "D:\\WORK\\kestle.db does not exist.");  // centred
    EXPECT_EQ(cells_of(offer.text[10], 26, 28), "Do you wish to create? <Y/N>");
    EXPECT_EQ(cells_of(offer.text[10], 66, 2), " ║");
    EXPECT_EQ(cells_of(offer.text[13], 12, 2), "██");
    EXPECT_FALSE(on_screen(run.snapshots[1], "does not exist")) << shown(run.snapshots[1]);
    EXPECT_TRUE(on_screen(run.snapshots[1], "┤ Reports Menu ├"));
    EXPECT_EQ(run.beeps, 2);  // the offer, and the key that is neither Y nor N

    EXPECT_TRUE(has_file(scenario.dir / "work", "KESTLE.DB"));
    EXPECT_TRUE(has_file(scenario.dir / "work", "KESTLE.IDX"));
    expect_catalogue(scenario.dir.path(), "D:\\WORK\\kestle");
}

TEST(Catalogue, ADataPathThatIsABareDriveCreatesItInTheRoot) {
    Scenario scenario;
    scenario.start = "D:\\";
    // The data path is the bare drive "D:\", so the catalogue must land in the root rather than in
    // a sub-directory.
    HeadlessRun run = scenario.run(SPLASH_KEY + "ldy{Esc}rq");  // Esc: the date prompt
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    // The ini file keeps the path as "D:" with no trailing backslash, followed by the 0.
    EXPECT_EQ(scenario.dir.read("kestl.ini"), "D: 0");
    expect_catalogue(scenario.dir.path(), "D:\\kestle");
}

TEST(Catalogue, ALongNameIsShownByItsEndInsideTheOfferWindow) {
    Scenario scenario;
    // WORK\FILE is a file, so making the data directory fails and the
    // "Creating" line stays up under the message.
    scenario.write_ini("D:\\WORK\\FILE\\ABCDEFGH\\IJKLMNOP\\QRSTUVWX 0");
    // WORK\FILE is an ordinary file, so no directory can be made beneath it.
    scenario.dir.write("work/FILE", "not a directory");
    HeadlessRun run = scenario.run(SPLASH_KEY + "id{Snap}y{Snap}xxrq");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 2u);
    // 56 x 7 at column 12, row 7, the frame at columns 13 and 67: the line
    // keeps the name's last characters, as many as fit between them.
    const HeadlessScreen& offer = run.snapshots[0];
    // The 55 cells from column 13 include both frame characters. The name is cut from its front,
    // so the leading "D:\WORK\FILE\" is dropped to make the line fit.
    EXPECT_EQ(cells_of(offer.text[9], 13, 55), "║ABCDEFGH\\IJKLMNOP\\QRSTUVWX\\kestle.db does not exist. ║")
        << shown(offer);
    const HeadlessScreen& creating = run.snapshots[1];
    EXPECT_TRUE(on_screen(creating, "Path not found/Unable to create directory ...")) << shown(creating);
    // "Creating " and " Please wait ..." take more room than the offer's message did, so even less
    // of the name survives and only "GH\" remains of "ABCDEFGH".
    EXPECT_EQ(cells_of(creating.text[9], 13, 55),
              "║Creating GH\\IJKLMNOP\\QRSTUVWX\\kestle Please wait ... ║")
        << shown(creating);
    // When creation fails, no data file is left behind.
    EXPECT_FALSE(has_file(scenario.dir / "work", "KESTLE.DB"));
}

// A catalogue made by this process's engine in `root`\WORK.
void make_catalogue(const std::string& root) {
    dos_boot();
    dos_map_drive('D', root.c_str());
    std::string name = "D:\\WORK\\kestle";
    Database* db = db_create(name.data(), 0, catalog_field_names);
    ASSERT_NE(db, nullptr);
    for (const CatalogIndex& index : catalog_indexes)
        ASSERT_EQ(db_create_index(db, index.name, index.key_fields), 1);
    db_close(db);
    db_shutdown();
}

TEST(Catalogue, DamagedFilesAreReportedAndLeftAsTheyWere) {
    struct Case {
        const char* what;
        bool valid_data_file;
        // With a valid data file, a null value here leaves the index file removed, which is the
        // "missing" case.
        const char* index_bytes;  // null: no index file
        const char* message;
        int beeps;
    };
    const Case cases[] = {
        {"data file cut short", false, nullptr, "I/O error ..Disk may be full", 3},
        {"index file damaged", true, "not an index file at all", "Corrupted index file ..", 2},
        {"index file missing", true, nullptr, "Corrupted index file ..", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario;
        if (c.valid_data_file) {
            make_catalogue(scenario.dir.path());
            // make_catalogue writes both files. Removing the index lets each case either supply
            // its own bytes or leave the index absent.
            std::filesystem::remove(scenario.dir / "work/kestle.idx");
        } else {
            // A three-byte data file, far too short to be a catalogue.
            scenario.dir.write("work/kestle.db", "KDB");
        }
        if (c.index_bytes) scenario.dir.write("work/kestle.idx", c.index_bytes);
        // The bytes are kept so the test can prove that the failed open leaves the file untouched.
        std::string data = scenario.dir.read("work/kestle.db");

        HeadlessRun run = scenario.run(SPLASH_KEY + "it{Snap} {Snap}rq");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 2u);
        // 50 x 4 at column 10, row 4.
        const HeadlessScreen& error = run.snapshots[0];
        EXPECT_NE(error.text[4].find("┤ ERROR ERROR ├"), std::string::npos) << shown(error);
        EXPECT_NE(error.text[5].find(c.message), std::string::npos) << shown(error);
        EXPECT_NE(error.text[6].find("┤ Press any key ├"), std::string::npos);
        EXPECT_FALSE(on_screen(error, "does not exist"));
        EXPECT_FALSE(on_screen(run.snapshots[1], "ERROR ERROR")) << shown(run.snapshots[1]);
        EXPECT_TRUE(on_screen(run.snapshots[1], "┤ Reports Menu ├"));
        // A data file that is cut short costs one beep more than a bad or missing index does.
        EXPECT_EQ(run.beeps, c.beeps);
        EXPECT_EQ(scenario.dir.read("work/kestle.db"), data);
        if (c.index_bytes) {
            EXPECT_EQ(scenario.dir.read("work/kestle.idx"), c.index_bytes);
        }
    }
}

class CatalogueRecords : public FrameTest {
  protected:
    void add(const std::vector<std::string>& values) {
        std::vector<const char*> fields;
        for (const std::string& v : values) fields.push_back(v.c_str());
        // Unset fields are padded with empty strings up to CATALOG_FIELD_COUNT. The array then
        // ends in a null, like the field-name lists.
        fields.resize(CATALOG_FIELD_COUNT, "");
        fields.push_back(nullptr);
        ASSERT_EQ(db_add(catalog_db, idex1, fields.data()), 1) << db_error;
    }
    // Closes the catalogue only if the test opened it, and resets the pointer so that the next
    // test does not see a closed handle.
    void TearDown() override {
        if (catalog_db) db_close(catalog_db);
        catalog_db = nullptr;
        db_shutdown();
        FrameTest::TearDown();
    }
};

TEST_F(CatalogueRecords, CountingAnEmptyCatalogueGivesZeroWithoutAnError) {
    ASSERT_EQ(create_catalog(), 0);
    ASSERT_EQ(open_catalog(), 0);
    // A stale count of 7 shows that counting an empty catalogue overwrites record_count with 0.
    record_count = 7;
    EXPECT_EQ(count_catalog_records(catalog_db, idex1), 0);
    EXPECT_EQ(record_count, 0);
    EXPECT_EQ(headless_beeps(), 0);
}

TEST_F(CatalogueRecords, RecordsReadIntoTheBuffersWholeEmptyOrCut) {
    ASSERT_EQ(create_catalog(), 0);
    ASSERT_EQ(open_catalog(), 0);
    std::vector<std::string> full;
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i) full.push_back(std::string(1, static_cast<char>('a' + i)));
    // The fields get the letters 'a' upwards, one each, and the first field is set to "900" so
    // that this record sorts last.
    full[0] = "900";
    add(full);
    add({});
    std::vector<std::string> long_values(CATALOG_FIELD_COUNT, "");
    long_values[0] = "123456789";
    long_values[23] = std::string(100, 'c');
    add(long_values);
    EXPECT_EQ(count_catalog_records(catalog_db, idex1), 3);
    EXPECT_EQ(record_count, 3);

    // idex1 orders records by their first field: "" comes first, then "123456789", then "900".
    ASSERT_EQ(db_last(catalog_db, idex1), 1);  // "900"
    ASSERT_EQ(load_current_record(catalog_db, idex1), 1);
    EXPECT_STREQ(field_buffers.diskno, "900");
    // The last of the 27 values is 'a' + 26, which is '{'.
    EXPECT_STREQ(field_buffers.rec_type, "{");

    ASSERT_EQ(db_first(catalog_db, idex1), 1);  // the empty record
    ASSERT_EQ(load_current_record(catalog_db, idex1), 1);
    for (int i = 0; i < CATALOG_FIELD_COUNT; ++i) EXPECT_STREQ(field_list[i], "") << catalog_field_names[i];

    ASSERT_EQ(db_next(catalog_db, idex1), 1);
    ASSERT_EQ(load_current_record(catalog_db, idex1), 1);
    // The diskno buffer keeps only three characters, so "123456789" becomes "123".
    EXPECT_STREQ(field_buffers.diskno, "123");
    // The 100-character value in field 23 is cut to 55 characters.
    EXPECT_EQ(std::string(field_buffers.comment1), std::string(55, 'c'));

    ASSERT_EQ(db_next(catalog_db, idex1), 1);
    EXPECT_EQ(db_next(catalog_db, idex1), DB_END);
    // Past the last record, load_current_record returns DB_END, just as the cursor move did.
    EXPECT_EQ(load_current_record(catalog_db, idex1), DB_END);
    EXPECT_EQ(headless_beeps(), 0);
}

}  // namespace
