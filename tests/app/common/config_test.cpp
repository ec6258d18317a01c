// kestl.ini byte for byte after each change, whatever it held before, and
// the data-path dialog.
#include "app/common/config.h"

#include <filesystem>
#include <string>

#include "app/common/printer.h"
#include "tests/support/app_fixture.h"

namespace {

// The data-path line is row 21 of a snapshot's text, counted from zero; callers compare only its
// start, because the frame's right side moves with the path's length.
std::string data_path_line(const HeadlessScreen& s) {
    return s.text[21];
}

// A row of the data-path dialog: its borders around 48 cells.
std::string framed(const std::string& inside) {
    // Pads the text with blanks to 48 cells between two │ borders, giving the 50 cells that
    // cells_of(row, 15, 50) reads; the text must not exceed 48 cells.
    return "│" + inside + std::string(48 - inside.size(), ' ') + "│";
}

// Each case starts the program once with the given kestl.ini, or with none, and checks both the
// file left afterwards and the path shown. The file holds a path, a blank and one printer digit. A
// bad path falls back to D:\WORK but keeps a valid digit, and a bad digit becomes 0. Only the
// first digit counts, so "D:\DATA 25" is written back as "D:\DATA 2".
TEST(Configuration, EveryStartLeavesASoundFileWhateverItHeld) {
    struct Case {
        const char* what;
        bool present;
        std::string before;
        std::string after;
        std::string shown;  // on the data-path line, after "Current Data path is "
    };
    // The "longest path" case is written back unchanged, while one character more, in "path too
    // long", sends the whole path back to D:\WORK.
    const std::string long_path = "D:\\" + std::string(62, 'P');  // 65 characters
    const Case cases[] = {
        {"missing: a first run", false, "", "D:\\WORK 0", "D:\\WORK"},
        {"empty", true, "", "D:\\WORK 0", "D:\\WORK"},
        {"as written", true, "D:\\DATA 1", "D:\\DATA 1", "D:\\DATA"},
        {"hand-edited", true, "\r\n  d:\\data\\ \t3\r\nmore", "d:\\data 3", "d:\\data"},
        {"no printer type", true, "D:\\DATA", "D:\\DATA 0", "D:\\DATA"},
        {"printer digit out of range", true, "D:\\DATA 7", "D:\\DATA 0", "D:\\DATA"},
        {"printer type not a digit", true, "D:\\DATA x", "D:\\DATA 0", "D:\\DATA"},
        {"printer type of two digits", true, "D:\\DATA 25", "D:\\DATA 2", "D:\\DATA"},
        {"root of a drive", true, "C:\\ 1", "C: 1", "C:"},
        {"trailing backslashes", true, "D:\\DATA\\\\ 1", "D:\\DATA 1", "D:\\DATA"},
        {"letters beyond ASCII", true, "D:\\\x8EPFEL 1", "D:\\\x8EPFEL 1", "D:\\ÄPFEL"},
        // Cut at 47 characters, of which the date shows the first 43.
        {"longest path", true, long_path + " 1", long_path + " 1", long_path.substr(0, 43) + "┤ 03/01/90 ├┘"},
        {"path too long", true, long_path + "Q 2", "D:\\WORK 2", "D:\\WORK"},
        {"control characters", true, std::string("\x01\x02\xff\x00junk 1", 10), "D:\\WORK 1", "D:\\WORK"},
        {"binary", true, std::string("\xff\xfe\x00\x00\x1b", 5), "D:\\WORK 0", "D:\\WORK"},
        {"one endless word", true, std::string(4000, 'A'), "D:\\WORK 0", "D:\\WORK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Scenario scenario;
        // With present false no file is written, which the first case treats as a first run; an
        // empty file gives the same result.
        if (c.present) scenario.write_ini(c.before);
        HeadlessRun run = scenario.run(SPLASH_KEY + "{Snap}q");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        EXPECT_EQ(scenario.ini(), c.after);
        ASSERT_EQ(run.snapshots.size(), 1u);
        std::string line = "└┤ Current Data path is " + c.shown;
        // Only the "longest path" case has ┤ in shown. Its path runs into the date at the right of
        // the frame, so the closing " ├" is not added, and only the first 43 of its 65 characters
        // are shown.
        if (c.shown.find("┤") == std::string::npos) line += " ├";
        EXPECT_TRUE(data_path_line(run.snapshots[0]).starts_with(line)) << data_path_line(run.snapshots[0]);
    }
}

// Started from A:\, a saved drive of B, ? or @ is written back as B, while A, C and lower-case c
// stay as they are. With no file the default is "A: 0" rather than D:\WORK. Started from D:\WORK,
// "?:" is kept.
TEST(Configuration, StartedFromDriveAADataPathBelowCIsTakenToBeOnB) {
    struct Case {
        const char* start;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"A:\\", "B:\\DATA 1", "B:\\DATA 1"},
        {"A:\\", "?:\\DATA 1", "B:\\DATA 1"},
        {"A:\\", "@:\\DATA 1", "B:\\DATA 1"},
        {"A:\\", "A:\\DATA 1", "A:\\DATA 1"},
        {"A:\\", "C:\\DATA 1", "C:\\DATA 1"},
        {"A:\\", "c:\\data 1", "c:\\data 1"},
        {"A:\\", nullptr, "A: 0"},
        {"D:\\WORK", "?:\\DATA 1", "?:\\DATA 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " " + (c.before ? c.before : "(none)"));
        Scenario scenario;
        scenario.environment = {{"KESTLE_DRIVE_A", scenario.dir / "work"}};
        scenario.start = c.start;
        if (c.before) scenario.write_ini(c.before);
        HeadlessRun run = scenario.run(SPLASH_KEY + "q");
        ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
        EXPECT_EQ(scenario.ini(), c.after);
    }
}

// The dialog: a 50 x 9 window centred at row 8 (columns 15-64); the drive
// field at column 40 of row 10, the pathname at columns 40-60 of row 11.
TEST(DataPathDialog, ShowsItsFieldsAndMakesTheDirectories) {
    // After u and s the dialog is up. d and Enter fill the drive and move to the pathname. x, then
    // Down (which beeps), then Up return to the drive. Enter, Del and "data\sub\" with Enter then
    // save the new path.
    Scenario scenario;
    HeadlessRun run = scenario.run(SPLASH_KEY + "us{Snap}d{Enter}{Snap}x{Down}{Up}{Snap}{Enter}" +
                                   "{Del}data\\sub\\{Enter}{Snap}rq");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 4u);

    const HeadlessScreen& dialog = run.snapshots[0];
    // The window's left column is 15, so every 50-cell row is read from there: border, current
    // path, the two fields, divider and key help.
    EXPECT_EQ(cells_of(dialog.text[8], 15, 2), "┌─") << shown(dialog);
    EXPECT_EQ(cells_of(dialog.text[9], 15, 50), framed("             Current path = D:\\WORK"));
    EXPECT_EQ(cells_of(dialog.text[10], 15, 50), framed("   Enter drive letter: [_]"));
    EXPECT_EQ(cells_of(dialog.text[11], 15, 50), framed("       Enter pathname: "));
    EXPECT_EQ(cells_of(dialog.text[13], 15, 3), "╞══");
    EXPECT_EQ(cells_of(dialog.text[13], 62, 3), "══╡");
    EXPECT_EQ(cells_of(dialog.text[14], 15, 50), "│ ESC>Quit                      <ENTER>Continue  │");
    EXPECT_TRUE(dialog.cursor_visible);
    EXPECT_EQ(dialog.cursor_col, 40);
    EXPECT_EQ(dialog.cursor_row, 10);

    const HeadlessScreen& pathname = run.snapshots[1];
    EXPECT_EQ(cells_of(pathname.text[10], 39, 3), "[D]") << shown(pathname);
    // Each cell takes two hex characters, so offset 80 is column 40, the drive letter just
    // entered.
    EXPECT_EQ(pathname.attributes[10].substr(80, 2), "1F");  // edited: white on blue
    EXPECT_EQ(cells_of(pathname.text[11], 39, 23), "[_____________________]");
    EXPECT_EQ(pathname.cursor_col, 40);
    EXPECT_EQ(pathname.cursor_row, 11);

    const HeadlessScreen& back_to_drive = run.snapshots[2];  // Down beeps, Up goes back
    EXPECT_EQ(back_to_drive.cursor_col, 40);
    EXPECT_EQ(back_to_drive.cursor_row, 10);
    // The x typed into the pathname stays, raised to X by the line editor, when Up goes back to
    // the drive field.
    EXPECT_EQ(cells_of(back_to_drive.text[11], 39, 5), "[X___");

    const HeadlessScreen& done = run.snapshots[3];
    EXPECT_FALSE(on_screen(done, "Current path =")) << shown(done);
    EXPECT_TRUE(on_screen(done, "┤ Database Utilities Vorn ├"));
    // The trailing backslash is dropped and the first letter raised, so "data\sub\" becomes
    // D:\Data\sub; the one beep counted below is the Down on the pathname.
    EXPECT_TRUE(data_path_line(done).starts_with("└┤ Current Data path is D:\\Data\\sub ├")) << shown(done);
    EXPECT_FALSE(done.cursor_visible);
    EXPECT_EQ(run.beeps, 1);
    EXPECT_EQ(scenario.ini(), "D:\\Data\\sub 0");
    EXPECT_TRUE(std::filesystem::is_directory(scenario.dir / "data/sub"));  // new names in lower case
}

// An empty pathname saves the bare drive, "D:" with no backslash, which is also how a drive's root
// is written back.
TEST(DataPathDialog, EmptyPathnameGivesTheRootOfTheDrive) {
    Scenario scenario;
    HeadlessRun run = scenario.run(SPLASH_KEY + "usd{Enter}{Enter}rq");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(scenario.ini(), "D: 0");
}

// Esc on the still-empty drive field leaves the dialog open, as the first snapshot shows; once d
// is typed, Esc closes it and kestl.ini keeps its old path.
TEST(DataPathDialog, EscCancelsOnlyOnceADriveIsGiven) {
    Scenario scenario;
    HeadlessRun run = scenario.run(SPLASH_KEY + "us{Enter}{Esc}{Snap}d{Esc}{Snap}rq");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_TRUE(on_screen(run.snapshots[0], "Enter drive letter: [_]")) << shown(run.snapshots[0]);
    EXPECT_FALSE(on_screen(run.snapshots[1], "Enter drive letter:")) << shown(run.snapshots[1]);
    EXPECT_EQ(run.beeps, 2);
    EXPECT_EQ(scenario.ini(), "D:\\WORK 0");
}

// Drive q with pathname x cannot be made. The message fills row 23 with the bottom box hidden, and
// a blank key clears it. The dialog then returns still holding [Q] and [X___, and Esc cancels it,
// leaving the file as it was.
TEST(DataPathDialog, APathThatCannotBeMadeAsksAgainWithTheSameAnswers) {
    Scenario scenario;
    HeadlessRun run = scenario.run(SPLASH_KEY + "usq{Enter}x{Enter}{Snap} {Snap}{Enter}{Snap}{Esc}rq");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    ASSERT_EQ(run.snapshots.size(), 3u);
    const HeadlessScreen& failed = run.snapshots[0];
    EXPECT_TRUE(failed.text[23].starts_with(" Path not found/Unable to create directory ...  "))
        << shown(failed);
    EXPECT_EQ(cells_of(failed.text[22], 0, 3), "░╞═");  // the bottom box is off the screen
    const HeadlessScreen& again = run.snapshots[1];
    EXPECT_EQ(cells_of(again.text[10], 39, 3), "[Q]") << shown(again);
    EXPECT_EQ(cells_of(again.text[22], 0, 1), "╔");  // and back
    EXPECT_EQ(cells_of(run.snapshots[2].text[11], 39, 5), "[X___") << shown(run.snapshots[2]);
    EXPECT_EQ(scenario.ini(), "D:\\WORK 0");
}

TEST(DataPathDialog, KestlIniStaysInTheStartDirectoryAfterChangingIntoOthers) {
    Scenario scenario;
    std::filesystem::create_directories(scenario.dir / "old/deep");
    // The first change enters D:\OLD and D:\OLD\DEEP, which exist; the second
    // dialog is cancelled, which reads the configuration again.
    HeadlessRun run = scenario.run(SPLASH_KEY + "usd{Enter}old\\deep{Enter}sd{Esc}{Snap}rq");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error << shown(run.screen);
    EXPECT_EQ(scenario.ini(), "D:\\Old\\deep 0");
    // kestl.ini is not written into the data directory the program changed into.
    EXPECT_FALSE(scenario.dir.exists("old/deep/kestl.ini"));
    ASSERT_EQ(run.snapshots.size(), 1u);
    EXPECT_TRUE(data_path_line(run.snapshots[0]).starts_with("└┤ Current Data path is D:\\Old\\deep ├"));
    EXPECT_EQ(scenario.directory_after(), "D:\\WORK");
}

}  // namespace

namespace {

class PrinterSelection : public FrameTest {};

// The fixture's data path is D:, so choosing type 3 writes "D: 3"; each control string is compared
// with its index printed on failure.
TEST_F(PrinterSelection, LoadsTheTypesNameAndControlStringsAndWritesTheFile) {
    select_printer(3);
    EXPECT_STREQ(printer_name, "Toshiba P321/351");
    const char* toshiba[] = {"\x1B\x21", "\x1B\x22",     "\x1B\x5B", "\x1B\x5D",    "\x1B\x4B\x02",
                             "\x1B\x4D", "\x1B\x49\x01", "\x1B\x4A", "\x1B\x1A\x49"};
    for (int i = 0; i < PRINTER_CODE_COUNT; ++i) EXPECT_STREQ(printer_codes[i], toshiba[i]) << i;
    EXPECT_EQ(dir.read("kestl.ini"), "D: 3");

    // A type out of range falls back to type 0, loading its name and codes and writing 0 to the
    // file.
    select_printer(7);
    EXPECT_EQ(printer_type, 0);
    EXPECT_STREQ(printer_name, "Epson Compatible");
    EXPECT_STREQ(printer_codes[DOUBLE_ON], "\x1B\x57\x01");
    EXPECT_STREQ(printer_codes[DOUBLE_OFF], "\x1B\x57");  // sent with its zero: ESC W 0
    EXPECT_EQ(dir.read("kestl.ini"), "D: 0");
}

}  // namespace
