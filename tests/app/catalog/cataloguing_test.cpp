// Cataloguing diskettes on the whole program: the entry form, the reading,
// summary and detail saving, comments, replacing a diskette on file, the
// next form, the drive check and a missing diskette. After every run the
// catalogue is read back and walked for consistency (CatalogScenario::records).
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/bios/backend.h"
#include "platform/bios/keyboard.h"
#include "platform/dos/dos.h"
#include "tests/support/catalog_scenario.h"
#include "tests/support/floppy_image.h"
#include "tests/support/image_writers.h"

namespace {

// A whole record: the given fields, every other one empty.
CatalogRecord record(std::initializer_list<std::pair<const std::string, std::string>> values) {
    // Starts from every catalogue field set to empty, walking the null-terminated
    // catalog_field_names, so a record compares equal to a stored one only when all fields match,
    // including those the caller never names.
    CatalogRecord r;
    for (const char* const* name = catalog_field_names; *name; ++name) r[*name] = "";
    for (const auto& [name, value] : values) {
        // A name that is not a catalogue field fails the test here; the assignment below still
        // adds it, so the record will also differ from anything stored.
        EXPECT_EQ(r.count(name), 1u) << name;
        r[name] = value;
    }
    return r;
}

// Bytes free on an image, as DOS reports them.
std::string free_bytes(const std::string& image) {
    // Boots the emulated DOS afresh and maps the image as drive A:, so the figure comes from the
    // same DOS code the program uses to read the diskette.
    dos_boot();
    dos_map_drive('A', image.c_str());
    uint16_t sectors = 0, available = 0, bytes = 0, total = 0;
    // Drive 1 is A: here; the call must report success (0) or the free figure below means nothing.
    EXPECT_EQ(dos_get_free_space(1, &sectors, &available, &bytes, &total), 0);
    // Free bytes are free clusters times sectors per cluster times bytes per sector, widened to
    // long first because three 16-bit values can overflow int; e.g. 700 clusters of 2 sectors of
    // 512 bytes give 716800.
    return std::to_string(long{available} * sectors * bytes);
}

// The header of games.img as entered through GAMES_FORM; "used" 41600 is 1500 + 40000 + 100, the
// three files of the root, and the date is the volume label's. Free space and the record type ("S"
// for a summary, "D" for a detail) are left to the caller because they depend on the image and the
// pass.
CatalogRecord games_header(const std::string& avail, const std::string& rec_type) {
    return record({{"diskno", "7"},
                   {"disktray", "2"},
                   {"disktitle", "Games"},
                   {"disk_cat", "Fun"},
                   {"disk_sub", "Arcade"},
                   {"datemo", "03"},
                   {"dateda", "01"},
                   {"dateyr", "90"},
                   {"volumeid", "GAMES"},
                   {"no_files", "3"},
                   {"no_dir", "1"},
                   {"used", "41600"},
                   {"avail", avail},
                   {"labeldate", RUN_DATE},
                   {"comment1", "First box"},
                   {"header", "H"},
                   {"rec_type", rec_type}});
}

// A file record of diskette `number` in tray 2; flags "rhsa" as set.
CatalogRecord file_record(const std::string& number, const std::string& name, const std::string& type,
                          const std::string& date, const std::string& time, const std::string& size,
                          const std::string& flags, const std::string& comment = "") {
    // A flag column holds "*" when its letter appears in `flags` and is empty otherwise; "ra", for
    // example, marks read and archive.
    auto flag = [&](char c) { return flags.find(c) == std::string::npos ? "" : "*"; };
    return record({{"diskno", number},
                   {"disktray", "2"},
                   {"filename", name},
                   {"type", type},
                   {"date", date},
                   {"time", time},
                   {"size", size},
                   {"read", flag('r')},
                   {"hidden", flag('h')},
                   {"system", flag('s')},
                   {"archive", flag('a')},
                   {"comment2", comment},
                   {"rec_type", "R"}});
}

// The root of games.img in directory order, as file records of diskette 7.
std::vector<CatalogRecord> games_files() {
    // Five entries, the label first, so a detail of the root stores six records with its header.
    return {
        file_record("7", "GAMES", "Volume ID", "03/01/90", "10:00 am", "<VOLID>", ""),
        file_record("7", "UTIL", "Directory", "02/14/90", "08:30 am", "<DIR>", ""),
        file_record("7", "README.TXT", "File", "03/07/90", "08:15 pm", "00001500", "a"),
        file_record("7", "GAME.EXE", "File", "01/02/91", "01:05 pm", "00040000", "ra"),
        file_record("7", "HIDDEN.SYS", "File", "12/31/89", "11:59 pm", "00000100", "hs"),
    };
}

// `a` is taken by value so it can be extended and returned without touching the caller's vector; b
// follows a in order, as the stored records do.
std::vector<CatalogRecord> joined(std::vector<CatalogRecord> a, const std::vector<CatalogRecord>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Row 23 is the prompt and status line the tests read the program's questions from.
std::string status_line(const HeadlessScreen& s) {
    return s.text[23];
}

// The form of games.img as diskette 7 in tray 2.
const std::string GAMES_FORM = form_keys("7", "2", "Games", "Fun", "Arcade", "First box");
// The default filter and the insert prompt.
const std::string READ = "{Enter}{Enter}";
// Acceptable, no label, add.
const std::string ACCEPT = "yny";

class Cataloguing : public ::testing::Test {
  protected:
    // Images are built with the FAT tools, so without them every test in this fixture is skipped
    // rather than failed.
    void SetUp() override {
        if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
    }
    // Holds the images the tests build; each test makes its own.
    floppy::Workspace workspace;
};

TEST_F(Cataloguing, ASummaryStoresTheHeaderRecordWithEveryField) {
    // One diskette as a root holding three files and one directory, as games_files lists it.
    std::string image = games_image(workspace);
    CatalogScenario scenario(image);
    // Snapshots at the "acceptable" question, after the summary is saved, and after leaving
    // cataloguing; the space dismisses the "Press any key" prompt before Esc.
    HeadlessRun run = scenario.run_keys("c" + GAMES_FORM + READ + "{Snap}" + ACCEPT + "s{Snap} {Esc}{Snap}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(run.exit_status, 0);
    // Every {Snap} in the script adds one snapshot, so the count proves the script reached each
    // point.
    ASSERT_EQ(run.snapshots.size(), 3u);

    // The reading in "╡ Disk Information ╞", 65 x 9 centred at row 4.
    const HeadlessScreen& read = run.snapshots[0];
    // The mode line at row 0 shows the count before anything is saved.
    EXPECT_EQ(cells_of(read.text[0], 0, 80),
              "Current mode=  ADD│D:\\WORK\\kestle           = OPENED│0000000 records in database")
        << shown(read);
    EXPECT_EQ(cells_of(read.text[4], 8, 64),
              "╒════════════════════╡ Disk Information ╞══════════════════════╕");
    EXPECT_EQ(cells_of(read.text[5], 8, 64),
              "│#7                          Games                   Tray: 2   │");
    EXPECT_EQ(cells_of(read.text[6], 8, 64),
              "│Volume Label:GAMES             Created on 03/01/90            │");
    // Taken from the same image the program reads, so the test does not depend on how much space
    // mkfs leaves free.
    std::string avail = free_bytes(image);
    char bytes_row[80];
    // %8s right-aligns the free figure in eight cells, as the box shows it.
    std::snprintf(bytes_row, sizeof bytes_row, "│  Bytes used:    41600     Free: %8s      Date: %s │",
                  avail.c_str(), RUN_DATE.c_str());
    EXPECT_EQ(cells_of(read.text[7], 8, 64), bytes_row);
    EXPECT_EQ(cells_of(read.text[8], 8, 64),
              "│       Files: 3                     Sub-directories: 1        │");
    EXPECT_EQ(cells_of(read.text[9], 8, 64),
              "│    Category: Fun                    Subject: Arcade          │");
    EXPECT_EQ(cells_of(read.text[10], 8, 64),
              "│                          First box                           │");
    // The prompt is 29 cells, padded with 51 spaces to the full 80-cell row, so nothing else may
    // be left on the line.
    EXPECT_EQ(status_line(read), " Is this acceptable? .. <Y/N>" + std::string(51, ' '));

    const HeadlessScreen& saved = run.snapshots[1];
    // The summary saved one record, the header.
    EXPECT_EQ(mode_line_count(saved), "0000001") << shown(saved);
    EXPECT_TRUE(
        status_line(saved).starts_with(" Cataloging of this Diskete has been COMPLETED ...  Press any key"));

    // Leaving: the mode line goes, the main menu and the bottom box come back.
    const HeadlessScreen& left = run.snapshots[2];
    // After leaving, row 0 is blank across all 80 cells.
    EXPECT_EQ(cells_of(left.text[0], 0, 80), std::string(80, ' ')) << shown(left);
    EXPECT_TRUE(on_screen(left, "┤ Kestle Main ├"));
    EXPECT_EQ(cells_of(left.text[22], 34, 12), "╡          ╞");
    EXPECT_FALSE(on_screen(left, "Disk Information"));
    // One beep each at the read, the label question, the add question, the summary and the
    // completion prompt.
    EXPECT_EQ(run.beeps, 5);  // read, label, add, summary, completed

    // A summary stores just the header, with rec_type "S".
    EXPECT_EQ(scenario.records(), (std::vector<CatalogRecord>{games_header(avail, "S")}));
}

TEST_F(Cataloguing, ADetailStoresEveryEntryOfTheFilterAsAFileRecord) {
    std::string image = games_image(workspace);
    CatalogScenario scenario(image);
    // Diskette 7 is the root; the next form (8, the rest kept) reads UTIL.
    HeadlessRun run =
        scenario.run_keys("c" + GAMES_FORM + READ + ACCEPT + "dn{Snap} " + "{F1}{Del}A:\\UTIL\\{Enter}" +
                          "{Enter}" + ACCEPT + "dn{Snap} {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 2u);

    const HeadlessScreen& root = run.snapshots[0];
    // Six records: the header and the five file records of the root.
    EXPECT_EQ(mode_line_count(root), "0000006") << shown(root);
    // The file list, 76 x 6 centred at row 12, shows the last entry; five
    // entries over three files and one directory make 125%.
    EXPECT_EQ(cells_of(root.text[12], 2, 76),
              " ╒═══════════════════════════╡ 125% Completed ╞════════════════════════════╕");
    // Row 15 is the last row of the list; the four columns read NO, YES, YES, NO for HIDDEN.SYS,
    // whose flags are "hs".
    EXPECT_EQ(cells_of(root.text[15], 3, 75),
              "│  HIDDEN.SYS    00000100  12/31/89   11:59 pm    NO    YES    YES    NO  │");
    EXPECT_EQ(status_line(root),
              " Cataloging of this diskette COMPLETE ... Press any key " + std::string(24, ' '));
    const HeadlessScreen& util = run.snapshots[1];
    // Ten records: the six of diskette 7, then the header and three file records of diskette 8.
    EXPECT_EQ(mode_line_count(util), "0000010") << shown(util);
    // Three entries over one file and two directories ("." and "..") give 100%.
    EXPECT_TRUE(on_screen(util, "╡ 100% Completed ╞")) << shown(util);

    std::string avail = free_bytes(image);
    // Diskette 8 keeps the form's entries, has no label and no dates; "used" is the 300 bytes of
    // TOOL.COM alone.
    CatalogRecord util_header = record({{"diskno", "8"},
                                        {"disktray", "2"},
                                        {"disktitle", "Games"},
                                        {"disk_cat", "Fun"},
                                        {"disk_sub", "Arcade"},
                                        {"volumeid", "NO LABEL"},
                                        {"no_files", "1"},
                                        {"no_dir", "2"},
                                        {"used", "300"},
                                        {"avail", avail},
                                        {"labeldate", RUN_DATE},
                                        {"comment1", "First box"},
                                        {"header", "H"},
                                        {"rec_type", "D"}});
    std::vector<CatalogRecord> util_files = {
        file_record("8", ".", "Directory", "02/14/90", "08:30 am", "<DIR>", ""),
        file_record("8", "..", "Directory", "02/14/90", "08:30 am", "<DIR>", ""),
        file_record("8", "TOOL.COM", "File", "01/02/91", "03:04 am", "00000300", "a"),
    };
    // Records come back in the order they were added: each header followed by its file records.
    EXPECT_EQ(scenario.records(),
              joined(joined({games_header(avail, "D")}, games_files()), joined({util_header}, util_files)));
}

TEST_F(Cataloguing, CommentsAreSavedSkippedOrEndThePass) {
    std::string image = games_image(workspace);
    CatalogScenario scenario(image);
    // "dy" asks for a detail pass with comments.
    const std::string detail = READ + ACCEPT + "dy";
    HeadlessRun run = scenario.run_keys(
        "c" + GAMES_FORM + detail +
        // GAMES: a comment; UTIL: Space; README.TXT: C; GAME.EXE: a wrong
        // key, then a comment begun again after Tab; HIDDEN.SYS: Esc in the comment.
        "{Snap}{Enter}{Snap}Label entry{Enter} cz{Enter}xx{Tab}Big game{Enter}{Enter}abc{Esc}{Snap} " +
        // 8: Esc at the first entry; 9: Esc in the comment of the first entry.
        "{F1}" + detail + "{Esc} " + "{F1}" + detail + "{Enter}first{Esc}{Snap} {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 4u);

    // The first snapshot is taken at the question for GAMES, before any key is answered.
    EXPECT_TRUE(status_line(run.snapshots[0]).starts_with(" <ENTER> saves │ <SPACE> skips │ <ESC> cancel"))
        << shown(run.snapshots[0]);
    // The comment window, 65 x 3 centred at row 17, and its field.
    const HeadlessScreen& comment = run.snapshots[1];
    EXPECT_EQ(cells_of(comment.text[17], 7, 65),
              "╒═════════════════════════┤ Comments ├══════════════════════════╕")
        << shown(comment);
    // The comment field is 55 cells between its brackets.
    EXPECT_EQ(cells_of(comment.text[18], 12, 57), "[" + std::string(55, '_') + "]");
    EXPECT_TRUE(status_line(comment).starts_with(" Enter comment for this FILE ..."));
    // After Esc in the comment of HIDDEN.SYS the window is gone and the pass has ended.
    EXPECT_FALSE(on_screen(run.snapshots[2], "Comments")) << shown(run.snapshots[2]);
    // Three records: the header and the two entries whose comments were saved with Enter.
    EXPECT_EQ(mode_line_count(run.snapshots[2]), "0000003");
    // Diskettes 8 and 9 add only their headers: Esc at 8's first entry and Esc in 9's first
    // comment end the pass before any file record is stored.
    EXPECT_EQ(mode_line_count(run.snapshots[3]), "0000005");

    std::string avail = free_bytes(image);
    std::vector<CatalogRecord> files = games_files();
    // Index 0 is GAMES and index 3 is GAME.EXE in games_files.
    files[0]["comment2"] = "Label entry";
    files[3]["comment2"] = "Big game";
    // Diskettes 8 and 9 come from the next form, so their headers copy diskette 7's entries and
    // image and differ only in the number.
    CatalogRecord eight = games_header(avail, "D"), nine = games_header(avail, "D");
    eight["diskno"] = "8";
    nine["diskno"] = "9";
    // Only the entries whose comments were saved with Enter are stored; skipped entries leave no
    // record.
    EXPECT_EQ(scenario.records(), joined({games_header(avail, "D"), files[0], files[3]}, {eight, nine}));
}

TEST_F(Cataloguing, WithoutCommentsEscAsksWhetherToStop) {
    std::string image = games_image(workspace);
    CatalogScenario scenario(image);
    // A key typed during the pass is read and dropped; Esc asks; N goes on
    // and the next look finds Esc again; Y stops after two entries.
    HeadlessRun run = scenario.run_keys("c" + GAMES_FORM + READ + ACCEPT + "dn{Ahead}x{Ahead}{Esc}{Snap}q" +
                                        "n{Ahead}{Esc}{Snap}y{Snap} {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 3u);
    // Both Esc presses bring up the same confirmation.
    for (int i : {0, 1})
        EXPECT_TRUE(status_line(run.snapshots[i]).starts_with(" Abort selected ... Are You SURE? <Y/N>"))
            << shown(run.snapshots[i]);
    EXPECT_TRUE(
        status_line(run.snapshots[2]).starts_with(" Cataloging of this diskette COMPLETE ... Press any key"));
    // The header and two file records: the pass stopped after the second entry.
    EXPECT_EQ(mode_line_count(run.snapshots[2]), "0000003");
    std::vector<CatalogRecord> files = games_files();
    // The stopped pass keeps its header as a detail, with the entries read so far.
    EXPECT_EQ(scenario.records(),
              (std::vector<CatalogRecord>{games_header(free_bytes(image), "D"), files[0], files[1]}));
}

TEST_F(Cataloguing, ADisketteOnFileIsReplacedWithAllItsFileRecords) {
    std::string games = games_image(workspace);
    std::string work = work_image(workspace);
    CatalogScenario scenario(games);
    // 7 in detail (six records) and 9 in summary.
    HeadlessRun first =
        scenario.run_keys("c" + GAMES_FORM + READ + ACCEPT + "dn " +
                          form_keys("9", "2", "Other", "Misc", "Misc", "Kept") + READ + ACCEPT + "s {Esc}q");
    ASSERT_EQ(first.end, HeadlessEnd::Exited) << first.error << shown(first.screen);
    // Seven records: six of diskette 7 and the header of 9.
    ASSERT_EQ(scenario.records().size(), 7u);

    // From here drive A: holds the other image, so the replacing record reads another disk.
    scenario.environment = {{"KESTLE_DRIVE_A", work}};
    HeadlessRun run = scenario.run_keys("c" + form_keys("7", "2", "Letters", "Work", "Office", "Replaced") +
                                        // Esc at the question keeps the entries; a wrong key beeps; No at
                                        // the confirmation goes back to the form; Continue and Yes replace.
                                        "{Snap}{Esc}{Snap}{F1}xc{Snap}n{Snap}{F1}cy" + READ + "{Snap}" +
                                        ACCEPT + "s{Snap} {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 6u);
    EXPECT_TRUE(status_line(run.snapshots[0])
                    .starts_with(" This entry IS currently on file! .... <C>ontinue  <ESC> cancel"))
        << shown(run.snapshots[0]);
    const HeadlessScreen& kept = run.snapshots[1];
    // The form keeps every entry typed; fields show their text followed by dots.
    EXPECT_EQ(cells_of(kept.text[6], 35, 5), "[7__]") << shown(kept);
    EXPECT_EQ(cells_of(kept.text[7], 35, 5), " 2.. ");
    EXPECT_EQ(cells_of(kept.text[8], 35, 10), " Letters..");
    EXPECT_EQ(cells_of(kept.text[9], 12, 12), " Replaced...");
    EXPECT_TRUE(
        status_line(run.snapshots[2]).starts_with(" This will DELETE this Disk catalog ... Confirm <Y/N>"));
    // Answering No at the confirmation brings the form back with the same number.
    EXPECT_EQ(cells_of(run.snapshots[3].text[6], 35, 5), "[7__]");
    // Seven records, less the header and its five file records.
    EXPECT_EQ(mode_line_count(run.snapshots[4]), "0000001") << shown(run.snapshots[4]);
    // The new summary header brings the count back to two.
    EXPECT_EQ(mode_line_count(run.snapshots[5]), "0000002");

    // Diskette 9 is untouched, and 7 now has only the new summary header.
    std::vector<CatalogRecord> records = scenario.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(where(records, "diskno", "9").size(), 1u);
    // Every field of the new header comes from the work image and the form, and none of the old
    // detail record is left.
    EXPECT_EQ(where(records, "diskno", "7"), (std::vector<CatalogRecord>{record({{"diskno", "7"},
                                                                                 {"disktray", "2"},
                                                                                 {"disktitle", "Letters"},
                                                                                 {"disk_cat", "Work"},
                                                                                 {"disk_sub", "Office"},
                                                                                 {"datemo", "06"},
                                                                                 {"dateda", "15"},
                                                                                 {"dateyr", "00"},
                                                                                 {"volumeid", "WORK2000"},
                                                                                 {"no_files", "2"},
                                                                                 {"no_dir", "0"},
                                                                                 {"used", "2058"},
                                                                                 {"avail", free_bytes(work)},
                                                                                 {"labeldate", RUN_DATE},
                                                                                 {"comment1", "Replaced"},
                                                                                 {"header", "H"},
                                                                                 {"rec_type", "S"}})}));
}

TEST_F(Cataloguing, TheNextFormHasTheNextNumberAndKeepsTheEntries) {
    CatalogScenario scenario(bare_image(workspace));
    // Read, acceptable, no label, and not added, so each form is followed by the next without
    // storing anything.
    const std::string not_added = READ + "ynn";
    HeadlessRun run = scenario.run_keys(
        "c" + form_keys("007", "2", "Title", "Cat", "Sub", "Comment") + READ + ACCEPT + "s {Snap}" +  // 8
        "{F1}" + not_added + "{Snap}" +                                                               // 9
        "{Del}--{F1}" + not_added + "{Snap}" +                                                        // 1
        "{Del}-5{F1}" + READ + "n{Snap}" +       // not acceptable: the same number again
        "{F1}" + not_added + "{Snap}" +          // -4
        "{Del}999{F1}" + not_added + "{Snap}" +  // no room for 1000
        "{F1}" + not_added + "{Snap}" +          // an empty number counts as 0
        "{Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    // The number each next form shows, in script order: 8 and 9 in sequence, 1 after "--", -5 kept
    // after a refusal, -4, blank after 999 because 1000 does not fit in three cells, and 1 after
    // the empty number.
    const std::vector<std::string> numbers = {"8__", "9__", "1__", "-5_", "-4_", "___", "1__"};
    ASSERT_EQ(run.snapshots.size(), numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        const HeadlessScreen& form = run.snapshots[i];
        // Columns 36 to 38 are the three cells inside the number's brackets.
        EXPECT_EQ(cells_of(form.text[6], 36, 3), numbers[i]) << i << shown(form);
        EXPECT_EQ(cells_of(form.text[7], 35, 5), " 2.. ") << i;
        EXPECT_EQ(cells_of(form.text[8], 35, 8), " Title..") << i;
        EXPECT_EQ(cells_of(form.text[6], 54, 6), " Cat..") << i;
        EXPECT_EQ(cells_of(form.text[7], 54, 6), " Sub..") << i;
        EXPECT_EQ(cells_of(form.text[9], 12, 10), " Comment..") << i;
        // The date field shows the run's date on every form.
        EXPECT_EQ(cells_of(form.text[10], 35, 10), " " + RUN_DATE + " ") << i;
    }
    // The number is stored as typed.
    std::vector<CatalogRecord> records = scenario.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("diskno"), "007");
    // The bare image has no label and no dates.
    EXPECT_EQ(records[0].at("volumeid"), "NO LABEL");
    EXPECT_EQ(records[0].at("datemo") + records[0].at("dateda") + records[0].at("dateyr"), "");
}

TEST_F(Cataloguing, OnlyDrivesDosHasAreReadAndOnlyFloppiesArePromptedFor) {
    CatalogScenario scenario(bare_image(workspace));
    // scenario.dir is the directory behind drive D:; a 5-byte file and a subdirectory are created
    // there.
    scenario.dir.write("DISK/A.TXT", "12345");
    std::filesystem::create_directory(scenario.dir / "DISK/SUB");
    HeadlessRun run =
        scenario.run_keys("c" + GAMES_FORM + "{Del}Z:\\*.*{Enter}{Snap} {Snap}{Del}F???.*{Enter} " +
                          "{Del}D:\\DISK\\{Enter}{Snap}" + ACCEPT + "s {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 3u);
    EXPECT_TRUE(
        status_line(run.snapshots[0]).starts_with(" Drive is not available on this system .. Press any key"))
        << shown(run.snapshots[0]);
    // The filter is asked for again, from A:\*.*.
    const HeadlessScreen& again = run.snapshots[1];
    EXPECT_TRUE(status_line(again).starts_with(" Enter FILTER ie., [C:*.EXE, F???.*, etc.")) << shown(again);
    // The filter field is 37 cells: brackets around "A:\*.*" and 29 blanks.
    EXPECT_EQ(cells_of(again.text[23], 41, 37), "[A:\\*.*" + std::string(29, '_') + "]");
    // A hard disk is read without the insert prompt.
    EXPECT_TRUE(status_line(run.snapshots[2]).starts_with(" Is this acceptable? .. <Y/N>"))
        << shown(run.snapshots[2]);
    // Two beeps for the refusals and five as in a summary of a diskette.
    EXPECT_EQ(run.beeps, 2 + 5);  // two refusals, then a summary

    std::vector<CatalogRecord> records = scenario.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at("volumeid"), "NO LABEL");
    EXPECT_EQ(records[0].at("no_files"), "1");
    EXPECT_EQ(records[0].at("no_dir"), "3");  // ".", ".." and SUB
    // Used counts only the 5 bytes of A.TXT.
    EXPECT_EQ(records[0].at("used"), "5");
}

TEST_F(Cataloguing, EscAtTheInsertPromptLeavesTheRun) {
    CatalogScenario scenario(bare_image(workspace));
    // "x" at the insert prompt is not an answer; Esc then leaves cataloguing.
    HeadlessRun run = scenario.run_keys("c" + GAMES_FORM + "{Enter}{Snap}x{Esc}{Snap}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_TRUE(status_line(run.snapshots[0])
                    .starts_with("  Insert DISKETTE into Drive A: .... <ENTER> continue  <ESC> cancel"))
        << shown(run.snapshots[0]);
    EXPECT_TRUE(on_screen(run.snapshots[1], "┤ Kestle Main ├")) << shown(run.snapshots[1]);
    EXPECT_FALSE(on_screen(run.snapshots[1], "Diskette Cataloging Information"));
    // One beep over the whole run.
    EXPECT_EQ(run.beeps, 1);
    // Leaving at the insert prompt stores nothing.
    EXPECT_TRUE(scenario.records().empty());
}

// The image put into drive A: when the program waits at the critical-error
// prompt, as a user inserts the diskette before answering.
std::string inserted_image, waiting_image;
// Saved from the backend before it is replaced, so the hook can hand over to it.
void (*feed_keys)(bool) = nullptr;
// Runs as the keyboard's idle hook; both the image paths and the saved hook are globals because a
// plain function pointer carries no context.
void insert_at_prompt(bool will_wait) {
    // Only while the program is about to wait, and only once: after the copy the image exists and
    // the check fails.
    if (will_wait && !std::filesystem::exists(inserted_image)) {
        int col = 0, row = 0;
        // The copy is made only when the critical-error prompt is on screen, so the program first
        // meets an empty drive.
        if (headless_find("Drive not ready", &col, &row))
            std::filesystem::copy_file(waiting_image, inserted_image);
    }
    // The saved hook still feeds the scripted keys, so the Retry answer arrives after the diskette
    // is in.
    feed_keys(will_wait);
}

TEST_F(Cataloguing, NoDisketteAsksRetryOrIgnore) {
    std::string games = games_image(workspace);
    struct Case {
        const char* answers;  // at each critical-error prompt
        bool insert;
        const char* volumeid;
        const char* used;
    };
    const Case cases[] = {
        {"r", true, "GAMES", "41600"},   // inserted, then Retry: the reading goes on
        {"ii", false, "NO LABEL", "0"},  // Ignore: free space and the search both fail
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        CatalogScenario scenario;
        // drive_a does not exist at start, so the drive reads as not ready.
        std::string drive_a = scenario.dir / "a.img";
        scenario.environment = {{"KESTLE_DRIVE_A", drive_a}};
        if (c.insert) {
            // Captures drive_a and games by reference; run_keys calls it while both are still in
            // scope.
            scenario.before = [&] {
                inserted_image = drive_a;
                waiting_image = games;
                Backend hooks = backend();
                feed_keys = hooks.keyboard_idle;
                hooks.keyboard_idle = insert_at_prompt;
                set_backend(hooks);
            };
        }
        std::string answers;
        // Each answer follows a snapshot, so every critical-error prompt is seen before it is
        // answered.
        for (const char* a = c.answers; *a; ++a) answers += std::string("{Snap}") + *a;
        HeadlessRun run =
            scenario.run_keys("c" + GAMES_FORM + READ + answers + "{Snap}" + ACCEPT + "s {Esc}q");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        // One prompt per answer: Retry ends them after one, and Ignore meets a second when the
        // search fails too.
        size_t prompts = std::string(c.answers).size();
        ASSERT_EQ(run.snapshots.size(), prompts + 1);
        for (size_t i = 0; i < prompts; ++i)
            EXPECT_EQ(status_line(run.snapshots[i]),
                      " Drive not ready... Please correct, │<A>bort│<R>etry│<I>gnore│" + std::string(18, ' '))
                << shown(run.snapshots[i]);
        // The last snapshot comes after the answers, at the "acceptable" question.
        EXPECT_TRUE(status_line(run.snapshots[prompts]).starts_with(" Is this acceptable? .. <Y/N>"))
            << shown(run.snapshots[prompts]);
        std::vector<CatalogRecord> records = scenario.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].at("volumeid"), c.volumeid);
        EXPECT_EQ(records[0].at("used"), c.used);
        // When ignored, free space is stored as 0 along with the missing label and the zero usage.
        if (!c.insert) {
            EXPECT_EQ(records[0].at("avail"), "0");
        }
    }
}

// A diskette image that holds no FAT volume, or cannot be read where the volume is, is met at
// the critical-error prompt like an unreadable diskette; Ignore leaves an unlabelled record.
TEST_F(Cataloguing, ForeignAndDamagedImagesAskAtTheCriticalErrorPrompt) {
    // The CPC image is built with dskform; without it the test is skipped.
    if (floppy::run("command -v dskform") != 0) GTEST_SKIP() << "libdsk-utils not installed";
    std::string games = floppy::read_file(games_image(workspace));
    // The geometry of the raw FAT image, used to lay it out as an ImageDisk file.
    image_writers::Geometry geometry = image_writers::pc_geometry(games.size());
    struct Case {
        const char* name;
        std::function<bool(const std::string&)> make;
        const char* prompt;
    };
    const Case cases[] = {
        {"an Amstrad CPC diskette, whose sectors are numbered from C1h",
         [](const std::string& image) {
             // dskform must exit with 0 for the image to count as made.
             return floppy::run("dskform -type dsk -format cpcdata " + floppy::quote(image) +
                                " 2>/dev/null") == 0;
         },
         " Sector not found... Please correct, │<A>bort│<R>etry│<I>gnore│"},
        {"an ImageDisk file cut after its comment",
         [](const std::string& image) {
             return floppy::write_file(image, "IMD 1.18: 07/03/1990 12:00:00\r\n");
         },
         " General failure... Please correct,│<A>bort│<R>etry│<I>gnore│"},
        {"an ImageDisk file whose FAT was read with a data error",
         [&](const std::string& image) {
             return floppy::write_file(image, image_writers::imd_from_raw(games, geometry, {{1, 5}}));
         },
         " Data error (Bad CRC)... Check disk, │<A>bort│<R>etry│<I>gnore│"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CatalogScenario scenario;
        std::string drive_a = scenario.dir / "box.dsk";
        // A case whose image cannot be made fails here, before the program runs.
        ASSERT_TRUE(c.make(drive_a));
        scenario.environment = {{"KESTLE_DRIVE_A", drive_a}};
        HeadlessRun run =
            scenario.run_keys("c" + GAMES_FORM + READ + "{Snap}i{Snap}i{Snap}" + ACCEPT + "s {Esc}q");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        ASSERT_EQ(run.snapshots.size(), 3u);
        // Both prompts give the same message for the case.
        for (size_t i = 0; i < 2; ++i)
            EXPECT_TRUE(status_line(run.snapshots[i]).starts_with(c.prompt)) << shown(run.snapshots[i]);
        EXPECT_TRUE(status_line(run.snapshots[2]).starts_with(" Is this acceptable? .. <Y/N>"))
            << shown(run.snapshots[2]);
        std::vector<CatalogRecord> records = scenario.records();
        ASSERT_EQ(records.size(), 1u);
        // Nothing could be read, so the header has no label and no usage.
        EXPECT_EQ(records[0].at("volumeid"), "NO LABEL");
        EXPECT_EQ(records[0].at("used"), "0");
    }
}

TEST_F(Cataloguing, AFilterThatMatchesNothingStoresOnlyTheHeader) {
    std::string image = games_image(workspace);
    CatalogScenario scenario(image);
    // "dy" asks for comments, but with no matching entry no comment question comes.
    HeadlessRun run =
        scenario.run_keys("c" + GAMES_FORM + "{Del}A:\\*.XYZ{Enter}{Enter}" + ACCEPT + "dy{Snap} {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 1u);
    EXPECT_TRUE(
        status_line(run.snapshots[0]).starts_with(" Cataloging of this diskette COMPLETE ... Press any key"))
        << shown(run.snapshots[0]);
    // Only the header is stored.
    EXPECT_EQ(mode_line_count(run.snapshots[0]), "0000001");
    CatalogRecord header = games_header(free_bytes(image), "D");
    // The label, its date and the counts come from the matched entries, so with none they are
    // empty or zero although the image has a label.
    header["volumeid"] = "NO LABEL";
    header["datemo"] = header["dateda"] = header["dateyr"] = "";
    header["no_files"] = header["no_dir"] = header["used"] = "0";
    EXPECT_EQ(scenario.records(), (std::vector<CatalogRecord>{header}));
}

TEST_F(Cataloguing, TheFormMovesBetweenItsFieldsAndReviewsTheDisk) {
    CatalogScenario scenario(bare_image(workspace));
    HeadlessRun run = scenario.run_keys(
        "c{Snap}{Ctrl-D}{Snap}{Ctrl-W}{Snap}{Up}{Snap}{Ctrl-P}{Snap}{Enter}{Enter}{Esc}{Snap}" +
        form_keys("5", "1", "T", "C", "S", "K") + READ + "y{Snap}xp{Snap}{Esc}{Snap}n{Snap}{F1}" + READ +
        "yl{Snap}{Esc}{Snap}n{Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    // Twelve snapshots: four field moves, two around the review, then three at each of the two
    // label steps.
    ASSERT_EQ(run.snapshots.size(), 12u);
    const std::string label_info =
        " Enter Diskette Label Info ...│ <CTRL-P>review DISK contents │ <ESC> cancel";
    const std::string comment_info =
        " Enter a LABEL COMMENT ... │ <CTRL-P>review DISK contents │ <ESC> cancel";
    struct Field {
        int row, col, width;
        const std::string& status;
    };
    const Field fields[] = {
        {6, 35, 3, label_info},     // the first field
        {7, 54, 15, label_info},    // Ctrl-D: the subject
        {6, 35, 3, label_info},     // Ctrl-W: the first field again
        {9, 12, 55, comment_info},  // Up from the first: the comment
    };
    // Each field is checked with its brackets, hence width + 2 cells.
    for (int i = 0; i < 4; ++i) {
        const HeadlessScreen& s = run.snapshots[static_cast<size_t>(i)];
        EXPECT_EQ(cells_of(s.text[static_cast<size_t>(fields[i].row)], fields[i].col, fields[i].width + 2),
                  "[" + std::string(static_cast<size_t>(fields[i].width), '_') + "]")
            << i << shown(s);
        EXPECT_TRUE(status_line(s).starts_with(fields[i].status)) << i;
    }
    // Ctrl-P asks for the filter and browses the disk; after Esc there the
    // form goes on at its first field.
    EXPECT_TRUE(status_line(run.snapshots[4]).starts_with(" Enter FILTER ie., [C:*.EXE, F???.*, etc."))
        << shown(run.snapshots[4]);
    // After the review the form is back at its empty first field and the comment row shows its
    // dots.
    EXPECT_EQ(cells_of(run.snapshots[5].text[6], 35, 5), "[___]") << shown(run.snapshots[5]);
    EXPECT_EQ(cells_of(run.snapshots[5].text[9], 12, 5), " ....");

    // The label question: another key beeps; P and L ask for the printer,
    // and Esc there goes on to the add question with nothing printed.
    EXPECT_TRUE(status_line(run.snapshots[6])
                    .starts_with(" │ <P>rint diskette LABEL │ <L>abel Alignment test │ <N>o Label │"))
        << shown(run.snapshots[6]);
    // Snapshots 7 and 10 come after P and L, at the printer prompt.
    for (size_t i : {7u, 10u}) EXPECT_TRUE(on_screen(run.snapshots[i], "Please Ready Your Printer ..")) << i;
    for (size_t i : {8u, 11u}) {
        EXPECT_TRUE(status_line(run.snapshots[i]).starts_with(" ADD this to DATABASE? <Y/N>"))
            << i << shown(run.snapshots[i]);
        EXPECT_FALSE(on_screen(run.snapshots[i], "Please Ready Your Printer ..")) << i;
    }
    // Esc at the printer prompt sends nothing to the printer.
    EXPECT_EQ(run.printer, "");
    // Answering No adds nothing and the form comes back with the next number.
    EXPECT_EQ(cells_of(run.snapshots[9].text[6], 35, 5), "[6__]") << shown(run.snapshots[9]);
    // Ctrl-P, read, label, the wrong key, add; read, label, add
    EXPECT_EQ(run.beeps, 5 + 3);
    EXPECT_TRUE(scenario.records().empty());
}

TEST_F(Cataloguing, TheLabelStepPrintsTheAlignmentPatternAndAsksAgainThenTheLabel) {
    CatalogScenario scenario(games_image(workspace));
    HeadlessRun run =
        scenario.run_keys("c" + GAMES_FORM + READ + "yl{Snap}{Enter}{Snap}p{Snap}{Enter}{Snap}ys {Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 4u);
    const std::string question = " │ <P>rint diskette LABEL │ <L>abel Alignment test │ <N>o Label │";
    for (size_t i : {0u, 2u}) EXPECT_TRUE(on_screen(run.snapshots[i], "Please Ready Your Printer ..")) << i;
    EXPECT_TRUE(status_line(run.snapshots[1]).starts_with(question)) << shown(run.snapshots[1]);
    EXPECT_TRUE(status_line(run.snapshots[3]).starts_with(" ADD this to DATABASE? <Y/N>"))
        << shown(run.snapshots[3]);

    using namespace std::string_literals;
    // The pattern starts with ESC @ followed by a NUL.
    std::string alignment = "\x1B\x40\0"s;
    // Five rows of 34 X's, each followed by NUL, CR and LF.
    for (int i = 0; i < 5; ++i) alignment += std::string(34, 'X') + "\0\r\n"s;
    // A blank line ends the pattern.
    alignment += "\r\n";
    ASSERT_TRUE(run.printer.starts_with(alignment)) << run.printer;
    // Whatever follows the pattern is the label, which starts the same way.
    std::string label = run.printer.substr(alignment.size());
    EXPECT_TRUE(label.starts_with("\x1B\x40\0"s)) << label;
    std::vector<CatalogRecord> records = scenario.records();
    // The record's label date is used to build the expected disk line.
    ASSERT_EQ(records.size(), 1u);  // the diskette is added after its label
    const std::string disk_line = "Disk: 7      " + records[0]["labeldate"] + "    Tray:   2";
    // Each label line is followed by a NUL on the printer.
    for (const std::string& line :
         {"Games"s, disk_line, "  Category:             Fun       Subject:          Arcade"s, "First box"s})
        EXPECT_NE(label.find(line + "\0"s), std::string::npos) << line << "\n" << label;
}

}  // namespace

namespace {

// Ignore, answered to every write-protect prompt (the error window it leads
// to takes the script's keys, as every other wait does).
void (*script_keys)(bool) = nullptr;
// Runs as the keyboard's idle hook; the "ERROR ERROR" test keeps it from answering once the error
// window that follows is up, where the script's own keys are wanted.
void ignore_write_protect(bool will_wait) {
    int col = 0, row = 0;
    if (will_wait && headless_find("Write protect error", &col, &row) &&
        !headless_find("ERROR ERROR", &col, &row)) {
        keyboard_push(0x1769);  // "i"
        // Returns without calling the saved hook, so no scripted key is consumed at this prompt.
        return;
    }
    script_keys(will_wait);
}

// The catalogue is built on the host first and then copied onto a diskette image.
TEST_F(Cataloguing, ARecordThatCannotBeAddedOrRemovedIsReportedAndNotCounted) {
    // The catalogue on a write-protected diskette in drive B:, diskette 7 of
    // tray 2 on file.
    TempDir made;
    dos_boot();
    // The temporary directory as drive M:, so the engine writes its files there.
    dos_map_drive('M', made.path().c_str());
    std::string name = "M:\\kestle";
    // db_create takes a non-const name, hence name.data().
    Database* db = db_create(name.data(), 0, catalog_field_names);
    ASSERT_NE(db, nullptr);
    // Every catalogue index must be created with the database, or the catalogue would not open as
    // the program expects.
    for (const CatalogIndex& index : catalog_indexes)
        ASSERT_EQ(db_create_index(db, index.name, index.key_fields), 1);
    // One value per field, all empty but the four set below; the positions are those of
    // catalog_field_names.
    std::vector<const char*> on_file(CATALOG_FIELD_COUNT, "");
    on_file[0] = "7";
    on_file[1] = "2";
    on_file[25] = "H";
    on_file[26] = "S";
    // The field list is null-terminated for db_add.
    on_file.push_back(nullptr);
    ASSERT_EQ(db_add(db, nullptr, on_file.data()), 1);
    // Closing and shutting down the engine writes its files out before they are copied onto the
    // image.
    db_close(db);
    db_shutdown();
    std::string data_disk = workspace.path("data.img");
    floppy::ImageBuilder builder(workspace, data_disk);
    // A 360 KB FAT diskette to hold the catalogue.
    builder.format("mkfs.fat -C {} 360 >/dev/null");
    ASSERT_EQ(builder.failure(), "");
    // Each file the engine wrote goes into the image's root.
    for (const auto& file : std::filesystem::directory_iterator(made.path()))
        ASSERT_EQ(
            floppy::run("mcopy -i " + floppy::quote(data_disk) + " " + floppy::quote(file.path()) + " ::/"),
            0);

    CatalogScenario scenario(games_image(workspace));
    scenario.environment.push_back({"KESTLE_DRIVE_B", data_disk});
    scenario.write_ini("B: 0");
    // The hook is installed in the program's process; the saved idle hook keeps feeding the
    // script's keys.
    scenario.before = [] {
        Backend hooks = backend();
        script_keys = hooks.keyboard_idle;
        hooks.keyboard_idle = ignore_write_protect;
        set_backend(hooks);
    };
    HeadlessRun run = scenario.run_keys(
        "c" + GAMES_FORM + "cy{Snap} {Snap}" + form_keys("8", "2", "Games", "Fun", "Arcade", "First box") +
        READ + ACCEPT + "s{Snap} {Snap}{F1}" + READ + ACCEPT + "d{Snap} {Snap}{Esc}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    // An error snapshot and then the form snapshot for each of the three saves.
    ASSERT_EQ(run.snapshots.size(), 6u);
    // Replacing 7, whose header cannot be deleted; a summary of 8 and a
    // detail of 9, whose header records cannot be added: each time the
    // engine's message, nothing counted, and the form again (after a
    // refused replacement with the same number; no comments question).
    for (size_t i : {0u, 2u, 4u}) {
        const HeadlessScreen& error = run.snapshots[i];
        EXPECT_EQ(cells_of(error.text[5], 11, 49), "║         I/O error ..Disk may be full          ║")
            << i << shown(error);
        // The count stays at the one record on file after each refusal.
        EXPECT_EQ(mode_line_count(error), "0000001");
    }
    // 7 again after the refused replacement, then 9 and 10: the number moves on after each refused
    // save, though nothing was stored.
    const char* const numbers[] = {"[7__]", "[9__]", "[10_]"};
    for (size_t i : {1u, 3u, 5u}) {
        EXPECT_EQ(cells_of(run.snapshots[i].text[6], 35, 5), numbers[i / 2]) << shown(run.snapshots[i]);
        EXPECT_EQ(mode_line_count(run.snapshots[i]), "0000001");
    }
    // The replacement: on file, confirmation, the error window's two; then
    // each save: read, label, add, summary or detail, a beep and the error
    // window's two.
    EXPECT_EQ(run.beeps, 4 + 2 * (4 + 1 + 2));
}

}  // namespace
