// kestle66 on a real terminal cataloguing a box of two diskettes one after
// the other (the image in drive A: swapped between them), quitting, and the
// catalogue read back with the engine.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "engine/db.h"
#include "platform/dos/dos.h"
#include "tests/e2e/tmux_terminal.h"
#include "tests/support/db_integrity.h"
#include "tests/support/floppy_image.h"

namespace {

const std::string kKestle = KESTLE_PROGRAM;
// The bytes an xterm-type terminal sends for F1.
const std::string F1 = "\x1bOP";
const std::string ESC = "\x1b";

using Record = std::map<std::string, std::string>;

std::string make_image(const floppy::Workspace& workspace, const std::string& name, const std::string& label,
                       const std::string& label_epoch,
                       const std::vector<std::pair<std::string, uint32_t>>& files, const std::string& mtime) {
    // A 360 KB FAT image with the given label and files; any failure of the image tools fails the
    // test through builder.failure().
    std::string image = workspace.path(name);
    floppy::ImageBuilder builder(workspace, image);
    builder.format("mkfs.fat -C {} 360 >/dev/null");
    setenv("SOURCE_DATE_EPOCH", label_epoch.c_str(), 1);  // mtools dates the label by it
    builder.label(label);
    // Unset again so the variable does not affect the file copies that follow.
    unsetenv("SOURCE_DATE_EPOCH");
    for (const auto& [path, size] : files) builder.copy(path, size, mtime);
    EXPECT_EQ(builder.failure(), "");
    return image;
}

TEST(Kestle66Cataloguing, TwoDiskettesInARowAreOnFileAfterQuitting) {
    if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
    floppy::Workspace workspace;
    std::string first = make_image(workspace, "first.img", "GAMES", "636285600",  // 1 Mar 1990 10:00
                                   {{"README.TXT", 1500}, {"GAME.EXE", 40000}}, "1991-01-02 13:05:00");
    std::string second = make_image(workspace, "second.img", "WORK2000", "961074300",  // 15 Jun 2000 13:05
                                    {{"LETTER.DOC", 2048}}, "2000-01-01 00:00:00");

    TmuxTerminal terminal(80, 25);
    const std::string d = terminal.directory();
    const std::string drive_a = d + "/a.img";
    std::filesystem::copy_file(first, drive_a);
    // The program runs in the terminal's directory, so kestle.db is created there. The shell then
    // echoes the exit status so the test can wait for it.
    std::string script = "cd '" + d + "' && \"$0\"; echo \"kestle status $?\"";
    ASSERT_TRUE(
        terminal.start({"sh", "-c", script, kKestle}, {"TERM=xterm-256color", "KESTLE_DRIVE_A=" + drive_a}));

    ASSERT_SHOWS(terminal, "██   ▄█▀");
    terminal.send_bytes(" ");
    ASSERT_SHOWS(terminal, "┤ Kestle Main ├");
    terminal.send_bytes("c");
    ASSERT_SHOWS(terminal, "kestle.db does not exist.");
    terminal.send_bytes("y");
    ASSERT_SHOWS(terminal, "Enter Diskette Label Info");
    // A field at a time, each seen on the form as it is typed.
    const std::pair<std::string, std::string> form[] = {
        {"1", "Diskette Number: 1.."}, {"3", "Tray Number: 3.."},      {"Games", "Title: Games."},
        {"Fun", "Category: Fun."},     {"Arcade", "Subject: Arcade."}, {"Box one", "Box one...."},
    };
    // Each value is entered with a carriage return, and the form must show it before the next
    // field is typed.
    for (const auto& [value, shown] : form) {
        terminal.send_bytes(value + "\r");
        ASSERT_SHOWS(terminal, shown);
    }
    terminal.send_bytes(F1);
    ASSERT_SHOWS(terminal, "Enter FILTER");
    terminal.send_bytes("\r");
    ASSERT_SHOWS(terminal, "Insert DISKETTE into Drive A:");
    terminal.send_bytes("\r");
    ASSERT_SHOWS(terminal, "Is this acceptable? .. <Y/N>");
    // The label line shows the image label and the date taken from it.
    EXPECT_TRUE(terminal.screen().contains("│Volume Label:GAMES             Created on 03/01/90"))
        << terminal.screen().text();
    // 1500 + 40000 bytes from the two files.
    EXPECT_TRUE(terminal.screen().contains("Bytes used:    41500"));
    terminal.send_bytes("y");
    ASSERT_SHOWS(terminal, "<N>o Label");
    terminal.send_bytes("n");
    ASSERT_SHOWS(terminal, "ADD this to DATABASE? <Y/N>");
    terminal.send_bytes("y");
    ASSERT_SHOWS(terminal, "<S>UMMARY or <D>ETAIL");
    terminal.send_bytes("s");
    ASSERT_SHOWS(terminal, "has been COMPLETED");
    // A summary diskette adds just its header record.
    EXPECT_TRUE(terminal.screen().contains("0000001 records in database"));
    terminal.send_bytes(" ");
    ASSERT_SHOWS(terminal, "This Diskette Number:[2__]");  // the next form

    // The second diskette goes in; the form keeps tray, title and the rest.
    std::filesystem::copy_file(second, drive_a, std::filesystem::copy_options::overwrite_existing);
    terminal.send_bytes(F1);
    ASSERT_SHOWS(terminal, "Enter FILTER");
    terminal.send_bytes("\r");
    ASSERT_SHOWS(terminal, "Insert DISKETTE into Drive A:");
    terminal.send_bytes("\r");
    ASSERT_SHOWS(terminal, "Is this acceptable? .. <Y/N>");
    // The second image's label and date show, while the form fields kept from the first diskette
    // stay.
    EXPECT_TRUE(terminal.screen().contains("│Volume Label:WORK2000          Created on 06/15/00"))
        << terminal.screen().text();
    terminal.send_bytes("yny");
    ASSERT_SHOWS(terminal, "<S>UMMARY or <D>ETAIL");
    terminal.send_bytes("d");
    ASSERT_SHOWS(terminal, "Do you want to add COMMENTS with each file? <Y/N>");
    terminal.send_bytes("n");
    ASSERT_SHOWS(terminal, "Cataloging of this diskette COMPLETE ... Press any key");
    // Three more records: the detail header, LETTER.DOC and the volume ID entry, for four in all.
    EXPECT_TRUE(terminal.screen().contains("0000004 records in database"));
    terminal.send_bytes(" ");
    ASSERT_SHOWS(terminal, "This Diskette Number:[3__]");
    terminal.send_bytes(ESC);
    // Waits until the main menu is back and the cataloguing screen has gone before quitting.
    ASSERT_TRUE(terminal.wait_until([](const TerminalScreen& s) {
        return s.contains("┤ Kestle Main ├") && !s.contains("Cataloging Information");
    })) << terminal.screen().text();
    terminal.send_bytes("q");
    ASSERT_SHOWS(terminal, "kestle status 0");

    // Read back through drive D: = the start-up directory, the data path.
    dos_boot();
    // Maps drive D: to the start-up directory, where the program wrote its database.
    ASSERT_EQ(dos_map_drive('D', d.c_str()), 0);
    std::string name = "D:\\kestle";
    Database* db = db_open(name.data());
    ASSERT_NE(db, nullptr) << db_error;
    std::vector<std::string> indexes;
    for (const CatalogIndex& index : catalog_indexes) indexes.push_back(index.name);
    // Every catalogue index must be consistent with the data.
    EXPECT_EQ(database_faults(db, indexes), "");
    std::vector<Record> records;
    for (const std::vector<std::string>& fields : records_through(db, db_index(db, "Idex1a"))) {
        Record r;
        // Field values are paired with names by position in catalog_field_names.
        for (size_t i = 0; i < fields.size(); ++i) r[catalog_field_names[i]] = fields[i];
        records.push_back(r);
    }
    db_close(db);
    db_shutdown();

    char today[9];
    // The label date stored is the day of cataloguing, not the diskette's date.
    dos_date_string(today);
    // Idex1a: diskno, disktray, rec_type.
    ASSERT_EQ(records.size(), 4u);
    // Idex1a order puts disk 1 first, then disk 2's header, then its two "R" records.
    EXPECT_EQ(records[0].at("diskno") + records[0].at("rec_type") + records[0].at("volumeid"), "1SGAMES");
    EXPECT_EQ(records[0].at("disktray") + "|" + records[0].at("disktitle") + "|" + records[0].at("comment1"),
              "3|Games|Box one");
    EXPECT_EQ(records[0].at("datemo") + records[0].at("dateda") + records[0].at("dateyr"), "030190");
    EXPECT_EQ(records[0].at("used"), "41500");
    EXPECT_EQ(records[0].at("labeldate"), today);
    EXPECT_EQ(records[1].at("diskno") + records[1].at("rec_type") + records[1].at("volumeid"), "2DWORK2000");
    EXPECT_EQ(records[1].at("dateyr"), "00");
    EXPECT_EQ(records[1].at("disk_cat") + "|" + records[1].at("disk_sub"), "Fun|Arcade");
    std::vector<std::string> files;
    for (size_t i = 2; i < records.size(); ++i) {
        // Both file records carry disk 2, and tray 3 kept from the first form.
        EXPECT_EQ(records[i].at("diskno") + records[i].at("disktray") + records[i].at("rec_type"), "23R");
        files.push_back(records[i].at("filename") + " " + records[i].at("size") + " " +
                        records[i].at("date"));
    }
    // Sorted, because the index key does not order the two file records relative to each other.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"LETTER.DOC 00002048 01/01/00", "WORK2000 <VOLID> 06/15/00"}));
}

}  // namespace
