// Moving through a listing: the bar, the pages, the help window, the sort
// menu's refusals, changing directories, and a browser that runs out of
// windows.
#include <string>
#include <vector>

#include "app/catalog/disk_reading.h"
#include "app/diskbrowser/disk_browser.h"
#include "screen/vscreen.h"
#include "screen/window.h"
#include "tests/app/diskbrowser/browser_fixture.h"

namespace {

class Browsing : public BrowserTest {
  protected:
    // F00 ... F29 in the root of drive D:.
    void thirty_files() {
        for (int i = 0; i < 30; ++i) file((i < 10 ? "F0" : "F") + std::to_string(i), "x");
    }
};

TEST_F(Browsing, TheBarMovesOverTenRowsAndTheViewByPagesOfTwelve) {
    thirty_files();
    struct Case {
        const char* keys;
        const char* top;  // the entry on the first row of the view
        const char* bar;
        int beeps;
    };
    const Case cases[] = {
        {"", "F00", "F00", 0},
        {"{Up}", "F00", "F00", 1},  // first row of the first page
        {"{PgUp}", "F00", "F00", 1},
        {"{Down*9}", "F00", "F09", 0},
        {"{Down*10}", "F12", "F12", 0},  // Down on row 10 pages: F10 and F11 are passed over
        {"{PgDn}", "F12", "F12", 0},
        {"{PgDn*2}", "F22", "F22", 0},  // the view stops at its last position
        {"{End}", "F22", "F22", 0},
        {"{End}{End}", "F22", "F22", 1},  // ten or fewer entries follow
        {"{End}{Down*7}", "F22", "F29", 0},
        {"{End}{Down*8}", "F22", "F29", 1},  // the last entry
        {"{End}{PgDn}", "F22", "F22", 0},    // nothing happens
        {"{End}{PgUp}", "F10", "F10", 0},
        {"{PgDn}{Up}", "F00", "F00", 0},        // Up on row 1 pages back
        {"{PgDn}{Down}{Up}", "F00", "F00", 0},  // and on row 2
        {"{PgDn}{Down*2}{Up}", "F12", "F13", 0},
        {"{End}{Home}", "F00", "F00", 0},
        {"{Down*3}{Home}", "F00", "F00", 0},
        {"x{F4}", "F00", "F00", 2},  // keys of no use
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        size_t shot = headless_snapshots().size();
        int beeps = headless_beeps();
        EXPECT_EQ(browse("D:\\*.*", std::string("{Enter}") + c.keys + "{Snap}{Esc}"), 0);
        const HeadlessScreen& screen = snap(shot);
        ASSERT_FALSE(names(screen).empty()) << shown(screen);
        EXPECT_EQ(names(screen)[0], c.top) << shown(screen);
        EXPECT_EQ(bar(screen), c.bar);
        EXPECT_EQ(headless_beeps() - beeps, c.beeps);
    }
    // Esc took the window away and freed the entries.
    EXPECT_FALSE(on_screen(headless_screen(), "<ALT-H> = Help"));
    EXPECT_EQ(dir_entry_count, 0u);
}

TEST_F(Browsing, TheSortMenuWaitsForARowAndTheHelpWindowForAKey) {
    file("ONE.TXT", "1");
    int beeps = headless_beeps();
    EXPECT_EQ(browse("D:\\*.*", "{Snap}{Esc}x{Down*4}{Enter}{Alt-H}{Snap}{F5}{Snap}{Esc}"), 0);
    const HeadlessScreen& menu = snap(0);
    EXPECT_TRUE(on_screen(menu, "┤ Sort Selection ├")) << shown(menu);
    const char* const rows[] = {"   by Filename   ", "   by File Extension", "   by File Size",
                                "   by File Date", "   by File Time"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cells_of(menu.text.at(static_cast<size_t>(10 + i)), 47, 20),
                  std::string(rows[i]) + std::string(20 - std::string(rows[i]).size(), ' '));
    EXPECT_EQ(headless_beeps() - beeps, 2);  // Esc and x in the menu

    const HeadlessScreen& help = snap(1);
    for (const char* text :
         {"┤ HELP ├", "---- Place cursor bar on selected Item and ...", "<F1>    Will DELETE selected item",
          "<F3>    Will MOVE selected item to DESTINATION", "<ENTER> Will change to selected <DIR>",
          "------ Other Functions ------", "<F10>   Execute (Run) Selected Program",
          "<↑>/<↓>       Cursor Bar UP/DN", "<PgUP>/<PgDN> Next Page/Previous Page",
          "<END>         Last Page"})
        EXPECT_TRUE(on_screen(help, text)) << text << shown(help);
    // Any key ends the help; the listing is as it was.
    EXPECT_FALSE(on_screen(snap(2), "┤ HELP ├"));
    EXPECT_EQ(bar(snap(2)), "ONE.TXT");
}

TEST_F(Browsing, EnterGoesIntoADirectoryAndBackToItsParent) {
    file("TOP.TXT", "t");
    file("UTIL/TOOL.COM", "c");
    file("UTIL/DEEP.DIR/IN.TXT", "i");
    // Sorted by name: ".", "..", DEEP.DIR, TOOL.COM; "." shows no name, ".." shows ".".
    EXPECT_EQ(browse("D:\\*.*",
                     "{Enter}{Down}{Enter}{Enter}{Snap}{Down*2}{Enter}{Enter}{Snap}"
                     "{Enter}{Enter}{Snap}{Down}{Enter}{Enter}{Snap}{Enter}{Snap} {Esc}"),
              0);
    EXPECT_TRUE(on_screen(snap(0), "┤ D:\\UTIL\\*.* ├")) << shown(snap(0));
    EXPECT_EQ(names(snap(0)), (std::vector<std::string>{"", ".", "DEEP.DIR", "TOOL.COM"}));
    EXPECT_EQ(cell_attribute(snap(0), LISTING_COL + 1, LISTING_TOP + 1), "F2");  // <PARENT> in green
    EXPECT_TRUE(on_screen(snap(0), "<PARENT>"));
    // A directory with an extension is entered by its whole name.
    EXPECT_TRUE(on_screen(snap(1), "┤ D:\\UTIL\\DEEP.DIR\\*.* ├")) << shown(snap(1));
    EXPECT_EQ(names(snap(1)), (std::vector<std::string>{"", ".", "IN.TXT"}));
    // "." and ".." both lead to the parent.
    EXPECT_TRUE(on_screen(snap(2), "┤ D:\\UTIL\\*.* ├")) << shown(snap(2));
    EXPECT_TRUE(on_screen(snap(3), "┤ D:\\*.* ├")) << shown(snap(3));
    EXPECT_STREQ(disk_filter, "D:\\*.*");
    // Enter on a file.
    EXPECT_EQ(status(snap(4)), "Selected item NOT a SUB-DIRECTORY .. Press any key");
}

TEST_F(Browsing, ADirectoryThatWouldOverflowTheFilterIsNotEntered) {
    std::string path = "D:\\";
    std::string host;
    for (int i = 0; i < 6; ++i) {
        path += "DIRECTRY\\";
        host += "DIRECTRY/";
    }
    file(host + "DIRECTRY/FILE.TXT", "f");
    std::string filter = path + "*.*";  // 60 characters; one more level would make 69
    ASSERT_EQ(filter.size(), 60u);
    EXPECT_EQ(browse(filter, "{Enter}{Down*2}{Enter}{Snap} {Snap}{Esc}"), 0);
    EXPECT_EQ(status(snap(0)), "Directory path is too long .. Press any key");
    EXPECT_EQ(disk_filter, filter);
    EXPECT_EQ(bar(snap(1)), "DIRECTRY");  // still the same listing
}

TEST_F(Browsing, NoWindowForTheMenuEndsTheBrowserAndNoneForTheListingToo) {
    file("ONE.TXT", "1");
    std::vector<VirtualScreen*> screens;
    for (VirtualScreen* v = nullptr; vscr_create(&v, 1, 1) > 0; v = nullptr) screens.push_back(v);
    EXPECT_EQ(browse("D:\\*.*", "{Enter}{Snap} "), 0);
    EXPECT_EQ(status(snap(0)), "Cannot allocate more memory ... Press any key to continue");
    EXPECT_EQ(dir_entry_count, 0u);
    for (VirtualScreen* v : screens) vscr_destroy(&v);

    std::vector<Window*> windows;
    for (Window* w = nullptr; win_create(&w, 1, 1) > 0; w = nullptr) windows.push_back(w);
    EXPECT_EQ(browse("D:\\*.*", "{Snap} "), -1);
    EXPECT_EQ(status(snap(1)), "Out of memory ... Press any key");
    for (Window* w : windows) win_destroy(&w);
}

}  // namespace
