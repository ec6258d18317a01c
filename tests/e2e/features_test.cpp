// kestle66 on a real terminal over a catalogue of three diskettes: thumbing
// through it, a tray report and the label alignment pattern on the printer
// (a file), a new index file, and quitting with the catalogue still sound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/e2e/tmux_terminal.h"
#include "tests/support/db_integrity.h"
#include "tests/support/floppy_image.h"

namespace {

// The program's path comes from the build as the KESTLE_PROGRAM macro.
const std::string kKestle = KESTLE_PROGRAM;
const std::string ESC = "\x1b";

using floppy::read_file;

// The catalogue "kestle" in `directory` (drive D:), with its 11 indexes.
void make_catalogue(const std::string& directory) {
    dos_boot();
    ASSERT_EQ(dos_map_drive('D', directory.c_str()), 0);
    // db_init and db_create_index report success as 1.
    ASSERT_EQ(db_init(22, 512), 1);
    std::string name = "D:\\kestle";
    Database* db = db_create(name.data(), 0, catalog_field_names);
    ASSERT_NE(db, nullptr) << db_error;
    for (const CatalogIndex& index : catalog_indexes)
        ASSERT_EQ(db_create_index(db, index.name, index.key_fields), 1);
    struct Header {
        const char *diskno, *tray, *title;
    };
    for (const Header& h :
         {Header{"1", "3", "Games"}, Header{"2", "3", "Letters"}, Header{"5", "1", "Tools"}}) {
        // All fields start empty, and a null pointer is appended after the last one, so the vector
        // holds CATALOG_FIELD_COUNT + 1 entries.
        std::vector<const char*> fields(CATALOG_FIELD_COUNT, "");
        fields.push_back(nullptr);
        fields[0] = h.diskno;  // diskno, disktray, disktitle lead the schema
        fields[1] = h.tray;
        fields[2] = h.title;
        fields[CATALOG_FIELD_COUNT - 2] = "H";  // header
        fields[CATALOG_FIELD_COUNT - 1] = "S";  // rec_type: summary
        ASSERT_EQ(db_add(db, nullptr, fields.data()), 1) << db_error;
    }
    // The catalogue is closed and the engine shut down before the program is started on the same
    // files.
    db_close(db);
    db_shutdown();
}

TEST(Kestle66Features, BrowsingReportingLabelsAndARebuildOnOneCatalogue) {
    TmuxTerminal terminal(80, 25);
    const std::string d = terminal.directory();
    // ASSERT failures inside make_catalogue only return from it, so this wrapper stops the test
    // when the catalogue could not be built.
    ASSERT_NO_FATAL_FAILURE(make_catalogue(d));
    std::string script = "cd '" + d + "' && \"$0\"; echo \"kestle status $?\"";
    ASSERT_TRUE(terminal.start({"sh", "-c", script, kKestle},
                               {"TERM=xterm-256color", "KESTLE_PRINTER=" + d + "/printer.out"}));
    ASSERT_SHOWS(terminal, "██   ▄█▀");
    terminal.send_bytes(" ");
    ASSERT_SHOWS(terminal, "┤ Kestle Main ├");

    // Thumb through by disk and tray: diskette 1 of tray 3, then the next.
    terminal.send_bytes("td");
    ASSERT_SHOWS(terminal, "Enter 'DISK NUMBER'");
    // Diskette 1 of tray 3 is Games. "n" then moves to Letters, the next record in that tray.
    terminal.send_bytes("1\r3\r");
    ASSERT_SHOWS(terminal, "<E>dit │<D>elete");
    EXPECT_TRUE(terminal.screen().contains("Games")) << terminal.screen().text();
    terminal.send_bytes("n");
    ASSERT_SHOWS(terminal, "Letters");
    terminal.send_bytes(ESC);
    ASSERT_SHOWS(terminal, "┤ Item Selection Criteria ├");
    terminal.send_bytes("r");
    ASSERT_SHOWS(terminal, "┤ Kestle Main ├");

    // The tray summary of every tray, on the printer.
    terminal.send_bytes("it");
    ASSERT_SHOWS(terminal, "Enter starting tray number ... BLANK selects ALL");
    terminal.send_bytes("\r");
    ASSERT_SHOWS(terminal, "Please Ready Your Printer ..");
    terminal.send_bytes("\r");
    ASSERT_SHOWS(terminal, "┤ Reports Menu ├");
    terminal.send_bytes("r");
    ASSERT_SHOWS(terminal, "┤ Kestle Main ├");

    // The label alignment pattern.
    terminal.send_bytes("lp");
    ASSERT_SHOWS(terminal, "Please Ready Your Printer ..");
    terminal.send_bytes("\r");
    // The wait is for the "Please Ready" prompt to go away, the sign that printing is finished;
    // only then is the Reports menu left with "r".
    ASSERT_TRUE(terminal.wait_until([](const TerminalScreen& s) { return !s.contains("Please Ready"); }))
        << terminal.screen().text();
    terminal.send_bytes("r");
    ASSERT_SHOWS(terminal, "┤ Kestle Main ├");

    // A new index file.
    terminal.send_bytes("ui");
    ASSERT_SHOWS(terminal, "ALL DONE!");
    terminal.send_bytes(" ");
    ASSERT_TRUE(terminal.wait_until([](const TerminalScreen& s) { return !s.contains("ALL DONE!"); }))
        << terminal.screen().text();
    terminal.send_bytes("r");
    ASSERT_SHOWS(terminal, "┤ Kestle Main ├");
    terminal.send_bytes("q");
    ASSERT_SHOWS(terminal, "kestle status 0");

    std::string printed = read_file(d + "/printer.out");
    std::string text;
    // NUL bytes are dropped from the printer file before searching, so they cannot break up the
    // expected text.
    for (char c : printed)
        if (c != '\0') text += c;
    size_t at = 0;
    // Each line is looked up from where the previous one was found, which checks order as well as
    // presence. The tray listing is sorted by tray, then disk: 1/5, 3/1, 3/2. The form feed ends
    // the report before the label pattern starts.
    for (const char* line :
         {"Tray Index Listing Summary", "Selection Criteria = ALL", "  1   5   Tools", "  3   1   Games",
          "  3   2   Letters", "-End of report-\x0C", "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX\r\n"}) {
        size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << text;
        at = found;
    }

    dos_boot();
    ASSERT_EQ(dos_map_drive('D', d.c_str()), 0);
    ASSERT_EQ(db_init(22, 512), 1);
    std::string name = "D:\\kestle";
    Database* db = db_open(name.data());
    ASSERT_NE(db, nullptr) << db_error;
    std::vector<std::string> indexes;
    for (const CatalogIndex& index : catalog_indexes) indexes.push_back(index.name);
    EXPECT_EQ(database_faults(db, indexes), "");
    // After the rebuild, all three records written by make_catalogue are still reachable through
    // Idex1.
    EXPECT_EQ(records_through(db, db_index(db, "Idex1")).size(), 3u);
    db_close(db);
    db_shutdown();
}

}  // namespace
