// The installer as a whole program on the headless PC: drive A: and drive C:
// are temporary directories (or a floppy image as A:), the console transcript
// is compared byte for byte.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "install/install.h"
#include "platform/dos/dos.h"
#include "platform/headless/headless.h"
#include "platform/headless/temp_dir.h"
#include "tests/support/floppy_image.h"
#include "tests/support/image_writers.h"

namespace {

// Joins text times times; zero or fewer gives an empty string.
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// What the installer prints, part by part.
const std::string PROMPT = repeated("\n", 26) +
                           "\n-------------------- KESTLE HARD DISK INSTALLATION ------------------"
                           "\n.\n   Insert your Kestle distribution diskette into DRIVE A: ..."
                           "\n.\nPress any key TO DO INSTALLATION or <CTRL-C> to ABORT...";
const std::string CREATING = "\n.\nCreating 'KESTLE' sub-directory on DRIVE C: ....";
// The leading BEL is the one beep counted in the refusal test.
const std::string REFUSED =
    "\a"
    "\nUnable to create sub-directory ..."
    "\nPossible causes ..."
    "\n\tKESTLE sub-directory already exists."
    "\n\tKESTLE66 program file already exists."
    "\n\tCorrect the problem and try again ..."
    "\n\n\nAborting Hard Disk Installation ";
const std::string COPYING = repeated("\n.", 11) + "\n\nCopying distribution files ... Please wait\n";
const std::string COMPLETED =
    "\n.\n.\nKestle Hard Disk Installation completed!"
    "\n.\nTo start Kestle, change to the 'KESTLE' sub-directory, and "
    "\n.\ttype GO and press <ENTER>." +
    repeated("\n.\n", 9) + "\n-END-";

// A file's contents in short: its size and a hash of its bytes.
std::string digest(const std::string& bytes) {
    // Two files with the same size and the same hash of their bytes are treated as equal within
    // one test run.
    return std::to_string(bytes.size()) + " bytes #" + std::to_string(std::hash<std::string>{}(bytes));
}

// The entries of a host directory by their DOS names (upper case), files
// with the digest of their contents, directories as "<DIR>".
std::map<std::string, std::string> files_in(const std::string& directory) {
    std::map<std::string, std::string> files;
    // A missing directory gives an empty map, so before and after snapshots of a drive that names
    // nothing still compare equal.
    if (!std::filesystem::is_directory(directory)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::string name = entry.path().filename().string();
        // Upper-cased so host names of any case compare as DOS names.
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Directories are not entered, only marked.
        files[name] = entry.is_directory() ? "<DIR>" : digest(floppy::read_file(entry.path().string()));
    }
    return files;
}

// One run of the installer with drive C: (and drive A:, unless the
// environment maps it otherwise) on temporary directories. Nothing of the
// test's own environment reaches it.
struct Installation {
    TempDir a, c;
    // Set after the defaults, so a test can override KESTLE_DRIVE_A or KESTLE_DRIVE_C or add
    // COMSPEC.
    std::vector<std::pair<std::string, std::string>> environment;

    // headless_run runs the lambda and feeds it script as the keys typed.
    HeadlessRun run(const std::string& script) const {
        return headless_run(
            [this] {
                // Clears every KESTLE_DRIVE_ letter and COMSPEC so nothing from the host
                // environment reaches the installer.
                for (char letter = 'A'; letter <= 'Z'; ++letter)
                    unsetenv((std::string("KESTLE_DRIVE_") + letter).c_str());
                unsetenv("COMSPEC");
                setenv("KESTLE_DRIVE_A", a.path().c_str(), 1);
                setenv("KESTLE_DRIVE_C", c.path().c_str(), 1);
                for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
                // Drive C:'s directory becomes the working directory. If that fails, exit status
                // 100 makes the exit-status checks fail.
                if (chdir(c.path().c_str()) != 0) return 100;
                dos_boot();
                return install_main();
            },
            script);
    }
};

// Any key ("x") goes ahead. The SAMPLES directory on A: is left out, so two files are copied.
TEST(Installer, CopiesTheDisketteIntoANewKestleDirectory) {
    Installation installation;
    installation.a.write("GO.BAT", "kestle66\r\n");
    installation.a.write("KESTLE66.EXE", std::string(3000, 'K'));
    installation.a.write("SAMPLES/S.TXT", "not copied: a directory is no file");

    HeadlessRun run = installation.run("x");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.console, PROMPT + CREATING + COPYING +
                               "A:\\GO.BAT\r\n"
                               "A:\\KESTLE66.EXE\r\n"
                               "        2 file(s) copied\r\n" +
                               COMPLETED);
    EXPECT_EQ(run.beeps, 0);
    EXPECT_EQ(run.keys_left, 0);
    using Files = std::map<std::string, std::string>;
    // Drive C: holds nothing but the new directory.
    EXPECT_EQ(files_in(installation.c.path()), (Files{{"KESTLE", "<DIR>"}}));
    EXPECT_EQ(files_in(installation.c / "kestle"),
              (Files{{"GO.BAT", digest("kestle66\r\n")}, {"KESTLE66.EXE", digest(std::string(3000, 'K'))}}));
}

TEST(Installer, WhenTheDirectoryCannotBeMadeItExplainsAndCopiesNothing) {
    struct Case {
        const char* what;
        const char* prepare;  // on drive C: before the run: "dir", "file" or ""
        const char* drive_c;  // KESTLE_DRIVE_C instead of the temporary directory; null keeps it
    };
    // An empty drive_c maps drive C: to nothing, and the last case maps it to a path that does not
    // exist.
    const Case cases[] = {
        {"installed before: the directory exists", "dir", nullptr},
        {"a file of that name", "file", nullptr},
        {"no drive C:", "", ""},
        {"drive C: names nothing", "", "/nonexistent/kestle-drive-c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Installation installation;
        installation.a.write("GO.BAT", "kestle66\r\n");
        if (std::string(c.prepare) == "dir") installation.c.write("KESTLE/OLD.DAT", "kept");
        if (std::string(c.prepare) == "file") installation.c.write("KESTLE", "a file");
        // Only the cases with a drive_c replace the temporary directory.
        if (c.drive_c) installation.environment = {{"KESTLE_DRIVE_C", c.drive_c}};
        // Snapshots taken before the run: the refusal must leave drive C: and any existing KESTLE
        // directory exactly as they were.
        auto before = files_in(installation.c.path());
        auto inside_before = files_in(installation.c / "KESTLE");

        HeadlessRun run = installation.run("y");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error;
        EXPECT_EQ(run.exit_status, 0);
        // Nothing is printed after REFUSED: no copying message and no completion.
        EXPECT_EQ(run.console, PROMPT + CREATING + REFUSED);
        EXPECT_EQ(run.beeps, 1);
        EXPECT_EQ(files_in(installation.c.path()), before);
        EXPECT_EQ(files_in(installation.c / "KESTLE"), inside_before);
    }
}

TEST(Installer, CtrlCAtThePromptEndsItBeforeAnythingIsMade) {
    Installation installation;
    installation.a.write("GO.BAT", "kestle66\r\n");
    // Ctrl-C ends the run with SIGINT at the prompt; the "x" after it is never read, so one key is
    // left.
    HeadlessRun run = installation.run("{Ctrl-C}x");
    ASSERT_EQ(run.end, HeadlessEnd::Interrupted) << run.error;
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.console, PROMPT);
    EXPECT_EQ(run.keys_left, 1);
    EXPECT_TRUE(files_in(installation.c.path()).empty());
}

TEST(Installer, ACopyThatFailsStillEndsAsCompleted) {
    Installation installation;
    // With drive A: mapped to an empty value the copy finds no files. The run still creates the
    // directory and reports completion.
    installation.environment = {{"KESTLE_DRIVE_A", ""}};  // no diskette drive at all
    HeadlessRun run = installation.run("x");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error;
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(run.console.starts_with(PROMPT + CREATING + COPYING)) << run.console;
    EXPECT_TRUE(run.console.ends_with("        0 file(s) copied\r\n" + COMPLETED)) << run.console;
    EXPECT_TRUE(std::filesystem::is_directory(installation.c / "kestle"));
    EXPECT_TRUE(files_in(installation.c / "kestle").empty());
}

// The copy command is handed to the program named by COMSPEC, here a script that writes its
// arguments to a file next to itself.
TEST(Installer, TheCopyGoesToTheInterpreterNamedByComspec) {
    Installation installation;
    installation.a.write("GO.BAT", "kestle66\r\n");
    // An interpreter that notes its arguments, one a line, and copies nothing.
    TempDir tools;
    std::string interpreter = tools / "interpreter.sh";
    tools.write("interpreter.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    // owner_all gives the owner execute permission, so the script can be run.
    std::filesystem::permissions(interpreter, std::filesystem::perms::owner_all);
    installation.environment = {{"COMSPEC", interpreter}};

    HeadlessRun run = installation.run("x");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error;
    // The installer passes "/c" and one copy command from A: into C:\kestle.
    EXPECT_EQ(floppy::read_file(interpreter + ".args"), "/c\ncopy a:\\*.* c:\\kestle\n");
    // The script prints nothing, so no file lines or count appear between COPYING and COMPLETED.
    EXPECT_EQ(run.console, PROMPT + CREATING + COPYING + COMPLETED);
    EXPECT_TRUE(files_in(installation.c / "kestle").empty());
}

// The distribution diskette as a raw image, and in the formats of image collections.
TEST(Installer, CopiesTheFilesOfADistributionDisketteImageInAnyFormat) {
    // Skips when the image tools are missing, instead of failing.
    if (!floppy::tools_present() || floppy::run("command -v dsktrans && command -v gzip") != 0)
        GTEST_SKIP() << "mkfs.fat, mtools or dsktrans not installed";
    floppy::Workspace workspace;
    std::string image = workspace.path("distribution.img");
    floppy::ImageBuilder builder(workspace, image);
    builder.format("mkfs.fat -C -n KESTLE {} 360 >/dev/null");
    builder.copy("GO.BAT", 12, "1990-03-07 20:15:08");
    builder.copy("KESTLE66.EXE", 70000, "1990-03-07 20:15:10");
    builder.copy("INSTALL.EXE", 9000, "1990-03-07 20:15:12");
    builder.copy("README.TXT", 700, "1990-03-07 20:15:14");
    // A subdirectory and its file go on the image; they are left out of the expected result
    // because only top-level files are copied.
    builder.make_directory("EXTRAS");
    builder.copy("EXTRAS/SAMPLE.DB", 512, "1990-03-07 20:15:16");
    ASSERT_EQ(builder.failure(), "");
    std::string imd = workspace.path("distribution.imd"), td0 = workspace.path("distribution.td0"),
                cqm_gz = workspace.path("distribution.cqm.gz");
    ASSERT_EQ(floppy::run("dsktrans -itype raw -otype imd " + floppy::quote(image) + " " +
                          floppy::quote(imd) + " 2>/dev/null"),
              0);
    ASSERT_TRUE(
        floppy::write_file(td0, image_writers::teledisk_from_raw(floppy::read_file(image), {40, 2, 9})));
    std::string cqm = workspace.path("distribution.cqm");
    ASSERT_EQ(floppy::run("dsktrans -itype raw -otype copyqm " + floppy::quote(image) + " " +
                          floppy::quote(cqm) + " 2>/dev/null"),
              0);
    // Run through sh -c because the output redirection needs a shell.
    ASSERT_EQ(
        floppy::run("sh -c " + floppy::quote("gzip -c " + floppy::quote(cqm) + " >" + floppy::quote(cqm_gz))),
        0);

    std::map<std::string, std::string> expected;
    // Expected digests come from floppy::contents_for for each name and size given to
    // builder.copy.
    for (const auto& [name, size] : std::vector<std::pair<std::string, uint32_t>>{
             {"GO.BAT", 12}, {"KESTLE66.EXE", 70000}, {"INSTALL.EXE", 9000}, {"README.TXT", 700}})
        expected[name] = digest(floppy::contents_for(name, size));
    // Each of the four forms of the same diskette serves as drive A: in turn.
    for (const std::string& distribution : {image, imd, td0, cqm_gz}) {
        SCOPED_TRACE(distribution);
        Installation installation;
        installation.environment = {{"KESTLE_DRIVE_A", distribution}};
        HeadlessRun run = installation.run("x");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error;
        EXPECT_EQ(run.exit_status, 0);
        // Only the copy count and the ending are checked; lines before them are not compared.
        EXPECT_NE(run.console.find("        4 file(s) copied\r\n" + COMPLETED), std::string::npos)
            << run.console;
        EXPECT_EQ(files_in(installation.c / "kestle"), expected);
    }
}

}  // namespace
