// The Database Utilities on a small catalogue: the index and data-file
// rebuilds (every record kept, every index sound, holes gone), re-ordering a
// tray, and creating or destroying the catalogue behind its warning.
#include "app/maintenance/maintenance.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/screens.h"
#include "engine/db.h"
#include "tests/support/app_fixture.h"
#include "tests/support/db_integrity.h"

namespace {

// Header records always carry "H"; rec_type is D unless a test passes S.
FieldValues header(const std::string& no, const std::string& tray, const std::string& title,
                   const std::string& rec_type = "D") {
    return {
        {"diskno", no}, {"disktray", tray}, {"disktitle", title}, {"header", "H"}, {"rec_type", rec_type}};
}
// A file record has rec_type R and no title, so in contents() its filename takes the title's
// place.
FieldValues file(const std::string& no, const std::string& tray, const std::string& name) {
    return {{"diskno", no}, {"disktray", tray}, {"rec_type", "R"}, {"filename", name}};
}

class Maintenance : public CatalogueTest {
  protected:
    // "number tray title|filename" of every record, sorted; and the faults of
    // the catalogue's files ("" when sound).
    static std::vector<std::string> contents(std::string* faults = nullptr) {
        std::vector<std::string> all = read_records([] {
            const FieldBuffers& f = field_buffers;
            return std::string(f.diskno) + " " + f.disktray + " " + f.disktitle + f.filename;
        });
        std::sort(all.begin(), all.end());
        // Checking faults opens the catalogue and checks every index listed in catalog_indexes;
        // catalog_db is reset to null after closing so the next open starts fresh.
        if (faults) {
            EXPECT_EQ(open_catalog(), 0);
            std::vector<std::string> names;
            for (const CatalogIndex& ix : catalog_indexes) names.push_back(ix.name);
            *faults = database_faults(catalog_db, names);
            db_close(catalog_db);
            catalog_db = nullptr;
        }
        return all;
    }
    std::string data_file_bytes() const { return dir.read("kestle.db"); }
};

// The three records, one of them type S, must all survive the new index file; the "IMPORTANT!"
// note shows only while the completion message is up and is gone once the space dismisses it.
TEST_F(Maintenance, ANewIndexFileHoldsAllElevenIndexesOverEveryRecord) {
    add_records({header("7", "2", "Games"), file("7", "2", "PACMAN.EXE"), header("3", "1", "Letters", "S")});
    std::vector<std::string> before = contents();
    headless_keys("{Snap} ");
    create_new_index_file();
    const HeadlessScreen& s = headless_snapshots().back();
    EXPECT_TRUE(on_screen(s, "ALL DONE!")) << shown(s);
    EXPECT_TRUE(on_screen(s, "IMPORTANT!"));
    EXPECT_FALSE(on_screen(headless_screen(), "IMPORTANT!"));
    std::string faults;
    EXPECT_EQ(contents(&faults), before);
    EXPECT_EQ(faults, "");
}

TEST_F(Maintenance, ANewIndexFileRegistersTheHolesOfTheDataFile) {
    add_records(
        {header("7", "2", "Games"), header("3", "1", "Letters", "S"), header("5", "1", "Tools", "S")});
    ASSERT_EQ(open_catalog(), 0);  // diskette 3 removed: a hole between two records
    ASSERT_NO_FATAL_FAILURE(find_diskette("3", "1"));
    ASSERT_EQ(db_delete(catalog_db, idex1), 1);
    db_close(catalog_db);
    catalog_db = nullptr;
    // The size is taken after the delete, so a same-sized record added later can leave it
    // unchanged only by reusing the hole that the new index file registered.
    size_t size = data_file_bytes().size();

    headless_keys(" ");
    create_new_index_file();
    std::string faults;
    EXPECT_EQ(contents(&faults), (std::vector<std::string>{"5 1 Tools", "7 2 Games"}));
    EXPECT_EQ(faults, "");
    add_records({header("3", "1", "Letters", "S")});  // the hole is used again
    EXPECT_EQ(data_file_bytes().size(), size);
}

TEST_F(Maintenance, RebuildingTheDataFileDropsTheHolesAndKeepsEveryRecord) {
    std::vector<FieldValues> records;
    for (int i = 1; i <= 40; ++i)
        records.push_back(header(std::to_string(i), "1", "Title " + std::to_string(i), "S"));
    add_records(records);
    ASSERT_EQ(open_catalog(), 0);  // every other diskette removed: holes in the data file
    // i = 1, 3, …, 39 gives twenty deletions; find_diskette positions idex1 on each diskette
    // before db_delete removes it, leaving twenty records and twenty holes.
    for (int i = 1; i <= 40; i += 2) {
        ASSERT_NO_FATAL_FAILURE(find_diskette(std::to_string(i), "1"));
        ASSERT_EQ(db_delete(catalog_db, idex1), 1);
    }
    db_close(catalog_db);
    catalog_db = nullptr;
    std::vector<std::string> before = contents();
    size_t size_before = data_file_bytes().size();

    // Other keys are ignored without a beep; Y rebuilds.
    int beeps = headless_beeps();
    headless_keys("xy{Snap} ");
    EXPECT_EQ(rebuild_data_file_action(), 0);
    EXPECT_EQ(headless_beeps() - beeps, 3);  // two at the warning, one as it starts
    EXPECT_TRUE(on_screen(headless_snapshots().back(), "ALL DONE!")) << shown(headless_snapshots().back());
    std::string faults;
    EXPECT_EQ(contents(&faults), before);
    EXPECT_EQ(faults, "");
    // The file must be strictly smaller once the holes are gone, and no kestle1.db may remain
    // afterwards.
    EXPECT_LT(data_file_bytes().size(), size_before);
    EXPECT_FALSE(dir.exists("kestle1.db"));

    headless_keys("n");  // No leaves everything as it is
    // Answering No returns -1 and must leave the record set as it was.
    EXPECT_EQ(rebuild_data_file_action(), -1);
    EXPECT_EQ(contents(), before);
}

// Tray 2 is renumbered from 1 in title order, so Business 5→1, Games 3→2 and Utilities 7→3; their
// file records follow the new numbers, and tray 1 is untouched.
TEST_F(Maintenance, ReorderingATrayNumbersItsDisketteInTitleOrderWithTheirFiles) {
    add_records({header("7", "2", "Utilities"), file("7", "2", "UTIL.EXE"), header("3", "2", "Games"),
                 file("3", "2", "PACMAN.EXE"), file("3", "2", "TETRIS.EXE"),
                 header("5", "2", "Business", "S"), header("4", "1", "Other tray"),
                 file("4", "1", "OTHER.TXT")});
    // reorder_tray takes the tray from field_buffers.disktray, so it is set here instead of
    // through the prompt.
    std::snprintf(field_buffers.disktray, sizeof field_buffers.disktray, "2");
    headless_keys("{Snap} ");
    reorder_tray();
    EXPECT_TRUE(on_screen(headless_snapshots().back(), "Re-ordering completed"))
        << shown(headless_snapshots().back());
    std::string faults;
    EXPECT_EQ(contents(&faults),
              (std::vector<std::string>{"1 2 Business", "2 2 Games", "2 2 PACMAN.EXE", "2 2 TETRIS.EXE",
                                        "3 2 UTIL.EXE", "3 2 Utilities", "4 1 OTHER.TXT", "4 1 Other tray"}));
    EXPECT_EQ(faults, "");
    EXPECT_FALSE(dir.exists("tmpdb.db"));
    ASSERT_EQ(open_catalog(), 0);  // the temporary index is gone again
    EXPECT_EQ(db_index(catalog_db, "index1"), nullptr);
}

// The typed tray "1" matches tray 12 as well. Apple (8, tray 1) becomes 1 and Zebra (9, tray 12)
// becomes 2, each keeping its own tray and its file, while tray 2 is not matched.
TEST_F(Maintenance, ATypedTrayIsAPrefixAndEachDisketteKeepsItsTrayAndFiles) {
    add_records({header("9", "12", "Zebra"), file("9", "12", "Z.TXT"), header("8", "1", "Apple"),
                 file("8", "1", "A.TXT"), header("5", "2", "Not taken")});
    std::snprintf(field_buffers.disktray, sizeof field_buffers.disktray, "1");
    headless_keys(" ");
    reorder_tray();
    EXPECT_EQ(contents(), (std::vector<std::string>{"1 1 A.TXT", "1 1 Apple", "2 12 Z.TXT", "2 12 Zebra",
                                                    "5 2 Not taken"}));
}

// A tray that matches nothing reports it and changes no record.
TEST_F(Maintenance, ATrayWithoutDiskettesSaysSo) {
    add_records({header("5", "2", "Games")});
    std::snprintf(field_buffers.disktray, sizeof field_buffers.disktray, "3");
    headless_keys("{Snap} ");
    reorder_tray();
    EXPECT_TRUE(on_screen(headless_snapshots().back(), "No records found"))
        << shown(headless_snapshots().back());
    EXPECT_EQ(contents(), std::vector<std::string>{"5 2 Games"});
}

TEST_F(Maintenance, TheTrayPromptInsistsOnATrayAndTheWarningOnEnterOrEsc) {
    add_records({header("5", "2", "Games"), header("2", "2", "Arcade")});
    int beeps = headless_beeps();
    // Empty, then 2; at the warning x beeps, Esc cancels.
    headless_keys("{Enter}{Snap} 2{Enter}{Snap}x{Esc}");
    reorder_tray_action();
    EXPECT_NE(headless_snapshots()[0].text[23].find("You must enter a TRAY # ... Press any key"),
              std::string::npos)
        << shown(headless_snapshots()[0]);
    EXPECT_TRUE(on_screen(headless_snapshots()[1], "- WARNING -")) << shown(headless_snapshots()[1]);
    EXPECT_EQ(headless_beeps() - beeps, 3);
    // Esc at the warning leaves the numbers as they were.
    EXPECT_EQ(contents(), (std::vector<std::string>{"2 2 Arcade", "5 2 Games"}));

    headless_keys("2{Enter}{Enter} ");  // Enter at the warning re-orders
    reorder_tray_action();
    // Enter renumbers the tray in title order, so Arcade is now 1 and Games 2.
    EXPECT_EQ(contents(), (std::vector<std::string>{"1 2 Arcade", "2 2 Games"}));
}

// Without Ctrl-D, x beeps once and Esc leaves the catalogue with its one record.
TEST_F(Maintenance, CreateAndDestroyNeedCtrlD) {
    add_records({header("5", "2", "Games")});
    int beeps = headless_beeps();
    headless_keys("{Snap}x{Esc}");
    destroy_database_action();
    EXPECT_EQ(headless_beeps() - beeps, 1);
    EXPECT_TRUE(on_screen(headless_snapshots().back(), "Otherwise press <CTRL-D> to continue"));
    EXPECT_EQ(contents().size(), 1u);

    headless_keys("{Ctrl-D}");
    create_new_database_action();  // an empty catalogue in place of the filled one
    EXPECT_TRUE(contents().empty());

    headless_keys("{Ctrl-D}");
    destroy_database_action();
    EXPECT_FALSE(dir.exists("kestle.db"));
    EXPECT_FALSE(dir.exists("kestle.idx"));

    headless_keys("{Ctrl-D}{Snap}  ");  // nothing left to destroy: the engine's message
    destroy_database_action();
    EXPECT_TRUE(on_screen(headless_snapshots().back(), "File not found .."))
        << shown(headless_snapshots().back());
    // Every queued key was used, including both spaces after the message.
    EXPECT_EQ(headless_keys_left(), 0);
}

}  // namespace
