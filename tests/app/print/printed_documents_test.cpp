// The whole program printing to documents (KESTLE_PRINTER=NAME.txt, .pdf or
// .png): a tray report, a label run, the alignment pattern and a record
// from the browser, each a document of its own, read back as text, through poppler and as images;
// the label run for every printer type.
#include <cairo.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/bios/printer.h"
#include "platform/dos/dos.h"
#include "platform/printer/documents.h"
#include "tests/support/app_fixture.h"

namespace {

// Runs a shell command and returns everything it writes to standard output. Returns empty if the
// pipe cannot be opened, and ignores the command's exit status.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// Ends every line with "\n", the last one included.
std::string lines(const std::vector<std::string>& all) {
    std::string text;
    for (const std::string& line : all) text += line + "\n";
    return text;
}

const std::string TRAY_REPORT = lines({
    "                           Tray Index Listing Summary",
    "03/01/90   Selection Criteria = ALL                                    Page 1",
    std::string(80, '='),
    "Try# Dsk#            Title               Category       Subject      Date   Typ",
    "---  ---  ---------------------------  ------------  ------------  -------- ---",
    "  1   2   A title of twenty chr        Work          Letters       02/11/90  S",
    "  3   1   Games                        Arcade        Fun           03/01/90  S",
    "",
    "                                 -End of report-",
});

// Tray 1 first: a long title framed by "*", a comment; then a short title
// in double width, no comment (its two blank lines end the text).
const std::string LABELS = lines({
    "*      A title of twenty chr     *",
    "Disk: 2      02/11/90    Tray:   1",
    "  Category:            Work       Subject:         Letters",
    "Bytes used:             300    Bytes free:             400",
    "                          Keep safe",
    "",
    "      Games       ",
    "Disk: 1      03/01/90    Tray:   3",
    "  Category:          Arcade       Subject:             Fun",
    "Bytes used:            1000    Bytes free:            2000",
});

// Like LABELS, the text document keeps no trailing blank line: the pattern's final empty line is
// not in the expected text.
const std::string ALIGNMENT = lines(std::vector<std::string>(5, std::string(34, 'X')));

// The tray report, the labels by tray, the alignment pattern, and the
// entire record of diskette 1 in tray 3 from the browser.
const std::string PRINT_ALL = SPLASH_KEY + "it{Enter}{Enter}r" + "lt{Enter}{Enter}" + "p{Enter}r" +
                              "td1{Enter}3{Enter}re{Enter}{Esc}r" + "q";

// SetUp points the printer at the document device and boots DOS with drive D: mapped to the
// scenario directory. It then builds the catalog database with its indexes and two header records,
// and closes it so the program run opens it from disk.
class PrintedDocuments : public ::testing::Test {
  protected:
    void SetUp() override {
        printer_set_device_maker(lpt_make_device);
        dos_boot();
        ASSERT_EQ(dos_map_drive('D', scenario.dir.path().c_str()), 0);
        ASSERT_EQ(db_init(22, 512), 1);
        std::string name = "D:\\WORK\\kestle";
        Database* db = db_create(name.data(), 0, catalog_field_names);
        // db_error carries the reason when the create fails.
        ASSERT_NE(db, nullptr) << db_error;
        for (const CatalogIndex& index : catalog_indexes)
            ASSERT_EQ(db_create_index(db, index.name, index.key_fields), 1);
        add(db, {{"diskno", "1"},
                 {"disktray", "3"},
                 {"disktitle", "Games"},
                 {"disk_cat", "Arcade"},
                 {"disk_sub", "Fun"},
                 {"labeldate", "03/01/90"},
                 {"used", "1000"},
                 {"avail", "2000"}});
        add(db, {{"diskno", "2"},
                 {"disktray", "1"},
                 {"disktitle", "A title of twenty chr"},
                 {"disk_cat", "Work"},
                 {"disk_sub", "Letters"},
                 {"labeldate", "02/11/90"},
                 {"used", "300"},
                 {"avail", "400"},
                 {"comment1", "Keep safe"}});
        db_close(db);
        db_shutdown();
    }
    // Puts the device maker back, so later tests do not write documents.
    void TearDown() override { printer_set_device_maker(nullptr); }

    // A summary diskette's header record.
    static void add(Database* db, const std::vector<std::pair<std::string, std::string>>& values) {
        // Every field starts empty. A value lands only where its name matches a catalog field
        // name, so a misspelt name is silently dropped.
        std::vector<std::string> fields(CATALOG_FIELD_COUNT);
        for (const auto& [name, value] : values)
            for (int i = 0; i < CATALOG_FIELD_COUNT; ++i)
                if (name == catalog_field_names[i]) fields[static_cast<size_t>(i)] = value;
        // The last two fields are always set, whatever values were passed.
        fields[CATALOG_FIELD_COUNT - 2] = "H";  // header
        fields[CATALOG_FIELD_COUNT - 1] = "S";  // rec_type
        std::vector<const char*> list;
        for (const std::string& field : fields) list.push_back(field.c_str());
        // The field list ends with a null entry.
        list.push_back(nullptr);
        ASSERT_EQ(db_add(db, nullptr, list.data()), 1) << db_error;
    }

    // The target's extension picks the document kind. The test fails, showing the screen, if the
    // program does not exit normally.
    HeadlessRun print(const std::string& target, const std::string& keys = PRINT_ALL) {
        HeadlessOptions options;
        options.machine.printer = scenario.dir / target;
        HeadlessRun run = scenario.run(keys, options);
        EXPECT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        return run;
    }

    Scenario scenario;
};

TEST_F(PrintedDocuments, AReportALabelRunAndTheAlignmentPatternAsText) {
    print("printed.txt");
    // Each job gets its own numbered document after the target's name, and the target's own name
    // is never written.
    EXPECT_EQ(scenario.dir.read("printed-0001.txt"), TRAY_REPORT);
    EXPECT_EQ(scenario.dir.read("printed-0002.txt"), LABELS);
    EXPECT_EQ(scenario.dir.read("printed-0003.txt"), ALIGNMENT);
    std::string record = scenario.dir.read("printed-0004.txt");
    // rfind from position 0 only matches at the start, so this checks that the record starts with
    // the title and rule.
    EXPECT_EQ(record.rfind("Disk title-> Games\n" + std::string(80, '=') + "\n", 0), 0u) << record;
    EXPECT_NE(record.find("\n- END of 'SUMMARY' -\n"), std::string::npos) << record;
    EXPECT_FALSE(scenario.dir.exists("printed-0005.txt"));
    EXPECT_FALSE(scenario.dir.exists("printed.txt"));
}

// Each type's own control strings give the same labels: the same text, and
// the same ink (pitches, emphasis, underlines) on the PNG page.
TEST_F(PrintedDocuments, TheLabelRunPrintsTheSameOnEveryPrinterType) {
    std::string first_page;
    // Each pass writes an ini naming D:\WORK and the type number, then prints the same label run
    // as text and as PNG.
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        scenario.write_ini("D:\\WORK " + std::to_string(type));
        std::string name = "type" + std::to_string(type);
        print(name + ".txt", SPLASH_KEY + "lt{Enter}{Enter}rq");
        EXPECT_EQ(scenario.dir.read(name + "-0001.txt"), LABELS);
        print(name + ".png", SPLASH_KEY + "lt{Enter}{Enter}rq");
        std::string page = scenario.dir.read(name + "-0001-001.png");
        EXPECT_GT(page.size(), 1000u);
        // Type 0's page is the reference, and each later type's PNG must be byte for byte the
        // same.
        if (type == 0) first_page = page;
        EXPECT_TRUE(page == first_page) << "the page differs from the Epson Compatible's";
    }
}

// Backup labels (two disks) and a free-form label, whose lines pick double
// width, normal and condensed print by their length.
TEST_F(PrintedDocuments, BackupAndFreeFormLabelsReadTheSameOnEveryPrinterType) {
    const std::string keys =
        SPLASH_KEY + "lbBackups{Enter}2{Enter}C:\\DATA{Enter}Weekly{Enter}{Enter}" +
        "fShort{Enter}A normal line of text{Enter}This line is long enough to be condensed" +
        "{Enter}{F1}1{Enter}{Enter}rq";
    auto backup_label = [](int disk) {
        return lines({
            "* -BACKUP DISK- *",
            "Disk " + std::to_string(disk) + "   of 2                       Backed up on 03/01/90",
            "     Backups      ",
            "   PATH: C:\\DATA" + std::string(43, ' '),
            "                           Weekly",
        });
    };
    for (int type = 0; type < 4; ++type) {
        SCOPED_TRACE(type);
        scenario.write_ini("D:\\WORK " + std::to_string(type));
        std::string name = "kinds" + std::to_string(type);
        print(name + ".txt", keys);
        // Both backup disks go into one document, their labels separated by a blank line.
        EXPECT_EQ(scenario.dir.read(name + "-0001.txt"), backup_label(1) + "\n" + backup_label(2));
        EXPECT_EQ(scenario.dir.read(name + "-0002.txt"),
                  lines({"Short", "A normal line of text", "This line is long enough to be condensed"}));
    }
}

// pdfinfo and pdftotext are the poppler tools. Each job must be one US Letter page (612 x 792
// points).
TEST_F(PrintedDocuments, AsPdfEachJobIsADocumentPopplerReads) {
    print("printed.pdf");
    struct Document {
        const char* name;
        std::vector<std::string> texts;
    };
    const Document documents[] = {
        {"printed-0001.pdf",
         {"Tray Index Listing Summary", "A title of twenty chr        Work", "-End of report-"}},
        // Spacing in emphasis and condensed print is poppler's guess: the words are checked.
        {"printed-0002.pdf",
         {"A title of twenty chr", "Disk: 2", "02/11/90", "Letters", "Keep safe", "Games", "2000"}},
        {"printed-0003.pdf", {std::string(34, 'X')}},
    };
    for (const Document& d : documents) {
        SCOPED_TRACE(d.name);
        std::string path = scenario.dir / d.name;
        // The path is quoted in single quotes so the shell passes it as one argument.
        std::string info = output_of("pdfinfo '" + path + "'");
        EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
        EXPECT_NE(info.find("Page size:       612 x 792 pts (letter)"), std::string::npos) << info;
        std::string text = output_of("pdftotext -layout '" + path + "' -");
        for (const std::string& expected : d.texts)
            EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    }
    EXPECT_TRUE(scenario.dir.exists("printed-0004.pdf"));
    EXPECT_FALSE(scenario.dir.exists("printed-0005.pdf"));
}

TEST_F(PrintedDocuments, AsPngEachPageIsAnImageOfTheSheet) {
    print("sheet.png", SPLASH_KEY + "it{Enter}{Enter}rq");
    using Image = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    // The surface is freed by cairo_surface_destroy when page goes out of scope.
    Image page(cairo_image_surface_create_from_png((scenario.dir / "sheet-0001-001.png").c_str()),
               cairo_surface_destroy);
    ASSERT_EQ(cairo_surface_status(page.get()), CAIRO_STATUS_SUCCESS);
    // 1275 x 1650 pixels is an 8.5 x 11 inch sheet at 150 pixels per inch.
    EXPECT_EQ(cairo_image_surface_get_width(page.get()), 1275);
    EXPECT_EQ(cairo_image_surface_get_height(page.get()), 1650);
    // The tray report fits on one sheet, so there is no second page image.
    EXPECT_FALSE(scenario.dir.exists("sheet-0001-002.png"));
}

}  // namespace
