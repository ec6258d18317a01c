// Running the entry under the bar: a program with its arguments in its own
// directory, a batch file through the command processor, the names and kinds
// that are not run, and the DOS shell from the browser.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/diskbrowser/disk_browser.h"
#include "tests/app/diskbrowser/browser_fixture.h"

namespace {

class Running : public BrowserTest {
  protected:
    // A host program of drive D: (a shell script the host runs).
    void program(const std::string& path, const std::string& body) {
        file(path, "#!/bin/sh\n" + body);
        ASSERT_EQ(chmod((dir / path).c_str(), 0755), 0);
    }
    // COMSPEC: an interpreter that writes its arguments to `calls`, runs the
    // shell commands `also` and ends with `status`.
    void comspec(int status, const std::string& also = "") {
        tools.write("comspec", "#!/bin/sh\nprintf '%s|' \"$@\" >> " + tools / "calls" + "\n" + also +
                                   "exit " + std::to_string(status) + "\n");
        ASSERT_EQ(chmod((tools / "comspec").c_str(), 0755), 0);
        setenv("COMSPEC", (tools / "comspec").c_str(), 1);
    }
    std::string calls() const { return tools.read("calls"); }

    TempDir tools;
};

TEST_F(Running, AProgramRunsWithItsArgumentsInItsDirectoryAndTheListingComesBack) {
    program("BIN/PROG.COM",
            "printf '%s|' \"$#\" \"$1\" \"$2\" > " + tools / "args" + "\npwd > " + tools / "pwd" + "\n");
    struct Case {
        const char* typed;
        std::string first;  // the padded arguments
    };
    const Case cases[] = {
        {"", std::string(36, ' ')},  // no arguments: 36 blanks all the same
        {"hello world", "Hello world" + std::string(25, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        size_t shot = headless_snapshots().size();
        EXPECT_EQ(browse("D:\\BIN\\*.*",
                         std::string("{Enter}{Down*2}{F10}{Snap}") + c.typed + "{Enter}{Snap} {Snap}{Esc}"),
                  0);
        EXPECT_EQ(status(snap(shot)),
                  "Command line arguments/<ENTER> = None: [____________________________________]");
        EXPECT_EQ(snap(shot).cursor_col, 41);
        EXPECT_EQ(tools.read("args"), "2|" + c.first + "||");  // the padded arguments and an empty one
        EXPECT_EQ(tools.read("pwd"), std::filesystem::canonical(dir / "BIN").string() + "\n");
        // The child screen: blank, white on black, over everything.
        const HeadlessScreen& child = snap(shot + 1);
        for (int row : {0, 5, 23}) {
            EXPECT_EQ(child.text.at(static_cast<size_t>(row)), std::string(80, ' ')) << row;
            EXPECT_EQ(cell_attribute(child, 40, row), "0F");
        }
        EXPECT_TRUE(headless_console().ends_with("\nPress any key ...")) << headless_console();
        // Back in the key loop: the same listing, the mode line of the cataloguing form.
        EXPECT_EQ(bar(snap(shot + 2)), "PROG.COM") << shown(snap(shot + 2));
        EXPECT_TRUE(snap(shot + 2).text[0].starts_with("Current mode=  ADD│"));
        // The directory made current for the program is current no more.
        char directory[64];
        EXPECT_EQ(dos_get_drive(), 3);
        EXPECT_EQ(dos_get_directory(0, directory), 0);
        EXPECT_STREQ(directory, "");
    }
}

TEST_F(Running, AProgramWhoseDirectoryHasGoneIsNotRun) {
    program("BIN/PROG.COM", "touch " + tools / "ran" + "\n");
    // The shell takes the directory away while the listing still shows it.
    comspec(0, "mv " + dir / "BIN" + " " + tools / "BIN\n");
    EXPECT_EQ(browse("D:\\BIN\\*.*", "{Enter}{Down*2}{F8}{F10}{Snap} {Snap}{Esc}"), 0);
    EXPECT_EQ(status(snap(0)), "Problem in changing to directory ... Press any key");
    EXPECT_EQ(bar(snap(1)), "PROG.COM");
    EXPECT_FALSE(tools.exists("ran"));
}

TEST_F(Running, AProgramThatCannotStartIsReported) {
    file("BIN/BAD.EXE", "not a program");  // not executable on the host
    EXPECT_EQ(browse("D:\\BIN\\*.*", "{Enter}{Down*2}{F10}{Enter}{Snap} {Snap} {Esc}"), 0);
    EXPECT_EQ(status(snap(0)), "Error in execution of child process ... Press any key");
    EXPECT_TRUE(headless_console().ends_with("\nPress any key ..."));
}

TEST_F(Running, ABatchFileRunsByNameThroughTheCommandProcessorInItsDirectory) {
    file("JOB/RUN.BAT", "copy SOURCE.TXT OUT.TXT\r\n");
    file("JOB/SOURCE.TXT", "source");
    // The built-in command processor.
    EXPECT_EQ(browse("D:\\JOB\\*.*", "{Enter}{Down*2}{F10}{Snap} {Esc}"), 0);
    EXPECT_EQ(dir.read("JOB/out.txt"), "source");
    EXPECT_NE(headless_console().find("1 file(s) copied"), std::string::npos) << headless_console();
    EXPECT_EQ(cell_attribute(snap(0), 40, 10), "0F");  // the child screen while the key is awaited

    // COMSPEC, with "/c" and the base name; a failure is reported.
    comspec(0);
    EXPECT_EQ(browse("D:\\JOB\\*.*", "{Enter}{Down*3}{F10} {Esc}"), 0);
    EXPECT_EQ(calls(), "/c|RUN|");
    comspec(3);
    EXPECT_EQ(browse("D:\\JOB\\*.*", "{Enter}{Down*3}{F10}{Snap} {Snap} {Esc}"), 0);
    EXPECT_EQ(status(snap(1)), "Unable to execute Command.com... Press any key");
    EXPECT_EQ(status(snap(2)), "");
    EXPECT_EQ(calls(), "/c|RUN|/c|RUN|");
}

TEST_F(Running, ABatchFileOfAnotherDriveRunsWithThatDriveCurrent) {
    if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    std::string image =
        make_image(workspace, "batch.img", "", "", {{"UTIL", 0, "1990-01-01 00:00:00", "", true}});
    tools.write("GREET.BAT", "echo greetings from the diskette\r\n");
    ASSERT_EQ(floppy::run("mcopy -i " + floppy::quote(image) + " " + floppy::quote(tools / "GREET.BAT") +
                          " ::UTIL/GREET.BAT"),
              0);
    dos_map_drive('A', image.c_str());
    // The command processor looks for GREET.BAT on the current drive, which is D: until the run.
    EXPECT_EQ(browse("A:\\UTIL\\*.*", "{Enter}{Down*2}{F10}{Snap} {Esc}"), 0);
    EXPECT_NE(headless_console().find("greetings from the diskette"), std::string::npos)
        << headless_console();
    EXPECT_FALSE(on_screen(snap(0), "Unable to execute Command.com... Press any key"));
    EXPECT_EQ(dos_get_drive(), 3);
}

TEST_F(Running, ABatchFileWhoseNameCouldChangeTheCommandLineIsNotRun) {
    comspec(0);
    for (const char* name :
         {"A&B.BAT", "$(ID).BAT", "X`Y`.BAT", "{A}.BAT", "!1.BAT", "A'B.BAT", "%PATH%.BAT"}) {
        SCOPED_TRACE(name);
        file(std::string("ODD/") + name, "echo run\r\n");
        size_t shot = headless_snapshots().size();
        // By extension: ".", "..", then the batch file (some of these names sort before ".").
        EXPECT_EQ(browse("D:\\ODD\\*.*", "{Down}{Enter}{Down*2}{F10}{Snap} {Esc}"), 0);
        EXPECT_EQ(bar(snap(shot)), name);
        EXPECT_EQ(status(snap(shot)), "Not an EXECUTABLE file ... Press any key");
        std::filesystem::remove(dir / (std::string("ODD/") + name));
    }
    EXPECT_EQ(calls(), "");
}

TEST_F(Running, OtherFilesAndDirectoriesAreNotRun) {
    file("TOP/README.TXT", "r");
    file("TOP/SUB/X", "x");
    struct Case {
        const char* keys;
        const char* message;
    };
    const Case cases[] = {
        {"{Down*2}", "Not an EXECUTABLE file ... Press any key"},
        {"{Down*3}", "Cannot EXECUTE a sub-directory!  Press any key"},
        {"", "Cannot EXECUTE a sub-directory!  Press any key"},  // "."
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        size_t shot = headless_snapshots().size();
        int beeps = headless_beeps();
        EXPECT_EQ(browse("D:\\TOP\\*.*", std::string("{Enter}") + c.keys + "{F10}{Snap} {Snap}{Esc}"), 0);
        EXPECT_EQ(status(snap(shot)), c.message);
        EXPECT_EQ(status(snap(shot + 1)), "");
        EXPECT_EQ(headless_beeps() - beeps, 1);
    }
}

TEST_F(Running, TheShellRunsInFrontOfTheListingAndAFailureIsReported) {
    file("ONE.TXT", "1");
    comspec(0);
    EXPECT_EQ(browse("D:\\*.*", "{Enter}{F8}{Snap}{Esc}"), 0);
    EXPECT_EQ(calls(), "/c|command|");
    EXPECT_TRUE(headless_console().ends_with("\nType 'EXIT' to return to Kestle\n")) << headless_console();
    EXPECT_EQ(bar(snap(0)), "ONE.TXT");
    EXPECT_TRUE(snap(0).text[0].starts_with("Current mode=  ADD│"));

    comspec(1);
    EXPECT_EQ(browse("D:\\*.*", "{Enter}{F8}{Snap} {Snap}{Esc}"), 0);
    EXPECT_EQ(status(snap(1)), "Unable to execute Command.com... Press any key");
    EXPECT_EQ(cell_attribute(snap(1), 40, 10), "0F");  // the child screen is still up
    EXPECT_EQ(bar(snap(2)), "ONE.TXT");
}

}  // namespace
