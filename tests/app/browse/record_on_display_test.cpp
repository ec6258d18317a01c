// The browser's commands act on the record on display and only on it, on a
// catalogue made by the whole program from three FAT images: Home and End
// show the first and last record of the browsed kind in the index's order,
// and Delete, Edit and Print then take that record (with its file records
// for a diskette read in detail), whatever the search before them found.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/catalog_scenario.h"

namespace {

// The catalogue every case starts from, made once: diskette 1 (games.img,
// detail, category Tools, subject Arcade), 2 (bare.img, summary, Misc,
// Zeta), 3 (work.img, detail, Apps, Office), all in tray 1.
class RecordOnDisplay : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!floppy::tools_present()) return;
        workspace_ = new floppy::Workspace;
        master_ = new CatalogScenario;
        struct Diskette {
            std::string image, number, title, category, subject, reading;
        };
        const Diskette diskettes[] = {
            {games_image(*workspace_), "1", "Games", "Tools", "Arcade", "dn"},
            {bare_image(*workspace_), "2", "Bare", "Misc", "Zeta", "s"},
            {work_image(*workspace_), "3", "Work", "Apps", "Office", "dn"},
        };
        for (const Diskette& d : diskettes) {
            master_->environment = {{"KESTLE_DRIVE_A", d.image}};
            HeadlessRun run =
                master_->run_keys("c" + form_keys(d.number, "1", d.title, d.category, d.subject, "") +
                                  "{Enter}{Enter}yny" + d.reading + " {Esc}q");
            ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        }
    }
    static void TearDownTestSuite() {
        delete master_;
        delete workspace_;
        master_ = nullptr;
        workspace_ = nullptr;
    }
    void SetUp() override {
        if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
        ASSERT_NE(master_, nullptr);
        all_ = master_->records();
        ASSERT_EQ(all_.size(), 11u);  // three headers and eight file records
        for (const auto& entry : std::filesystem::directory_iterator(master_->dir / "work"))
            std::filesystem::copy_file(entry.path(), scenario_.dir / "work" / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }

    // The thumb menu's kind, the keys of a search and what follows it, then
    // out of the browser, the menu and the program.
    HeadlessRun browse(const std::string& kind, const std::string& keys) {
        return scenario_.run_keys("t" + kind + keys + "{Esc}rq");
    }
    // The catalogue's records without those of diskette `number`'s header
    // (and its files when `with_files`) or, for a file name, that file alone.
    std::vector<CatalogRecord> without(const std::string& number, const std::string& filename,
                                       bool with_files) const {
        std::vector<CatalogRecord> kept;
        for (const CatalogRecord& r : all_) {
            bool header = r.at("header") == "H";
            bool gone = filename.empty() ? r.at("diskno") == number && (header || with_files)
                                         : r.at("filename") == filename && r.at("diskno") == number;
            if (!gone) kept.push_back(r);
        }
        return kept;
    }

    static floppy::Workspace* workspace_;
    static CatalogScenario* master_;
    CatalogScenario scenario_;
    std::vector<CatalogRecord> all_;
};

floppy::Workspace* RecordOnDisplay::workspace_ = nullptr;
CatalogScenario* RecordOnDisplay::master_ = nullptr;

// Row 1 of the diskette form (screen row 5) and the file line (row 11).
std::string diskette_row(const HeadlessScreen& s) {
    return cells_of(s.text[5], 9, 62);
}
std::string file_row(const HeadlessScreen& s) {
    return cells_of(s.text[11], 2, 76);
}

struct Case {
    const char* name;
    std::string kind;    // thumb menu hot key
    std::string search;  // the search value(s), each ended by Enter
    std::string key;     // {Home} or {End}
    std::string shown;   // a text of the record that must be on display
    std::string diskno;  // the record expected gone with the delete
    std::string filename;
    bool with_files;
};

const Case CASES[] = {
    {"DiskHome", "d", "2{Enter}1{Enter}", "{Home}", "Games", "1", "", true},
    {"DiskEnd", "d", "2{Enter}1{Enter}", "{End}", "Work", "3", "", true},
    {"CategoryHome", "c", "Misc{Enter}", "{Home}", "Work", "3", "", true},
    {"CategoryEnd", "c", "Misc{Enter}", "{End}", "Games", "1", "", true},
    {"SubjectHome", "s", "Office{Enter}", "{Home}", "Games", "1", "", true},
    {"SubjectEnd", "s", "Office{Enter}", "{End}", "Bare", "2", "", false},
    {"FilenameHome", "f", "NOTES.TXT{Enter}", "{Home}", "GAME.EXE", "1", "GAME.EXE", false},
    {"FilenameEnd", "f", "NOTES.TXT{Enter}", "{End}", "WORK2000", "3", "WORK2000", false},
};

TEST_F(RecordOnDisplay, HomeOrEndThenDeleteRemovesExactlyTheRecordShown) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        SetUp();
        HeadlessRun run = browse(c.kind, c.search + c.key + "{Snap}dy{Snap}");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 2u);
        const HeadlessScreen& home = run.snapshots[0];
        bool files = !c.filename.empty();
        std::string row = files ? file_row(home) : diskette_row(home);
        EXPECT_NE(row.find(c.shown), std::string::npos) << shown(home);
        if (files) {
            EXPECT_NE(home.text[8].find("Disk# " + c.diskno), std::string::npos) << shown(home);
        } else {
            EXPECT_NE(row.find("# " + c.diskno), std::string::npos) << shown(home);
            EXPECT_NE(row.find("Tray: 1"), std::string::npos) << shown(home);
        }
        std::vector<CatalogRecord> expected = without(c.diskno, c.filename, c.with_files);
        char count[8];
        std::snprintf(count, sizeof count, "%07zu", expected.size());
        EXPECT_EQ(mode_line_count(run.snapshots[1]), count) << shown(run.snapshots[1]);
        EXPECT_EQ(scenario_.records(), expected);  // the integrity walk clean too
    }
}

TEST_F(RecordOnDisplay, NextAfterHomeShowsTheSecondRecord) {
    HeadlessRun run = browse("d", "3{Enter}1{Enter}{Home}n{Snap}{Esc}");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 1u);
    EXPECT_NE(diskette_row(run.snapshots[0]).find("Bare"), std::string::npos) << shown(run.snapshots[0]);
}

TEST_F(RecordOnDisplay, PrintAfterHomeListsTheDisketteShown) {
    // p<R>int, "Entire Record", the printer prompt; Esc ends the browser.
    HeadlessRun run = browse("c", "Tools{Enter}{Home}re{Enter}");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    std::string printed;
    for (char ch : run.printer)
        if (ch != '\0') printed += ch;
    EXPECT_EQ(printed.rfind("Disk title-> Work\r\n", 0), 0u) << printed;
    EXPECT_NE(printed.find("LETTER.DOC"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("README.TXT"), std::string::npos) << printed;
}

// An edit that makes the record longer moves it in the data file, and the
// index leaves it for the pair that followed; the next command still acts
// on the record on display.
TEST_F(RecordOnDisplay, DeleteAfterAnEditTakesTheEditedRecord) {
    HeadlessRun run = browse("c", "Misc{Enter}e{Backspace*4}A much longer title{Esc}m{Snap}dy");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_NE(diskette_row(run.snapshots.at(0)).find("A much longer title"), std::string::npos)
        << shown(run.snapshots.at(0));
    EXPECT_EQ(scenario_.records(), without("2", "", false));
}

}  // namespace
