// The index reports and label runs over a small catalogue, read back as the
// printed lines; the selection prompts and their answers.
#include "app/print/reports.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/printer.h"
#include "app/print/report_menu.h"
#include "app/print/selection_prompts.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/app/print/fake_printer.h"
#include "tests/support/app_fixture.h"
#include "tests/support/catalog_scenario.h"

namespace {

// Builds the fields of a diskette header record: header is "H", used and available are fixed at
// 1000 and 2000, and rec_type picks the detail or summary kind shown in the reports' "Typ" column.
FieldValues header(const char* no, const char* tray, const char* title, const char* category,
                   const char* subject, const char* labeldate, const char* rec_type) {
    return {{"diskno", no},        {"disktray", tray},       {"disktitle", title},   {"disk_cat", category},
            {"disk_sub", subject}, {"labeldate", labeldate}, {"rec_type", rec_type}, {"header", "H"},
            {"used", "1000"},      {"avail", "2000"}};
}
// Builds the fields of a file record belonging to diskette `no` in tray `tray`, with rec_type "R"
// and one fixed date, so every file line in the listings shows the same date.
FieldValues file(const char* no, const char* tray, const char* name, const char* type, const char* size,
                 const std::string& comment) {
    return {{"diskno", no}, {"disktray", tray},   {"filename", name},    {"type", type},
            {"size", size}, {"date", "03/01/90"}, {"comment2", comment}, {"rec_type", "R"}};
}

// The printed text: zeros and printer control strings dropped, one entry
// per line end, "<FF>" for a form feed.
std::vector<std::string> printed_lines(const std::string& bytes) {
    // Starts with one empty entry, so empty output gives {""} and output ending in CR LF gives a
    // final "" entry, as the expected lists show.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        // Only a CR followed by LF ends a line; a lone CR matches none of the later cases and is
        // kept as text.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.emplace_back();
            ++i;
        } else if (c == '\x0C') {
            // The form feed is kept as a marker on the line it ends, and a new entry starts after
            // it. That is why a page eject shows up either as a line ending in "<FF>" or as a line
            // that is just "<FF>".
            lines.back() += "<FF>";
            lines.emplace_back();
        } else if (c == '\x1B') {
            i += 1;  // ESC and its letter (the Epson codes here have at most one parameter byte)
            // A byte 0x01 after the letter is taken as its parameter and skipped too; any other
            // following byte is kept as text.
            if (i + 1 < bytes.size() && (bytes[i + 1] == '\x01')) ++i;
        } else if (c != '\0' && c != '\x0F' && c != '\x12') {
            lines.back() += c;
        }
    }
    return lines;
}

std::string centred(const std::string& text) {
    // Pads on the left by 40 minus half the length, rounded down. For example "-End of report-"
    // has 15 characters, so it gets 40 - 7 = 33 spaces.
    return std::string(static_cast<size_t>(40 - static_cast<int>(text.size()) / 2), ' ') + text;
}

class Reports : public CatalogueTest {
  protected:
    // Each test opens the catalogue and selects printer 0, and sets a fixed today string so that
    // every heading line can be compared exactly.
    void SetUp() override {
        CatalogueTest::SetUp();
        ASSERT_EQ(open_catalog(), 0);
        select_printer(0);
        std::snprintf(today_text, sizeof today_text, "12/12/26");
    }
    // Three diskettes: 7 (tray 2, with two files), 3 (tray 1, summary), 9 (tray 1, with a file).
    static void add_catalogue() {
        // The records are stored in this order, which differs from tray order: the summary and
        // detail listings below depend on the difference.
        add_records({header("7", "2", "Games", "dos games", "Arcade", "03/01/90", "D"),
                     file("7", "2", "PACMAN.EXE", "File", "00012345", "the yellow one"),
                     file("7", "2", "SAVES", "Directory", "<DIR>", ""),
                     header("3", "1", "Letters", "Work", "Office", "02/11/90", "S"),
                     header("9", "1", "Tools", "DOS", "Utility", "03/01/90", "D"),
                     file("9", "1", "TOOLS", "Volume ID", "<VOLID>", "")});
    }
    // Runs a reports-menu row with the keys typed at its prompts.
    std::vector<std::string> report(int row, const std::string& keys) {
        // Queues the keys before the report starts. After it returns, every key must have been
        // read, so a prompt that was skipped or added shows up as leftover keys.
        headless_keys(keys);
        run_index_report(row);
        EXPECT_EQ(headless_keys_left(), 0);
        return printed_lines(printer.bytes);
    }
    FakePrinter printer;
};

const std::string SUMMARY_COLUMNS[] = {
    "Try# Dsk#            Title               Category       Subject      Date   Typ",
    "---  ---  ---------------------------  ------------  ------------  -------- ---"};

// The first Enter leaves the selection blank (ALL) and the second answers the printer prompt. Only
// header records appear, ordered by tray and then by number: 1/3, 1/9, 2/7.
TEST_F(Reports, ATraySummaryOfAllListsEveryEntryInTrayOrder) {
    add_catalogue();
    std::vector<std::string> lines = report(REPORT_TRAY, "{Enter}{Enter}");
    const std::vector<std::string> expected = {
        centred("Tray Index Listing Summary"),
        "12/12/26   Selection Criteria = ALL                                    Page 1",
        std::string(80, '='),
        SUMMARY_COLUMNS[0],
        SUMMARY_COLUMNS[1],
        "  1   3   Letters                      Work          Office        02/11/90  S",
        "  1   9   Tools                        DOS           Utility       03/01/90  D",
        "  2   7   Games                        dos games     Arcade        03/01/90  D",
        "",
        centred("-End of report-") + "<FF>",
        "",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Reports, ATypedCategoryListsEveryEntryBeginningWithItInAnyCase) {
    add_catalogue();
    std::vector<std::string> lines = report(REPORT_CATEGORY, "dos{Enter}{Enter}");
    ASSERT_GE(lines.size(), 7u);
    // The line editor raises the first letter: "Dos" finds "DOS" and "dos games".
    EXPECT_EQ(lines[1], "12/12/26   Selection Criteria = Dos                                    Page 1");
    // Entries 5 and 6 follow the five heading lines; Letters, whose category is Work, is left out.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 5, lines.begin() + 7),
              (std::vector<std::string>{
                  "  1   9   Tools                        DOS           Utility       03/01/90  D",
                  "  2   7   Games                        dos games     Arcade        03/01/90  D"}));
    EXPECT_EQ(lines[7], centred("-End of report-") + "<FF>");
}

TEST_F(Reports, TheFilenameListingShowsSizesAndContinuesLongComments) {
    add_catalogue();
    // A 40-character comment does not fit the 35-column comment field, so its last 5 characters go
    // on a continuation line indented 45 spaces to that column.
    add_records({file("9", "1", "README.DOC", "File", "00000100", std::string(40, 'c'))});
    std::vector<std::string> lines = report(REPORT_FILENAME, "{Enter}{Enter}");
    // Files are ordered by name. A short comment is padded to 35 columns, while an empty one ends
    // the line right after the date. The "<VOLID>" size is printed as "<VOL ID>".
    const std::vector<std::string> expected = {
        centred("Index Listing by 'FILENAME'"),
        "12/12/26   Selection Criteria = ALL                                    Page 1",
        std::string(80, '='),
        "Try# Dsk#    Filename      Size      Date                   Comment",
        "---  ---   ------------  --------  --------  -----------------------------------",
        "  2    7   PACMAN.EXE    00012345  03/01/90  the yellow one                     ",
        "  1    9   README.DOC    00000100  03/01/90  " + std::string(35, 'c'),
        std::string(45, ' ') + "ccccc",
        "  2    7   SAVES         <DIR>     03/01/90",
        "  1    9   TOOLS         <VOL ID>  03/01/90",
        "",
        centred("-End of report-") + "<FF>",
        "",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(Reports, TheDetailListingPrintsEachDisketteOnItsOwnPage) {
    add_catalogue();
    // The three Enters leave the tray and disk number blank and then answer the printer prompt.
    std::vector<std::string> lines = report(REPORT_DETAIL, "{Enter}{Enter}{Enter}");
    std::vector<std::string> ends;
    // Keeps only each diskette's title line and each "End of" line, so the order of the sections
    // can be checked without their bodies.
    for (const std::string& line : lines)
        if (line.find("End of") != std::string::npos || line.find("Disk title->") == 0) ends.push_back(line);
    // Diskettes in the order they were stored, the summary one without files.
    EXPECT_EQ(ends,
              (std::vector<std::string>{"Disk title-> Games", "End of 'DETAIL'<FF>", "Disk title-> Letters",
                                        "End of 'SUMMARY'<FF>", "Disk title-> Tools", "End of 'DETAIL'<FF>",
                                        centred("-End of report-") + "<FF>"}));
    auto at = std::find(lines.begin(), lines.end(), "Disk title-> Games");
    ASSERT_NE(at, lines.end());
    // The page heading sits two lines above the title: the date, 60 spaces, then the page number.
    EXPECT_EQ(*(at - 2), "12/12/26" + std::string(60, ' ') + "Page 1");
    // The date, the word and the number each go out as a string of their own.
    EXPECT_NE(printer.bytes.find(std::string("12/12/26\0", 9) + std::string(60, ' ') +
                                 std::string("Page \0"
                                             "1\0\r\n",
                                             10)),
              std::string::npos);
    // The offsets from the title line (1, 3, 10, 12, 13) fix the layout of the statistics block
    // and the file table for diskette 7.
    EXPECT_EQ(*(at + 1), "  Disk #: 7       Tray: 2                          Cataloged on:  03/01/90");
    EXPECT_EQ(*(at + 3), "---------------------------- Diskette Statistics ------------------------------");
    EXPECT_EQ(*(at + 10), " FILENAME      SIZE       DATE                       Comment");
    EXPECT_EQ(*(at + 12), "PACMAN.EXE    00012345  03/01/90  the yellow one                                ");
    EXPECT_EQ(*(at + 13), "SAVES         <DIR>     03/01/90  ");
}

TEST_F(Reports, ATypedDisketteListsOnlyThatOne) {
    add_catalogue();
    // Tray 1 and disk 9 are both typed, so exactly one diskette is selected. A single diskette
    // prints no "-End of report-" line.
    std::vector<std::string> lines = report(REPORT_DETAIL, "1{Enter}9{Enter}{Enter}");
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    EXPECT_NE(all.find("Disk title-> Tools"), std::string::npos) << all;
    EXPECT_EQ(all.find("Games"), std::string::npos) << all;
    EXPECT_NE(all.find("TOOLS         <VOL ID>"), std::string::npos) << all;
    EXPECT_EQ(all.find("-End of report-"), std::string::npos) << all;
}

TEST_F(Reports, AFullPageIsEjectedAndTheHeadingRepeated) {
    // Sixty summary diskettes in one tray, enough to fill the first page and start a second.
    for (int i = 1; i <= 60; ++i) {
        std::string number = std::to_string(i);
        add_records({header(number.c_str(), "1", "Disk", "Cat", "Sub", "03/01/90", "S")});
    }
    std::vector<std::string> lines = report(REPORT_TRAY, "{Enter}{Enter}");
    // Title, criteria, rule, two column lines and 53 entries: a page of 58 lines.
    ASSERT_GT(lines.size(), 62u);
    // Entries come out in numeric disk order, so the 53rd entry, at index 57, is disk 53.
    EXPECT_EQ(lines[57].substr(0, 7), "  1  53");
    EXPECT_EQ(lines[58], "<FF>");
    EXPECT_EQ(lines[59], centred("Tray Index Listing Summary"));
    EXPECT_EQ(lines[60], "12/12/26   Selection Criteria = ALL                                    Page 2");
    EXPECT_EQ(lines[64].substr(0, 7), "  1  54");
}

TEST_F(Reports, EscBetweenRecordsAbortsTheReport) {
    add_catalogue();
    // The Esc after {Ahead} is found once the first entry is out, so only Letters is printed
    // before the abort line.
    std::vector<std::string> lines = report(REPORT_TRAY, "{Enter}{Enter}{Ahead}{Esc}");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3],
              "  1   3   Letters                      Work          Office        02/11/90  S");
    EXPECT_EQ(lines[lines.size() - 2], "-Aborted by user-<FF>");
    EXPECT_EQ(lines.back(), "");
}

TEST_F(Reports, ATypedSelectionOverAnEmptyCatalogueListsNothing) {
    // No add_catalogue here: the typed category finds nothing, so the column rule is followed
    // directly by the end line.
    std::vector<std::string> lines = report(REPORT_CATEGORY, "dos{Enter}{Enter}");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[4], SUMMARY_COLUMNS[1]);
    EXPECT_EQ(lines[5], centred("-End of report-") + "<FF>");  // no line for the typed value itself
}

TEST_F(Reports, APrinterGivenUpInsideAnEntryEndsTheReportThere) {
    add_catalogue();
    // A first, uninterrupted run gives the full byte stream, which is used to choose the point
    // where the printer stops.
    report(REPORT_TRAY, "{Enter}{Enter}");
    const std::string all = printer.bytes;
    size_t cut = all.find("Tools");  // inside the second entry
    ASSERT_NE(cut, std::string::npos);
    printer.bytes.clear();
    // The printer accepts the bytes of `all` up to `cut` and then stops being ready.
    printer.go_off_after(all, cut);
    printer.statuses.push_front(0x90);           // the look before the first byte
    report(REPORT_TRAY, "{Enter}{Enter}{Esc}");  // one not-ready dialog, answered Esc
    // Nothing after the cut reaches the printer once the dialog is answered with Esc, not even an
    // abort line.
    EXPECT_EQ(printer.bytes, all.substr(0, cut));
}

TEST_F(Reports, EscAtAPromptOrAtThePrinterPromptPrintsNothing) {
    add_catalogue();
    for (const char* keys : {"{Esc}", "{Enter}{Esc}"}) {
        SCOPED_TRACE(keys);
        // Nothing is printed, so printed_lines of the empty output gives the single empty entry.
        EXPECT_EQ(report(REPORT_CATEGORY, keys), std::vector<std::string>{""});
    }
    EXPECT_EQ(report(REPORT_DETAIL, "{Enter}{Esc}"), std::vector<std::string>{""});  // the disk prompt
}

TEST_F(Reports, LabelRunsPrintOneLabelPerDisketteOfTheTrayOrDate) {
    add_catalogue();
    struct Case {
        bool by_date;
        const char* keys;
        std::vector<std::string> titles;
    };
    // The first key string is the tray or date (blank selects all) and the final Enter answers the
    // printer prompt. By tray, labels follow tray order; by date, Letters (02/11/90) comes before
    // the two 03/01/90 diskettes.
    const Case cases[] = {
        {false, "{Enter}{Enter}", {"Letters", "Tools", "Games"}},
        {false, "2{Enter}{Enter}", {"Games"}},
        {true, "{Enter}{Enter}", {"Letters", "Games", "Tools"}},
        {true, "03/01/90{Enter}{Enter}", {"Games", "Tools"}},
        {true, "12/31/99{Enter}{Enter}", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        printer.bytes.clear();
        headless_keys(c.keys);
        run_label_run(c.by_date);
        EXPECT_EQ(headless_keys_left(), 0);
        std::vector<std::string> titles;
        // Title words are taken from the first word of each non-blank label line; lines holding
        // "Disk:" are skipped, and only the three known titles are counted.
        for (const std::string& line : printed_lines(printer.bytes)) {
            size_t start = line.find_first_not_of(' ');
            if (start == std::string::npos || line.find("Disk:") != std::string::npos) continue;
            std::string word = line.substr(start, line.find(' ', start) - start);
            if (word == "Letters" || word == "Tools" || word == "Games") titles.push_back(word);
        }
        EXPECT_EQ(titles, c.titles);
        // Label runs never print the report end line.
        EXPECT_EQ(printer.bytes.find("-End of report-"), std::string::npos);
        // A typed date or tray that no diskette has prints nothing at all.
        if (c.titles.empty()) {
            EXPECT_EQ(printer.bytes, "");
        }
    }
}

TEST_F(Reports, ALabelRunOverOnlySummaryDiskettesStartsWithTheFirst) {
    // Both diskettes are summary ones with no file records, and both still get a label.
    add_records({header("3", "1", "Letters", "Work", "Office", "02/11/90", "S"),
                 header("4", "2", "Accounts", "Work", "Office", "02/11/90", "S")});
    headless_keys("{Enter}{Enter}");
    run_label_run(false);
    std::string all;
    for (const std::string& line : printed_lines(printer.bytes)) all += line + "\n";
    EXPECT_NE(all.find("Letters"), std::string::npos) << all;
    EXPECT_NE(all.find("Accounts"), std::string::npos) << all;
}

TEST_F(Reports, AFirstRecordThatCannotBeReadShowsTheEnginesMessage) {
    // The data file cut back to its header: the index still finds tray 2,
    // but its record cannot be read.
    db_close(catalog_db);
    catalog_db = nullptr;
    const std::filesystem::path data = std::filesystem::path(dir.path()) / "kestle.db";
    ASSERT_TRUE(std::filesystem::exists(data));
    // The size of the data file with no records, which is kept as its header.
    const auto header_size = std::filesystem::file_size(data);
    add_catalogue();
    // Truncating to that size removes the records from the data file, while the index keeps its
    // entries for them.
    std::filesystem::resize_file(data, header_size);
    ASSERT_EQ(open_catalog(), 0);
    // Tray 2 and Enter start the run; {Snap} records the screen while the error is shown, and the
    // space dismisses it.
    headless_keys("2{Enter}{Enter}{Snap} ");
    run_label_run(false);
    EXPECT_EQ(headless_keys_left(), 0);
    EXPECT_TRUE(on_screen(headless_snapshots().at(0), "┤ ERROR ERROR ├"))
        << shown(headless_snapshots().at(0));
    // After the failed read, the title of that diskette is never printed.
    EXPECT_EQ(printer.bytes.find("Games"), std::string::npos);
}

TEST_F(Reports, TheBrowserListingPrintsTheMarkedDisketteAndItsFiles) {
    add_catalogue();
    // Positions the catalogue on diskette 7 in tray 2 before its record is loaded and marked.
    ASSERT_NO_FATAL_FAILURE(find_diskette("7", "2"));
    FieldBuffers& f = field_buffers;
    // The key fields for idex1, ending in a null pointer.
    char* const disk[] = {f.diskno, f.disktray, f.header, nullptr};
    ASSERT_EQ(load_current_record(catalog_db, idex1), 1);
    ASSERT_EQ(db_set_mark(catalog_db, idex1), 1);
    // The key fields used with idex1a to reach the marked diskette's file records, also ending in
    // a null pointer.
    char* const files[] = {f.diskno, f.disktray, f.rec_type, nullptr};
    // The single Enter answers the printer prompt.
    headless_keys("{Enter}");
    print_diskette_listing(catalog_db, idex1, disk, idex1a, files);
    std::vector<std::string> lines = printed_lines(printer.bytes);
    ASSERT_GE(lines.size(), 16u);
    // This listing uses its own layout ("Disk#   7    Tray #   2", "- END of 'DETAIL' -"), which
    // differs from the detail report's.
    EXPECT_EQ(lines[0], "Disk title-> Games");
    EXPECT_EQ(lines[2], "Disk#   7    Tray #   2                             Cataloged on 03/01/90");
    EXPECT_EQ(lines[12], "PACMAN.EXE    00012345  03/01/90  the yellow one                                ");
    EXPECT_EQ(lines[13], "SAVES         <DIR>     03/01/90  ");
    EXPECT_EQ(lines[15], "- END of 'DETAIL' -<FF>");
}

TEST_F(Reports, PromptsGiveTheTypedValueAndRefuseShortDates) {
    char buffer[32];
    // {Snap} records the prompt while it is open; Enter then accepts the blank value, which
    // returns 0.
    headless_keys("{Snap}{Enter}");
    EXPECT_EQ(prompt_category(buffer), 0);
    EXPECT_STREQ(buffer, "");
    const HeadlessScreen& s = headless_snapshots().back();
    // The entry field is 17 cells wide starting at column 38 of row 13: the brackets around 15
    // underscores.
    EXPECT_EQ(cells_of(s.text[13], 38, 17), "[_______________]") << shown(s);
    EXPECT_TRUE(on_screen(s, "╡ Report Selection Criteria ╞"));
    EXPECT_NE(s.text[23].find("Enter 'CATEGORY' ... BLANK selects ALL"), std::string::npos);
    EXPECT_FALSE(on_screen(headless_screen(), "Report Selection Criteria"));  // hidden again

    headless_keys("Games{Esc}");
    // Esc returns -1 but leaves what was typed in the buffer.
    EXPECT_EQ(prompt_title(buffer), -1);
    EXPECT_STREQ(buffer, "Games");

    int beeps = headless_beeps();
    // "1/1/90" is refused with one beep and the date message. {Snap} captures that message, "x"
    // dismisses it, and the full date is then accepted.
    headless_keys("1/1/90{Enter}{Snap}x01/01/90{Enter}");
    EXPECT_EQ(prompt_label_date(buffer), 0);
    EXPECT_STREQ(buffer, "01/01/90");
    EXPECT_EQ(headless_beeps() - beeps, 1);
    EXPECT_NE(headless_snapshots().back().text[23].find(
                  "Invalid date ... Must be in the form of <MO/DA/YR>.. Press any key"),
              std::string::npos);
}

// The detail listing on the whole program over a catalogue read from FAT
// images: diskettes 1 (games.img, detail) and 2 (bare.img, summary) in tray
// 1, 3 (work.img, detail) and 4 (a diskette of 151 files, detail) in tray 2.
class DetailListing : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Without the image tools the suite builds nothing and catalogue_ stays null; SetUp then
        // skips each test.
        if (!floppy::tools_present()) return;
        workspace_ = new floppy::Workspace;
        catalogue_ = new CatalogScenario;
        std::string many = workspace_->path("many.img");
        floppy::ImageBuilder builder(*workspace_, many);
        builder.format("mkfs.fat -C -n MANY {} 1440 >/dev/null");
        std::vector<std::pair<std::string, uint32_t>> files;
        // 151 files of 10 bytes each, named FILE1.TXT to FILE151.TXT, make diskette 4 long enough
        // for the Esc test.
        for (int i = 1; i <= 151; ++i) files.push_back({"FILE" + std::to_string(i) + ".TXT", 10});
        builder.copy_batch("", files, "2009-01-02 03:04:05");
        ASSERT_EQ(builder.failure(), "");
        struct Diskette {
            std::string image, number, tray, title, reading;
        };
        // `reading` holds the keys typed at the summary-or-detail question: "dn" catalogues in
        // detail without comments, "s" as a summary.
        const Diskette diskettes[] = {
            {games_image(*workspace_), "1", "1", "Games", "dn"},
            {bare_image(*workspace_), "2", "1", "Bare", "s"},
            {work_image(*workspace_), "3", "2", "Work", "dn"},
            {many, "4", "2", "Many", "dn"},
        };
        for (const Diskette& d : diskettes) {
            // Each run sees only its own image in drive A, while the records build up in one
            // catalogue across the four runs, as the count after the loop checks.
            catalogue_->environment = {{"KESTLE_DRIVE_A", d.image}};
            HeadlessRun run =
                catalogue_->run_keys("c" + form_keys(d.number, d.tray, d.title, "Cat", "Sub", "") +
                                     "{Enter}{Enter}yny" + d.reading + " {Esc}q");
            ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        }
        // The whole suite relies on this exact record count: if any run added or lost a record,
        // every test's expected titles would be off.
        ASSERT_EQ(catalogue_->records().size(), 2 + 5 + 1 + 4 + 1 + 151u);
    }
    static void TearDownTestSuite() {
        delete catalogue_;
        delete workspace_;
        catalogue_ = nullptr;
        workspace_ = nullptr;
    }
    void SetUp() override {
        if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
        ASSERT_NE(catalogue_, nullptr);
    }
    // The detail listing with the tray and disk number typed, the printer
    // prompt answered and `then` typed; the printed lines.
    static std::vector<std::string> listing(const std::string& tray, const std::string& disk,
                                            const std::string& then = "") {
        HeadlessRun run =
            catalogue_->run_keys("id" + tray + "{Enter}" + disk + "{Enter}{Enter}" + then + "rq");
        EXPECT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        return printed_lines(run.printer);
    }
    static std::vector<std::string> titles(const std::vector<std::string>& lines) {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.rfind("Disk title-> ", 0) == 0) found.push_back(line.substr(13));
        return found;
    }

    static floppy::Workspace* workspace_;
    static CatalogScenario* catalogue_;
};

floppy::Workspace* DetailListing::workspace_ = nullptr;
CatalogScenario* DetailListing::catalogue_ = nullptr;

TEST_F(DetailListing, ATrayOrANumberAloneSelectsEveryDisketteWithIt) {
    struct Case {
        const char* tray;
        const char* disk;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"1", "", {"Games", "Bare"}},
        {"2", "", {"Work", "Many"}},
        {"", "3", {"Work"}},
        {"2", "3", {"Work"}},
        {"", "", {"Games", "Bare", "Work", "Many"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tray) + "/" + c.disk);
        std::vector<std::string> lines = listing(c.tray, c.disk);
        EXPECT_EQ(titles(lines), c.titles);
        // The end line is printed only when tray or disk is left blank; typing both selects one
        // diskette and prints none.
        bool several = c.tray[0] == '\0' || c.disk[0] == '\0';
        EXPECT_EQ(std::count(lines.begin(), lines.end(), centred("-End of report-") + "<FF>"),
                  several ? 1 : 0);
    }
    // A tray that has no diskette: nothing at all.
    EXPECT_EQ(listing("9", ""), std::vector<std::string>{""});
}

TEST_F(DetailListing, EscInsideALongDisketteStopsTheListingAtOnce) {
    std::vector<std::string> lines = listing("2", "4", "{Ahead}{Esc}");
    // The file lines: from the column rule to the abort line.
    auto rule = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("------------  --------", 0) == 0;
    });
    auto aborted = std::find(lines.begin(), lines.end(), "-Aborted by user-<FF>");
    ASSERT_NE(rule, lines.end());
    ASSERT_NE(aborted, lines.end());
    // The first entry after the column rule is the volume ID; the 151 files follow it.
    EXPECT_EQ((rule + 1)->rfind("MANY          <VOL ID>", 0), 0u);  // the first of 152 entries
    // The Esc has to land after at least one file line and within three of them.
    EXPECT_GE(aborted - rule - 1, 1);
    EXPECT_LE(aborted - rule - 1, 3);
    // The abort line is followed only by the empty final entry from printed_lines.
    EXPECT_EQ(aborted + 2, lines.end());  // nothing after it
}

}  // namespace
