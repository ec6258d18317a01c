// The thumb-through browser on a small catalogue: searches exact and
// closest, stepping and matching with their end messages, editing, deleting
// a diskette with its files or one file, printing, and leaving.
#include "app/browse/thumb.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/common/catalog.h"
#include "app/common/config.h"
#include "app/common/record_display.h"
#include "app/common/screens.h"
#include "engine/db.h"
#include "tests/app/print/fake_printer.h"
#include "tests/support/app_fixture.h"

namespace {

FieldValues diskette(const char* no, const char* tray, const char* title, const char* category,
                     const char* rec_type) {
    return {{"diskno", no},         {"disktray", tray}, {"disktitle", title},
            {"disk_cat", category}, {"header", "H"},    {"rec_type", rec_type}};
}
FieldValues file(const char* no, const char* tray, const char* name) {
    return {{"diskno", no}, {"disktray", tray}, {"rec_type", "R"}, {"filename", name}, {"type", "File"}};
}

class Thumb : public CatalogueTest {
  protected:
    // Diskette 7 (tray 2) with two files, 3 (tray 1) summary only, 9 (tray 1)
    // with one file; 7 and 9 share the category "Games".
    static void add_catalogue() {
        add_records({diskette("7", "2", "Space Games", "Games", "D"), file("7", "2", "PACMAN.EXE"),
                     file("7", "2", "SAVES"), diskette("3", "1", "Letters", "Work", "S"),
                     diskette("9", "1", "Card Games", "Games", "D"), file("9", "1", "PACMAN.EXE")});
    }
    // "diskno/tray/rec_type/title" of every record, in file order.
    static std::vector<std::string> records() {
        return read_records([] {
            const FieldBuffers& f = field_buffers;
            return std::string(f.diskno) + "/" + f.disktray + "/" + f.rec_type + "/" + f.disktitle +
                   f.filename;
        });
    }
    // Runs one search kind with `keys`; every key must be used.
    static void run(int kind, const std::string& keys) {
        headless_keys(keys);
        EXPECT_EQ(thumb_search(kind), 0);
        EXPECT_EQ(headless_keys_left(), 0);
        EXPECT_EQ(catalog_db, nullptr);  // closed on leaving
    }
    static const HeadlessScreen& snap(size_t i) { return headless_snapshots().at(i); }
    static std::string status(const HeadlessScreen& s) { return s.text[23]; }
    // Row 1 of catalog_window (screen row 5): number, centred title, tray.
    static std::string shown_title(const HeadlessScreen& s) {
        std::string row = cells_of(s.text[5], 9, 62);
        size_t a = row.find_first_not_of(' ');
        size_t b = row.find_last_not_of(' ');
        return a == std::string::npos ? "" : row.substr(a, b - a + 1);
    }
};

TEST_F(Thumb, AnExactDiskAndTraySearchShowsTheDiskette) {
    add_catalogue();
    run(THUMB_DISK_AND_TRAY, "9{Enter}1{Enter}{Snap}{Esc}");
    EXPECT_NE(shown_title(snap(0)).find("Card Games"), std::string::npos) << shown(snap(0));
    EXPECT_NE(shown_title(snap(0)).find("Tray: 1"), std::string::npos);
    EXPECT_NE(status(snap(0)).find(
                  "│<E>dit │<D>elete │<N>ext│<M>atch│<P>revious│p<R>int│<Home>│<End>│<ESC> cancel"),
              std::string::npos);
    EXPECT_TRUE(on_screen(snap(0), "Current mode=THUMB"));
    EXPECT_FALSE(on_screen(headless_screen(), "Disk Information"));  // the window hidden on leaving
}

TEST_F(Thumb, TheClosestMatchIsTheNextDisketteAndNoneAtTheEnd) {
    add_catalogue();
    run(THUMB_DISK_AND_TRAY, "8{Enter}1{Enter}{Snap}xy{Snap}{Esc}");
    EXPECT_NE(status(snap(0)).find("Exact MATCH not found .... Display Closest MATCH? <Y/N> .."),
              std::string::npos)
        << shown(snap(0));
    EXPECT_NE(shown_title(snap(1)).find("Card Games"), std::string::npos) << shown(snap(1));

    run(THUMB_DISK_AND_TRAY, "99{Enter}1{Enter}y{Snap} {Esc}");
    EXPECT_NE(status(snap(2)).find("BOI, EOI, or ERROR encountered ... Press any key"), std::string::npos)
        << shown(snap(2));
}

TEST_F(Thumb, NextAndPreviousStepOverFileRecordsAndStopAtTheEnds) {
    add_catalogue();
    // Idex1 order: 3, 7 with its files, 9 with its file.
    run(THUMB_DISK_AND_TRAY, "3{Enter}1{Enter}n{Snap}n{Snap}n{Snap}{Esc}{Snap}{Esc}");
    EXPECT_NE(shown_title(snap(0)).find("Space Games"), std::string::npos) << shown(snap(0));
    EXPECT_NE(shown_title(snap(1)).find("Card Games"), std::string::npos) << shown(snap(1));
    EXPECT_NE(status(snap(2)).find("End of File ...  <ESC> to continue"), std::string::npos)
        << shown(snap(2));
    // Back at the search prompt with the fields cleared.
    EXPECT_NE(status(snap(3)).find("Enter 'DISK NUMBER'...  <ESC> cancel"), std::string::npos)
        << shown(snap(3));
    EXPECT_EQ(shown_title(snap(3)).find("Card"), std::string::npos);

    run(THUMB_DISK_AND_TRAY, "3{Enter}1{Enter}p{Snap}{Esc}{Esc}");
    EXPECT_NE(status(snap(4)).find("Beginning of File ...  <ESC> to conitinue"), std::string::npos)
        << shown(snap(4));
}

TEST_F(Thumb, MatchFindsTheNextDisketteOfTheCategoryThenSaysNoMore) {
    add_catalogue();
    run(THUMB_CATEGORY, "games{Enter}{Snap}m{Snap}m{Snap}{Esc}{Esc}");
    EXPECT_NE(shown_title(snap(0)).find("Space Games"), std::string::npos) << shown(snap(0));
    EXPECT_NE(shown_title(snap(1)).find("Card Games"), std::string::npos) << shown(snap(1));
    EXPECT_NE(status(snap(2)).find("No more MATCHES -End of file ... <ESC> to continue"), std::string::npos)
        << shown(snap(2));
}

TEST_F(Thumb, DeletingADisketteRemovesItsFileRecordsToo) {
    add_catalogue();
    run(THUMB_DISK_AND_TRAY, "7{Enter}2{Enter}dxy{Snap}{Esc}");
    EXPECT_TRUE(on_screen(snap(0), "0000003 records in database")) << shown(snap(0));
    EXPECT_EQ(records(), (std::vector<std::string>{"3/1/S/Letters", "9/1/D/Card Games", "9/1/R/PACMAN.EXE"}));

    run(THUMB_DISK_AND_TRAY, "3{Enter}1{Enter}dn{Esc}");  // No: back to the search prompt
    EXPECT_EQ(records().size(), 3u);
}

TEST_F(Thumb, DeletingInAFilenameSearchRemovesOnlyThatFile) {
    add_catalogue();
    run(THUMB_FILENAME, "PACMAN.EXE{Enter}{Snap}dy{Esc}");
    EXPECT_TRUE(on_screen(snap(0), "PACMAN.EXE")) << shown(snap(0));
    EXPECT_EQ(records(), (std::vector<std::string>{"7/2/D/Space Games", "7/2/R/SAVES", "3/1/S/Letters",
                                                   "9/1/D/Card Games", "9/1/R/PACMAN.EXE"}));
}

TEST_F(Thumb, EditingChangesTheRecordOnlyWhenModifyIsChosen) {
    add_catalogue();
    auto letters = [] {
        for (const std::string& r : records())
            if (r.rfind("3/1/S/", 0) == 0) return r;
        return std::string();
    };
    // A new title over the old one; Esc ends the fields, M modifies, Esc leaves.
    run(THUMB_DISK_AND_TRAY, "3{Enter}1{Enter}e{Backspace*7}Memos{Esc}xm{Snap}{Esc}");
    EXPECT_NE(shown_title(snap(0)).find("Memos"), std::string::npos) << shown(snap(0));
    EXPECT_EQ(letters(), "3/1/S/Memos");
    // Esc at the modify question leaves the search kind with nothing changed.
    run(THUMB_DISK_AND_TRAY, "3{Enter}1{Enter}e{Backspace*5}Notes{Esc}{Esc}");
    EXPECT_EQ(letters(), "3/1/S/Memos");
}

TEST_F(Thumb, TheLetterZEndsTheBrowserLikeEsc) {
    add_catalogue();
    run(THUMB_SUBJECT, "{Enter}y{Snap}z");  // the closest subject: the first diskette
    EXPECT_TRUE(on_screen(snap(0), "<E>dit")) << shown(snap(0));
}

TEST_F(Thumb, AnEmptyCatalogueAcceptsOnlyEsc) {
    run(THUMB_CATEGORY, "{Snap}x{Enter}{Esc}");
    EXPECT_NE(status(snap(0)).find("Database is EMPTY ... Cannot perform this service. <ESC> to continue"),
              std::string::npos)
        << shown(snap(0));
}

TEST_F(Thumb, PrintingTheEntireRecordListsTheDisketteAndItsFiles) {
    add_catalogue();
    FakePrinter printer;
    // p<R>int, the Type menu's "Entire Record", the printer prompt.
    run(THUMB_DISK_AND_TRAY, "7{Enter}2{Enter}r{Snap}e{Enter}{Snap}{Esc}");
    EXPECT_TRUE(on_screen(snap(0), "┤ Type ├")) << shown(snap(0));
    EXPECT_TRUE(on_screen(snap(1), "Space Games")) << shown(snap(1));  // shown again after printing
    std::string text;
    for (char c : printer.bytes)
        if (c != '\0') text += c;
    EXPECT_EQ(text.rfind("Disk title-> Space Games\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("PACMAN.EXE"), std::string::npos);
    EXPECT_NE(text.find("SAVES"), std::string::npos);
    EXPECT_NE(text.find("- END of 'DETAIL' -\x0C"), std::string::npos);
}

// File records of a diskette whose header is gone (left so by an older
// program) sort after the last header: a closest match that starts among
// them shows no record, and Delete has nothing to act on.
TEST_F(Thumb, WithNoRecordOnDisplayDeleteIsRefused) {
    add_records({diskette("3", "1", "Letters", "Work", "S"), file("9", "1", "LOST.TXT")});
    run(THUMB_DISK_AND_TRAY, "5{Enter}1{Enter}y{Snap}dy{Snap}{Esc}{Esc}");
    EXPECT_EQ(shown_title(snap(0)).find("Letters"), std::string::npos) << shown(snap(0));
    EXPECT_NE(status(snap(1)).find("Record on display NOT found in database ... <ESC> to continue"),
              std::string::npos)
        << shown(snap(1));
    EXPECT_EQ(records(), (std::vector<std::string>{"3/1/S/Letters", "9/1/R/LOST.TXT"}));
}

}  // namespace
