// kestle66 on a real terminal cataloguing a box of three diskette images of
// three formats (raw, ImageDisk, Teledisk) in the disk changer of drive A:,
// Ctrl-F4 between them, the terminal's title naming the diskette in the
// drive; the catalogue read back with the engine.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/e2e/tmux_terminal.h"
#include "tests/support/db_integrity.h"
#include "tests/support/floppy_image.h"
#include "tests/support/image_writers.h"

namespace {

// The program's path comes from the build as the KESTLE_PROGRAM macro; the shell scripts below run
// it as "$0".
const std::string kKestle = KESTLE_PROGRAM;
const std::string F1 = "\x1bOP";
const std::string ESC = "\x1b";
// These use xterm's modifier parameter on F4, 5 for Ctrl and 6 for Ctrl-Shift. The title checks
// show that Ctrl-F4 moves the changer forward and Ctrl-Shift-F4 moves it back.
const std::string kCtrlF4 = "\x1b[1;5S";
const std::string kCtrlShiftF4 = "\x1b[1;6S";

// Builds a 360 KB FAT image named after the label in the workspace, labels it, and copies in each
// file at its given size and timestamp. It returns the image's path.
std::string make_raw(const floppy::Workspace& workspace, const std::string& label,
                     const std::vector<std::pair<std::string, uint32_t>>& files) {
    std::string image = workspace.path(label + ".raw");
    floppy::ImageBuilder builder(workspace, image);
    builder.format("mkfs.fat -C {} 360 >/dev/null");
    // The date is fixed only around the labelling, so the volume label carries the date that
    // catalogue() checks as "Created on 03/01/90". It is unset at once, and the copies take their
    // own explicit timestamp.
    setenv("SOURCE_DATE_EPOCH", "636285600", 1);  // the label dated 1 Mar 1990 10:00
    builder.label(label);
    unsetenv("SOURCE_DATE_EPOCH");
    for (const auto& [path, size] : files) builder.copy(path, size, "1991-01-02 13:05:00");
    // This is EXPECT and not ASSERT because ASSERT cannot be used in a function that returns a
    // value. A failed build is reported, and the path is still returned.
    EXPECT_EQ(builder.failure(), "");
    return image;
}

TEST(Kestle66DiskChanger, ABoxOfThreeFormatsCataloguedWithCtrlF4BetweenThem) {
    if (!floppy::tools_present() || floppy::run("command -v dsktrans") != 0)
        GTEST_SKIP() << "mtools or dsktrans not installed";
    floppy::Workspace workspace;
    std::string first = workspace.path("box-01.img");
    // The first diskette stays raw and is only copied under a .img name, so the title can name it
    // "box-01.img".
    floppy::write_file(first, floppy::read_file(make_raw(workspace, "GAMES", {{"GAME.EXE", 40000}})));
    std::string second = workspace.path("box-02.imd");
    // dsktrans turns the raw LETTERS image into ImageDisk form; only its exit status is checked,
    // and its stderr is discarded.
    ASSERT_EQ(floppy::run("dsktrans -itype raw -otype imd " +
                          floppy::quote(make_raw(workspace, "LETTERS", {{"LETTER.DOC", 2048}})) + " " +
                          floppy::quote(second) + " 2>/dev/null"),
              0);
    std::string third = workspace.path("box-03.td0");
    floppy::write_file(
        third, image_writers::teledisk_from_raw(
                   floppy::read_file(make_raw(workspace, "TOOLS", {{"EDIT.COM", 7000}})), {40, 2, 9}));

    TmuxTerminal terminal(80, 25);
    const std::string d = terminal.directory();
    // The program runs from the terminal's directory, so kestle.db is made there and found again
    // when the engine opens it. The echoed status lets the test see how the program ended.
    std::string script = "cd '" + d + "' && \"$0\"; echo \"kestle status $?\"";
    ASSERT_TRUE(
        terminal.start({"sh", "-c", script, kKestle},
                       {"TERM=xterm-256color", "KESTLE_DRIVE_A=" + first + ":" + second + ":" + third}));
    // A failed ASSERT inside the lambda only returns from the lambda, so the test goes on. The
    // screen text is printed to help diagnose the failed wait.
    auto expect = [&](const std::string& text) {
        ASSERT_TRUE(terminal.wait_for_text(text)) << text << "\n" << terminal.screen().text();
    };
    // Polls the tmux pane title up to 250 times, 20 ms apart, which gives about 5 seconds.
    auto expect_title = [&](const std::string& title) {
        bool shown = false;
        for (int i = 0; i < 250 && !shown; ++i) {
            shown = terminal.query("#{pane_title}") == title;
            if (!shown) usleep(20000);
        }
        EXPECT_TRUE(shown) << "title " << terminal.query("#{pane_title}") << ", wanted " << title;
    };
    // Catalogues the diskette in the drive, in summary, with the form as it stands.
    auto catalogue = [&](const std::string& label_line, const std::string& count) {
        // F1 starts cataloguing. Enter accepts an empty filter, and a second Enter confirms the
        // diskette is in the drive. The label line is checked before "yny" answers the next
        // prompts. "s" asks for a summary, and a space dismisses the completion message.
        terminal.send_bytes(F1);
        expect("Enter FILTER");
        terminal.send_bytes("\r");
        expect("Insert DISKETTE into Drive A:");
        terminal.send_bytes("\r");
        expect("Is this acceptable? .. <Y/N>");
        EXPECT_TRUE(terminal.screen().contains(label_line)) << terminal.screen().text();
        terminal.send_bytes("yny");
        expect("<S>UMMARY or <D>ETAIL");
        terminal.send_bytes("s");
        expect("has been COMPLETED");
        // The count is a seven-digit, zero-padded total for the whole database, so it rises by one
        // per diskette: 0000001, 0000002, 0000003.
        EXPECT_TRUE(terminal.screen().contains(count + " records in database")) << terminal.screen().text();
        terminal.send_bytes(" ");
    };

    expect("██   ▄█▀");
    expect_title("A: box-01.img (1/3)");
    terminal.send_bytes(" ");
    expect("┤ Kestle Main ├");
    terminal.send_bytes("c");
    expect("kestle.db does not exist.");
    terminal.send_bytes("y");
    expect("Enter Diskette Label Info");
    // These are the header fields for the run. The database rows read back at the end show
    // diskette number 1, tray 5 and title "Box".
    for (const char* value : {"1", "5", "Box", "Mixed", "Old", "From the attic"}) {
        terminal.send_bytes(std::string(value) + "\r");
    }
    expect("From the attic");
    catalogue("│Volume Label:GAMES             Created on 03/01/90", "0000001");
    // After each catalogue the form moves on to the next diskette number, so the value in brackets
    // shows how many diskettes are done.
    expect("This Diskette Number:[2__]");

    // Ctrl-F4: the next diskette; back and forth once, as a user finding their place would.
    terminal.send_bytes(kCtrlF4);
    expect_title("A: box-02.imd (2/3)");
    terminal.send_bytes(kCtrlShiftF4);
    expect_title("A: box-01.img (1/3)");
    terminal.send_bytes(kCtrlF4);
    expect_title("A: box-02.imd (2/3)");
    EXPECT_TRUE(terminal.screen().contains("This Diskette Number:[2__]"));  // the program saw no key
    catalogue("│Volume Label:LETTERS           Created on 03/01/90", "0000002");
    expect("This Diskette Number:[3__]");

    terminal.send_bytes(kCtrlF4);
    expect_title("A: box-03.td0 (3/3)");
    catalogue("│Volume Label:TOOLS             Created on 03/01/90", "0000003");
    expect("This Diskette Number:[4__]");
    terminal.send_bytes(kCtrlF4);  // round to the first again
    expect_title("A: box-01.img (1/3)");

    // Esc leaves the form. The wait checks for both the main menu and the form's absence, so the
    // "q" below reaches the menu.
    terminal.send_bytes(ESC);
    ASSERT_TRUE(terminal.wait_until([](const TerminalScreen& s) {
        return s.contains("┤ Kestle Main ├") && !s.contains("Cataloging Information");
    })) << terminal.screen().text();
    terminal.send_bytes("q");
    expect("kestle status 0");

    // Once the program has exited, the engine is used directly: the DOS layer maps D: to the
    // terminal's directory and opens the same kestle catalogue.
    dos_boot();
    ASSERT_EQ(dos_map_drive('D', d.c_str()), 0);
    std::string name = "D:\\kestle";
    Database* db = db_open(name.data());
    ASSERT_NE(db, nullptr) << db_error;
    std::vector<std::string> indexes;
    for (const CatalogIndex& index : catalog_indexes) indexes.push_back(index.name);
    // database_faults checks the database against every catalogue index; an empty string means no
    // fault was found.
    EXPECT_EQ(database_faults(db, indexes), "");
    std::vector<std::string> rows;
    // Records come back in Idex1a's order. Each field is named by its position in
    // catalog_field_names.
    for (const std::vector<std::string>& fields : records_through(db, db_index(db, "Idex1a"))) {
        std::map<std::string, std::string> r;
        for (size_t i = 0; i < fields.size(); ++i) r[catalog_field_names[i]] = fields[i];
        rows.push_back(r.at("diskno") + " " + r.at("disktray") + " " + r.at("rec_type") + " " +
                       r.at("volumeid") + " " + r.at("used") + " " + r.at("disktitle"));
    }
    db_close(db);
    db_shutdown();
    // There is one summary row per diskette. "used" equals the single file's size, and volumeid is
    // the label that make_raw wrote.
    EXPECT_EQ(rows, (std::vector<std::string>{"1 5 S GAMES 40000 Box", "2 5 S LETTERS 2048 Box",
                                              "3 5 S TOOLS 7000 Box"}));
}

}  // namespace
