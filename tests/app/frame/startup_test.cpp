// Start-up in its order, its aborts, the title screen, the DOS shell, Ctrl-C
// and the orderly shut-down, on the whole program.
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "app/frame/kestle.h"
#include "platform/headless/headless.h"
#include "screen/window.h"
#include "tests/support/app_fixture.h"
#include "tests/support/floppy_image.h"

namespace {

// The main screen as start-up leaves it, with the settings of a first run in D:\WORK.
void expect_main_screen(const HeadlessScreen& s, const std::string& printer = "Epson Compatible") {
    EXPECT_EQ(cells_of(s.text[0], 0, 80), std::string(80, ' ')) << shown(s);
    EXPECT_EQ(s.attributes[0].substr(0, 2), "BB");  // light cyan on light cyan
    EXPECT_TRUE(s.text[1].starts_with("┌──┤ Selected printer is " + printer + " ├──────────────"))
        << shown(s);
    EXPECT_EQ(cells_of(s.text[4], 26, 29), "┌──────┤ Kestle Main ├──────┐") << shown(s);
    EXPECT_EQ(cells_of(s.text[5], 27, 27), "    Catalog a Diskette     ");
    EXPECT_EQ(cells_of(s.text[12], 27, 27), "    QUIT To DOS            ");
    EXPECT_EQ(cells_of(s.text[13], 26, 29), "└───────────────────────────┘");
    EXPECT_TRUE(s.text[21].starts_with("└┤ Current Data path is D:\\WORK ├──")) << shown(s);
    EXPECT_EQ(cells_of(s.text[21], 67, 13), "┤ 03/01/90 ├┘");
    EXPECT_EQ(cells_of(s.text[22], 0, 1), "╔");
    EXPECT_EQ(cells_of(s.text[22], 34, 12), "╡          ╞");
    EXPECT_EQ(cells_of(s.text[23], 0, 1), "║");
    EXPECT_EQ(cells_of(s.text[24], 79, 1), "╝");
}

// Keys are consumed in order: the first {Snap} records the title screen, SPLASH_KEY ends it, the
// second {Snap} records the main screen, and q quits, so exactly two snapshots exist and the run
// exits with 0.
TEST(StartUp, TitleScreenThenMainScreenThenQuitPutsEverythingBack) {
    Scenario scenario;
    HeadlessRun run = scenario.run("{Snap}" + SPLASH_KEY + "{Snap}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(run.exit_status, 0);
    // The run's console and screen are read after quitting.
    ASSERT_EQ(run.snapshots.size(), 2u);

    const HeadlessScreen& title = run.snapshots[0];
    EXPECT_EQ(cells_of(title.text[5], 6, 8), "██   ▄█▀") << shown(title);  // the K tile at 5,4
    EXPECT_EQ(cells_of(title.text[8], 66, 8), "████████");                 // the last E at 65,4
    EXPECT_FALSE(on_screen(title, "Kestle Main"));
    expect_main_screen(run.snapshots[1]);

    // Quitting leaves only the backup reminder on the console and screen, with the menu gone and
    // the cursor shown again; the first run also writes its configuration and ends in the data
    // path.
    EXPECT_EQ(run.console, "\nPlease remember to backup your data files ...\n");
    EXPECT_TRUE(on_screen(run.screen, "Please remember to backup your data files ..."));
    EXPECT_FALSE(on_screen(run.screen, "Kestle Main"));
    EXPECT_TRUE(run.screen.cursor_visible);
    EXPECT_EQ(scenario.ini(), "D:\\WORK 0");
    EXPECT_EQ(scenario.directory_after(), "D:\\WORK");
}

// The title screen discards the key that ends it, so q never reaches the main menu and the run is
// left waiting for another key instead of exiting.
TEST(StartUp, TheKeyThatEndsTheTitleScreenIsSwallowed) {
    Scenario scenario;
    HeadlessRun run = scenario.run("q{Snap}");  // q would quit at the main menu
    ASSERT_EQ(run.end, HeadlessEnd::WaitingForKey) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 1u);
    expect_main_screen(run.snapshots[0]);
}

// Each case breaks one start-up precondition, and in every case the program must exit before a
// configuration file exists.
TEST(StartUp, AbortsBeforeTheConfigurationIsTouched) {
    struct Case {
        const char* what;
        int columns, rows;    // the terminal
        int windows_taken;    // windows made before the program starts
        bool deep_directory;  // started in a directory too deep for the data path
        int status;
        const char* console_begins;  // what the console shows
    };
    const Case cases[] = {
        {"terminal too small", 70, 20, 0, false, 0, "Error in setting video mode .. Aborting"},
        {"no memory for the screens", 0, 0, 240, false, -1, "\n\nNot enough memory\n"},
        {"working directory unusable", 0, 0, 0, true, -1, "Cannont find path: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario;
        if (c.deep_directory) {
            std::string host = "work", dos = "D:\\WORK";
            // Seven components aaaaaaaa to gggggggg are added, so the DOS path grows from 7 to 7 +
            // 7 × 9 = 70 characters while the host directory really exists; only its length can
            // make it unusable.
            for (char letter = 'a'; letter < 'h'; ++letter) {
                host += "/" + std::string(8, letter);
                dos += "\\" + std::string(8, static_cast<char>(letter - 'a' + 'A'));
            }
            std::filesystem::create_directories(scenario.dir / host);
            scenario.start = dos;
        }
        int taken = c.windows_taken;
        // Runs before the program starts: 240 windows of 1×1 whose handles are dropped use up the
        // room the screens need; taken is captured by value because c is scoped to the loop.
        scenario.before = [taken] {
            for (int i = 0; i < taken; ++i) {
                Window* w = nullptr;
                win_create(&w, 1, 1);
            }
        };
        HeadlessOptions options;
        options.display_columns = c.columns;
        options.display_rows = c.rows;
        HeadlessRun run = scenario.run(SPLASH_KEY, options);
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        EXPECT_EQ(run.exit_status, c.status);
        // Only the start of the console is compared, because the path message goes on with the
        // path itself.
        EXPECT_TRUE(run.console.starts_with(c.console_begins)) << run.console;
        EXPECT_FALSE(scenario.has_ini());
    }
}

TEST(StartUp, UnreadableConfigurationEndsTheProgram) {
    Scenario scenario;
    // The directory has the configuration's name, so it is found but cannot be opened as a file;
    // the run must abort with -1 and leave the directory in place.
    std::filesystem::create_directory(scenario.dir / "work/kestl.ini");  // exists, cannot be opened
    HeadlessRun run = scenario.run(SPLASH_KEY + "{Snap}x");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(run.exit_status, -1);
    ASSERT_EQ(run.snapshots.size(), 1u);
    EXPECT_EQ(cells_of(run.snapshots[0].text[23], 0, 42), " Cannot open Kestl.ini file ... Aborting  ");
    // The leading \a is the bell that goes out with the abort message.
    EXPECT_EQ(run.console, "\aCannot open Kestl.ini file ... Aborting\n");
    EXPECT_TRUE(std::filesystem::is_directory(scenario.dir / "work/kestl.ini"));
}

TEST(StartUp, UnwritableConfigurationEndsTheProgramWithMinusOne) {
    // Building a 360K FAT image needs these host tools, so without them the test is skipped, not
    // failed.
    if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
    floppy::Workspace workspace;
    std::string image = workspace.path("a.img");
    floppy::ImageBuilder builder(workspace, image);
    builder.format("mkfs.fat -C {} 360 >/dev/null");
    ASSERT_EQ(builder.failure(), "");

    Scenario scenario;
    // Drive A is mapped to the image file through the environment, and the program starts in that
    // drive's root, so the configuration must be written there.
    scenario.environment = {{"KESTLE_DRIVE_A", image}};
    scenario.start = "A:\\";
    // The image is write-protected: deleting and creating kestl.ini each ask
    // the critical-error question; Ignore lets the call fail.
    HeadlessRun run = scenario.run(SPLASH_KEY + "{Snap}i{Snap}i");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(run.exit_status, -1);
    // There is one snapshot for each critical-error question, and both show the same prompt.
    ASSERT_EQ(run.snapshots.size(), 2u);
    for (const HeadlessScreen& s : run.snapshots)
        EXPECT_TRUE(
            s.text[23].starts_with(" Write protect error... Please correct, │<A>bort│<R>etry│<I>gnore│"))
            << shown(s);
    // The console text is compared whole, so it must have no trailing newline.
    EXPECT_EQ(run.console, "Error in write file A:\\kestl.ini");
}

// A stand-in for the command interpreter that notes how it was called.
std::string make_interpreter(const Scenario& scenario, int status) {
    // The script writes its arguments to the file "called" and exits with the given status; chmod
    // makes it executable so COMSPEC can name it.
    std::string path = scenario.dir / "interpreter";
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" > '" << (scenario.dir / "called") << "'\nexit " << status
                        << "\n";
    chmod(path.c_str(), 0755);
    return path;
}

TEST(DosShell, RunsTheInterpreterAndRebuildsTheMainScreen) {
    Scenario scenario;
    scenario.environment = {{"COMSPEC", make_interpreter(scenario, 0)}};
    // The keys before d change the selected printer, so the screen rebuilt after the shell must
    // show the new printer, not the default.
    HeadlessRun run = scenario.run(SPLASH_KEY + "s{Down*3}{Enter}r" + "d{Snap}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(scenario.dir.read("called"), "/c command\n");
    EXPECT_TRUE(run.console.starts_with("\nType 'EXIT' to return to Kestle\n")) << run.console;
    ASSERT_EQ(run.snapshots.size(), 1u);
    expect_main_screen(run.snapshots[0], "Toshiba P321/351");
}

// A nonzero interpreter status is reported on the bottom row with one beep; a space dismisses it
// and the main screen is redrawn.
TEST(DosShell, AnInterpreterThatFailsIsReported) {
    Scenario scenario;
    scenario.environment = {{"COMSPEC", make_interpreter(scenario, 1)}};
    HeadlessRun run = scenario.run(SPLASH_KEY + "d{Snap} {Snap}q");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 2u);
    const HeadlessScreen& failed = run.snapshots[0];
    EXPECT_TRUE(failed.text[23].starts_with(" Unable to execute Command.com... Press any key "))
        << shown(failed);
    EXPECT_FALSE(on_screen(failed, "Kestle Main"));
    expect_main_screen(run.snapshots[1]);
    EXPECT_EQ(run.beeps, 1);
}

// The trap is tested directly, without a run: two SIGINTs giving two beeps show the handler stays
// installed after its first call, and the default is restored so the test process handles SIGINT
// normally afterwards.
TEST(CtrlC, TheTrapBeepsAndStaysArmed) {
    headless_start();
    install_ctrl_c_trap();
    std::raise(SIGINT);
    std::raise(SIGINT);
    EXPECT_EQ(headless_beeps(), 2);
    std::signal(SIGINT, SIG_DFL);
    headless_stop();
}

}  // namespace
