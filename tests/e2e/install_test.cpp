// install on a real terminal: an installation from drive A: into drive C:,
// a second run that finds the directory made, and Ctrl-C at the prompt, with
// the terminal given back as it was found each time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/tmux_terminal.h"
#include "tests/support/floppy_image.h"

namespace {

const std::string kInstall = KESTLE_INSTALL;
const std::string kPrompt = "Press any key TO DO INSTALLATION or <CTRL-C> to ABORT...";

using floppy::read_file;

using floppy::write_file;

// A terminal with drive A: (holding GO.BAT and KESTLE66.EXE) and an empty
// drive C: in its directory; `script` runs with the installer as "$0" in that
// directory, between two notes of the terminal's mode.
struct InstallTerminal {
    TmuxTerminal terminal{80, 25};
    std::string d = terminal.directory();

    bool start(const std::string& script) {
        std::filesystem::create_directory(d + "/a");
        std::filesystem::create_directory(d + "/c");
        write_file(d + "/a/GO.BAT", "kestle66\r\n");
        write_file(d + "/a/KESTLE66.EXE", std::string(5000, 'K'));
        std::string whole = "cd '" + d + "' && stty -g > mode.before; " + script + "; stty -g > mode.after";
        return terminal.start(
            {"sh", "-c", whole, kInstall},
            {"TERM=xterm-256color", "KESTLE_DRIVE_A=" + d + "/a", "KESTLE_DRIVE_C=" + d + "/c"});
    }
    // The script notes the mode after the installer ended: wait for that note.
    bool mode_kept() {
        terminal.wait_until([&](const TerminalScreen&) { return !read_file(d + "/mode.after").empty(); });
        return read_file(d + "/mode.after") == read_file(d + "/mode.before");
    }
};

TEST(Install, InstallsThenRefusesASecondRun) {
    InstallTerminal t;
    // The second run writes into a file: its bell and lines arrive there as
    // they are, and nothing else.
    ASSERT_TRUE(
        t.start("\"$0\"; echo \"install status $?\"; \"$0\" > second.out; echo \"second status $?\""));

    ASSERT_TRUE(t.terminal.wait_for_text(kPrompt)) << t.terminal.transcript();
    TerminalScreen prompt = t.terminal.screen();
    // The line breaks before the banner scroll the shell's lines away.
    for (int row = 0; row < 20; ++row) EXPECT_EQ(prompt.row(row), "") << row;
    EXPECT_EQ(prompt.row(20), "-------------------- KESTLE HARD DISK INSTALLATION ------------------");
    EXPECT_EQ(prompt.row(21), ".");
    EXPECT_EQ(prompt.row(22), "   Insert your Kestle distribution diskette into DRIVE A: ...");
    EXPECT_EQ(prompt.row(23), ".");
    EXPECT_EQ(prompt.row(24), kPrompt);
    t.terminal.send_bytes("x");
    ASSERT_TRUE(t.terminal.wait_for_text("install status 0")) << t.terminal.transcript();

    std::string transcript = t.terminal.transcript();
    size_t at = 0;
    for (const char* line : {"Creating 'KESTLE' sub-directory on DRIVE C: ....",
                             "Copying distribution files ... Please wait", "A:\\GO.BAT", "A:\\KESTLE66.EXE",
                             "        2 file(s) copied", "Kestle Hard Disk Installation completed!",
                             "To start Kestle, change to the 'KESTLE' sub-directory, and",
                             ".       type GO and press <ENTER>.", "-END-", "install status 0"}) {
        size_t found = transcript.find(line, at);
        ASSERT_NE(found, std::string::npos) << "missing in order: " << line << "\n" << transcript;
        at = found;
    }
    // New host files get lower-case names.
    EXPECT_EQ(read_file(t.d + "/c/kestle/go.bat"), "kestle66\r\n");
    EXPECT_TRUE(read_file(t.d + "/c/kestle/kestle66.exe") == std::string(5000, 'K'));

    ASSERT_TRUE(t.terminal.wait_until([&](const TerminalScreen&) {
        return read_file(t.d + "/second.out").ends_with(kPrompt);
    })) << read_file(t.d + "/second.out");
    t.terminal.send_bytes("y");
    ASSERT_TRUE(t.terminal.wait_for_text("second status 0")) << t.terminal.transcript();
    EXPECT_EQ(read_file(t.d + "/second.out"),
              std::string(26, '\n') +
                  "\n-------------------- KESTLE HARD DISK INSTALLATION ------------------"
                  "\n.\n   Insert your Kestle distribution diskette into DRIVE A: ..."
                  "\n.\n" +
                  kPrompt +
                  "\n.\nCreating 'KESTLE' sub-directory on DRIVE C: ...."
                  "\a\nUnable to create sub-directory ...\nPossible causes ..."
                  "\n\tKESTLE sub-directory already exists.\n\tKESTLE66 program file already exists."
                  "\n\tCorrect the problem and try again ...\n\n\nAborting Hard Disk Installation ");
    EXPECT_TRUE(t.mode_kept());
}

TEST(Install, CtrlCAtThePromptEndsItWithNothingMade) {
    InstallTerminal t;
    ASSERT_TRUE(t.start("\"$0\"; echo \"install status $?\""));
    ASSERT_TRUE(t.terminal.wait_for_text(kPrompt)) << t.terminal.transcript();
    t.terminal.send_bytes("\x03");
    ASSERT_TRUE(t.terminal.wait_for_text("install status 130")) << t.terminal.transcript();
    EXPECT_TRUE(std::filesystem::is_empty(t.d + "/c"));
    EXPECT_TRUE(t.mode_kept());
}

}  // namespace
