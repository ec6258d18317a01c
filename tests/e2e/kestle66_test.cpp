// kestle66 on a real terminal: the title screen, the main menu, a printer
// change, Ctrl-C and quitting, with the terminal given back as it was found.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>

#include "tests/e2e/tmux_terminal.h"
#include "tests/support/app_fixture.h"
#include "tests/support/floppy_image.h"

namespace {

const std::string kKestle = KESTLE_PROGRAM;

using floppy::read_file;

bool is_time(const std::string& text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') return false;
    for (int i : {0, 1, 3, 4, 6, 7})
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

TEST(Kestle66, StartsChangesThePrinterAndQuitsGivingTheTerminalBack) {
    TmuxTerminal terminal(80, 25);
    const std::string d = terminal.directory();
    // The program starts in the test's directory, between two notes of the
    // terminal's mode, and its exit status is reported after it.
    std::string script = "cd '" + d +
                         "' && stty -g > mode.before; \"$0\"; status=$?; stty -g > mode.after; " +
                         "echo \"kestle status $status\"; exit $status";
    ASSERT_TRUE(terminal.start({"sh", "-c", script, kKestle}, {"TERM=xterm-256color"}));

    ASSERT_SHOWS(terminal, "██   ▄█▀");  // the title screen
    terminal.send_bytes(" ");
    ASSERT_SHOWS(terminal, "┤ Kestle Main ├");
    EXPECT_TRUE(terminal.screen().contains("┤ Selected printer is Epson Compatible ├"));
    EXPECT_TRUE(terminal.screen().contains("Current Data path is C:\\"));
    EXPECT_TRUE(terminal.wait_until([](const TerminalScreen& s) {
        return is_time(cells_of(s.row(22), 36, 8));
    })) << terminal.screen().row(22);

    terminal.send_bytes("s");
    ASSERT_SHOWS(terminal, "┤ Kestle Printer Select ├");
    terminal.send_bytes("t");
    ASSERT_SHOWS(terminal, "┤ Selected printer is Tandy DMP200 ├");
    terminal.send_bytes("r");
    ASSERT_TRUE(
        terminal.wait_until([](const TerminalScreen& s) { return !s.contains("Kestle Printer Select"); }));

    terminal.send_bytes("\x03");  // Ctrl-C only beeps
    terminal.send_bytes("q");
    ASSERT_TRUE(terminal.wait_for_text("kestle status 0")) << terminal.transcript();
    std::string transcript = terminal.transcript();
    size_t reminder = transcript.find("Please remember to backup your data files ...");
    ASSERT_NE(reminder, std::string::npos) << transcript;
    EXPECT_LT(reminder, transcript.find("kestle status 0"));
    EXPECT_EQ(read_file(d + "/mode.after"), read_file(d + "/mode.before"));
    EXPECT_FALSE(terminal.alternate_screen());

    std::string ini = read_file(d + "/kestl.ini");
    EXPECT_TRUE(ini.starts_with("C:\\")) << ini;
    EXPECT_TRUE(ini.ends_with(" 2")) << ini;
}

TEST(Kestle66, ATerminalTooSmallEndsItWithTheReason) {
    TmuxTerminal terminal(70, 20);
    const std::string d = terminal.directory();
    std::string script = "cd '" + d + "' && \"$0\"; echo \"kestle status $?\"";
    ASSERT_TRUE(terminal.start({"sh", "-c", script, kKestle}, {"TERM=xterm-256color"}));
    ASSERT_TRUE(terminal.wait_for_text("kestle status 0")) << terminal.transcript();
    EXPECT_NE(terminal.transcript().find("Error in setting video mode .. Aborting\n"
                                         "Kestle needs a terminal of at least 80 x 25; this one is 70 x 20.\n"
                                         "kestle status 0"),
              std::string::npos)
        << terminal.transcript();
    EXPECT_FALSE(std::ifstream(d + "/kestl.ini").good());
}

// A terminal type that cannot place the cursor ("dumb") would show only the
// last rows drawn: the program refuses it as it refuses a small one.
TEST(Kestle66, ATerminalThatCannotMoveTheCursorEndsItWithTheReason) {
    TmuxTerminal terminal(80, 25);
    const std::string d = terminal.directory();
    std::string script = "cd '" + d + "' && \"$0\"; echo \"kestle status $?\"";
    ASSERT_TRUE(terminal.start({"sh", "-c", script, kKestle}, {"TERM=dumb"}));
    ASSERT_TRUE(terminal.wait_for_text("kestle status 0")) << terminal.transcript();
    EXPECT_NE(
        terminal.transcript().find("Error in setting video mode .. Aborting\n"
                                   "Kestle needs a terminal that can move the cursor; TERM 'dumb' cannot.\n"
                                   "kestle status 0"),
        std::string::npos)
        << terminal.transcript();
    EXPECT_FALSE(std::ifstream(d + "/kestl.ini").good());
}

}  // namespace
