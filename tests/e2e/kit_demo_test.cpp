// The screen kit on a real terminal: the kit demo (windows, a menu, the
// clock) in a pseudo-terminal, driven by key bytes, read back through tmux.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "tests/e2e/tmux_terminal.h"
#include "tests/support/app_fixture.h"
#include "tests/support/floppy_image.h"

namespace {

// The demo's path comes from the build as the KESTLE_KIT_DEMO macro.
const std::string kKitDemo = KESTLE_KIT_DEMO;

// PC colours as xterm 256-colour numbers.
constexpr int kBlack = 16, kRed = 124, kLightGreen = 83, kWhite = 231;

using floppy::read_file;

// Checks only the HH:MM:SS shape, digits with colons at positions 2 and 5. For example, "10:07:59"
// passes and "10-07-59" fails. Digit ranges are not checked, so "99:99:99" also passes.
bool is_time(const std::string& text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// The demo run from a shell that notes the terminal mode before and after
// and reports the demo's exit status (the pane stays for reading after).
class KitDemo {
  public:
    // Starting happens in the constructor; if tmux could not start the script, started_ stays
    // false and ready() reports it.
    KitDemo() : terminal_(80, 25) {
        std::string d = terminal_.directory();
        // Both mode notes are written into the terminal's directory, so mode_before() and
        // mode_after() can compare them after the demo exits.
        std::string script = "stty -g > '" + d + "/mode.before'; \"$0\"; status=$?; stty -g > '" + d +
                             "/mode.after'; echo \"demo status $status\"; exit $status";
        started_ = terminal_.start({"sh", "-c", script, kKitDemo}, {"TERM=xterm-256color"});
    }
    // If the start failed, ready() returns false at once and does not wait for text that will
    // never come.
    bool ready() { return started_ && terminal_.wait_for_text("Kestle screen kit demo"); }
    TmuxTerminal& terminal() { return terminal_; }
    std::string row(int r) { return terminal_.screen().row(r); }
    // The clock takes the 8 cells from column 36 on row 0, between the "╡" at column 34 and the
    // "╞" at column 45.
    std::string clock() { return cells_of(row(0), 36, 8); }
    // Returns false if the expected text never appears after the key bytes are sent.
    bool press(const std::string& bytes, const std::string& then_shown) {
        terminal_.send_bytes(bytes);
        return terminal_.wait_for_text(then_shown);
    }
    std::string mode_before() { return read_file(terminal_.directory() + "/mode.before"); }
    std::string mode_after() { return read_file(terminal_.directory() + "/mode.after"); }

  private:
    TmuxTerminal terminal_;
    bool started_ = false;
};

TEST(KitDemo, ShowsTheMenuAndARunningClock) {
    KitDemo demo;
    ASSERT_TRUE(demo.ready());
    EXPECT_EQ(cells_of(demo.row(6), 4, 18), "░┌───┤ Menu ├────┐");
    EXPECT_EQ(cells_of(demo.row(7), 5, 17), "│    Show Note  │");
    EXPECT_EQ(cells_of(demo.row(11), 5, 17), "└───────────────┘");
    EXPECT_EQ(cells_of(demo.row(0), 34, 1), "╡");
    EXPECT_EQ(cells_of(demo.row(0), 45, 1), "╞");

    // First the clock must show a time at all. A second wait, with a 4000 timeout, then needs a
    // different time, which proves the clock ticks and is not drawn once.
    ASSERT_TRUE(demo.terminal().wait_until([](const TerminalScreen& s) {
        return is_time(cells_of(s.row(0), 36, 8));
    })) << demo.row(0);
    std::string first = demo.clock();
    EXPECT_TRUE(demo.terminal().wait_until(
        [&](const TerminalScreen& s) {
            std::string now = cells_of(s.row(0), 36, 8);
            return is_time(now) && now != first;
        },
        4000))
        << "the clock stood still at " << first;

    // The cells' colours are read from this capture; the menu bar sits on row 7 and the hot letter
    // of the next item on row 8.
    TerminalScreen screen = demo.terminal().screen(true);
    const TerminalCell& bar = screen.cell(10, 7);  // "Show Note" under the bar
    EXPECT_EQ(bar.fg, kLightGreen);
    EXPECT_EQ(bar.bg, kBlack);
    const TerminalCell& hot = screen.cell(10, 8);  // the H of "Hide Note"
    EXPECT_EQ(hot.glyph, "H");
    EXPECT_EQ(hot.fg, kRed);
    EXPECT_EQ(hot.bg, kWhite);
    // Only the hot letter is red; the cell after it goes back to the item's plain black
    // foreground.
    EXPECT_EQ(screen.cell(11, 8).fg, kBlack);
}

TEST(KitDemo, MenuShowsAndHidesTheNoteInFrontOfIt) {
    KitDemo demo;
    ASSERT_TRUE(demo.ready());
    ASSERT_TRUE(demo.press("s", "┤ Note ├"));
    // The note is drawn over the menu's right side on row 8, so it sits on a higher level than the
    // menu.
    EXPECT_EQ(cells_of(demo.row(8), 5, 13), "│    Hide N╔═");
    EXPECT_EQ(cells_of(demo.row(10), 16, 30), "║ Windows stack on levels and ");
    EXPECT_EQ(cells_of(demo.row(9), 48, 3), "║█░");  // the drop shadow
    EXPECT_EQ(cells_of(demo.row(16), 16, 3), "░██");

    // After "h" the menu's row 8 shows whole again, and the area the note covered shows the
    // background pattern.
    ASSERT_TRUE(demo.press("h", "│    Hide Note  │"));
    EXPECT_EQ(demo.terminal().screen().text().find("Note ├"), std::string::npos);
    EXPECT_EQ(cells_of(demo.row(13), 16, 6), "░░░░░░");

    demo.terminal().send_bytes("\x1b[B");  // Down: the bar to Count
    EXPECT_TRUE(demo.terminal().wait_until(
        [](const TerminalScreen& s) { return s.cell(10, 9).fg == kLightGreen; }, 5000, true));
    EXPECT_EQ(demo.terminal().screen().text().find("Chosen"), std::string::npos);
    // Enter on the highlighted item and the "c" hot key both bump the same counter, from 1 to 2.
    ASSERT_TRUE(demo.press("\r", "Chosen 1 times"));  // Enter on Count
    ASSERT_TRUE(demo.press("c", "Chosen 2 times"));
}

TEST(KitDemo, EscEndsItAndGivesTheTerminalBack) {
    KitDemo demo;
    ASSERT_TRUE(demo.ready());
    // A lone Esc ends the demo. The closing line must come straight before the shell's status, and
    // the saved modes must match.
    demo.terminal().send_bytes("\x1b");
    ASSERT_TRUE(demo.terminal().wait_for_text("demo status 0"));
    EXPECT_NE(demo.terminal().transcript().find("Kit demo ended.\ndemo status 0"), std::string::npos)
        << demo.terminal().transcript();
    EXPECT_EQ(demo.mode_after(), demo.mode_before());
}

}  // namespace
