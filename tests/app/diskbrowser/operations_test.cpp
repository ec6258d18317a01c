// Delete, copy and move on a host drive: the confirmation and destination
// dialogs, what happens to the files, and the refusals; a copy from a
// diskette image keeps the entry's date and time. DOS gives a file it
// creates on a host drive a lower-case host name.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/catalog/disk_reading.h"
#include "app/diskbrowser/disk_browser.h"
#include "app/diskbrowser/file_operations.h"
#include "tests/app/diskbrowser/browser_fixture.h"

namespace {

const std::string README = "The readme of the diskette.\r\n";
const std::string README_TIME = "1990-03-07 20:15:08";

// Listing of D:\ sorted by name: DATA.BIN, README.TXT, SUB (the bar starts on DATA.BIN).
class Operations : public BrowserTest {
  protected:
    void SetUp() override {
        BrowserTest::SetUp();
        file("DATA.BIN", "data");
        file("README.TXT", README, README_TIME);
        file("SUB/KEEP.TXT", "keep");
    }
    // Sort by name, the bar to README.TXT, then `keys`.
    int on_readme(const std::string& keys) { return browse("D:\\*.*", "{Enter}{Down}" + keys); }
};

TEST_F(Operations, DeleteAsksFirstAndOnlyYesDeletes) {
    struct Case {
        const char* answer;
        bool deleted;
    };
    for (const Case c : {Case{"xn", false}, Case{"N", false}, Case{"y", true}}) {
        SCOPED_TRACE(c.answer);
        file("README.TXT", README, README_TIME);
        size_t shot = headless_snapshots().size();
        EXPECT_EQ(on_readme(std::string("{F1}{Snap}") + c.answer + "{Snap}{Enter}{Snap}{Esc}"), 0);
        const HeadlessScreen& ask = snap(shot);
        for (const char* text : {"┤ DELETE FILE ├", "DELETE   README.TXT", "ARE YOU SURE? <Y/N>"})
            EXPECT_TRUE(on_screen(ask, text)) << text << shown(ask);
        // Back to the sort menu, then the directory read again.
        EXPECT_TRUE(on_screen(snap(shot + 1), "┤ Sort Selection ├")) << shown(snap(shot + 1));
        EXPECT_FALSE(on_screen(snap(shot + 1), "ARE YOU SURE?"));
        std::vector<std::string> left = {"DATA.BIN", "README.TXT", "SUB"};
        if (c.deleted) left = {"DATA.BIN", "SUB"};
        EXPECT_EQ(names(snap(shot + 2)), left);
        EXPECT_EQ(dir.exists("README.TXT"), !c.deleted);
    }
}

TEST_F(Operations, DeleteCopyAndMoveRefuseADirectory) {
    for (const char* key : {"{F1}", "{F2}", "{F3}"}) {
        SCOPED_TRACE(key);
        size_t shot = headless_snapshots().size();
        int beeps = headless_beeps();
        EXPECT_EQ(on_readme(std::string("{Down}") + key + "{Snap} {Snap}{Esc}"), 0);
        EXPECT_EQ(status(snap(shot)), "Cannot perform this operation on ITEM selected ... Press any key");
        EXPECT_EQ(headless_beeps() - beeps, 1);
        EXPECT_EQ(bar(snap(shot + 1)), "SUB");  // the same listing, no sort menu
        EXPECT_EQ(status(snap(shot + 1)), "");
    }
    EXPECT_TRUE(dir.exists("SUB/KEEP.TXT"));
}

TEST_F(Operations, CopyToATypedDestinationKeepsTheSourcesDateAndTime) {
    EXPECT_EQ(on_readme("{F2}{Snap}D:\\COPY.TXT{Enter}{Snap}y{Snap}{Enter}{Snap}{Esc}"), 0);
    const HeadlessScreen& dialog = snap(0);
    for (const char* text : {"┤ COPY FILE ├", "COPY <  README.TXT>",
                             "DESTINATION path> [________________________________________]"})
        EXPECT_TRUE(on_screen(dialog, text)) << text << shown(dialog);
    EXPECT_EQ(status(dialog), "Enter 'DESTINATION PATH & Filename to copy file TO ...");
    // The field's first cell: screen column 29, row 12.
    EXPECT_EQ(dialog.cursor_col, 29);
    EXPECT_EQ(dialog.cursor_row, 12);
    EXPECT_TRUE(on_screen(snap(1), "TO> [D:\\COPY.TXT")) << shown(snap(1));
    EXPECT_EQ(status(snap(1)), "Is TO correct? <Y/N> ... <ESC> cancels");
    EXPECT_TRUE(on_screen(snap(2), "┤ Sort Selection ├"));
    EXPECT_EQ(names(snap(3)), (std::vector<std::string>{"COPY.TXT", "DATA.BIN", "README.TXT", "SUB"}));
    EXPECT_EQ(dir.read("copy.txt"), README);
    EXPECT_EQ(mtime("copy.txt"), README_TIME);
    EXPECT_EQ(dir.read("README.TXT"), README);
}

TEST_F(Operations, TheDestinationIsCompletedFromTheSource) {
    TempDir other;
    std::filesystem::create_directory(other / "SUB");
    dos_map_drive('E', other.path().c_str());
    struct Case {
        const char* typed;
        const char* host;  // where the copy lands (a new host file has a lower-case name)
    };
    const Case cases[] = {
        {"E:", "E/SUB/keep.txt"},      // only a drive: the same directory and name there
        {"E:\\", "E/keep.txt"},        // a directory: the same name there
        {"NEW.TXT", "D/SUB/new.txt"},  // a name: the source's drive and directory
        {"\\TOP.BAK", "D/top.bak"},    // a directory and a name on the source's drive
        {"E:\\SUB\\K.TXT", "E/SUB/k.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(
            browse("D:\\SUB\\*.*", std::string("{Enter}{Down*2}{F2}") + c.typed + "{Enter}y{Enter}{Esc}"), 0);
        std::string host = c.host;
        const TempDir& drive = host[0] == 'E' ? other : dir;
        EXPECT_EQ(drive.read(host.substr(2)), "keep");
    }
    EXPECT_TRUE(dir.exists("SUB/KEEP.TXT"));
}

TEST_F(Operations, CopyOntoItselfIsRefusedAndTheDestinationAskedAgain) {
    // Nothing typed, the same path in other letters, and the host's own name for it.
    file("SUB/longname.text", "long");
    const char* const onto_itself[] = {"", "d:\\readme.txt", "D:\\SUB\\..\\README.TXT."};
    for (const char* typed : onto_itself) {
        SCOPED_TRACE(typed);
        size_t shot = headless_snapshots().size();
        int beeps = headless_beeps();
        EXPECT_EQ(on_readme(std::string("{F2}") + typed +
                            "{Enter}{Snap} {Snap}D:\\TWO.TXT{Enter}{Esc}{Enter}{Esc}"),
                  0);
        EXPECT_EQ(status(snap(shot)), "Cannot COPY FILE onto itself ... Press any key");
        EXPECT_EQ(status(snap(shot + 1)), "Enter 'DESTINATION PATH & Filename to copy file TO ...");
        EXPECT_EQ(headless_beeps() - beeps, 2);  // the refusal, the question
        EXPECT_EQ(dir.read("README.TXT"), README);
    }
    // The alias of a long host name and the long name itself.
    size_t shot = headless_snapshots().size();
    EXPECT_EQ(browse("D:\\SUB\\*.*",
                     "{Enter}{Down*3}{Snap}{F2}D:\\SUB\\longname.text{Enter}{Snap} "
                     "D:\\TWO.TXT{Enter}{Esc}{Enter}{Esc}"),
              0);
    std::string alias = bar(snap(shot));
    EXPECT_TRUE(alias.starts_with("LO") && alias.ends_with("~1.TEX")) << alias;
    EXPECT_EQ(status(snap(shot + 1)), "Cannot COPY FILE onto itself ... Press any key");
    EXPECT_EQ(dir.read("SUB/longname.text"), "long");
    EXPECT_FALSE(dir.exists("two.txt"));  // Esc at the question copies nothing
}

// The same host file under another name: a drive mapped by a relative
// host path, a symbolic link to the file or to its directory, a hard link.
// A copy or move would empty it (and the move then delete it).
TEST_F(Operations, CopyOrMoveOntoTheSameHostFileIsRefused) {
    std::string relative = std::filesystem::relative(dir.path(), std::filesystem::current_path()).string();
    dos_map_drive('E', relative.c_str());
    ASSERT_EQ(symlink("README.TXT", (dir / "SOFT.TXT").c_str()), 0);
    ASSERT_EQ(symlink(".", (dir / "ZLOOP").c_str()), 0);
    ASSERT_EQ(link((dir / "README.TXT").c_str(), (dir / "ZHARD.TXT").c_str()), 0);
    for (const char* key : {"{F2}", "{F3}"}) {
        for (const char* typed :
             {"E:\\README.TXT", "D:\\SOFT.TXT", "D:\\ZLOOP\\README.TXT", "D:\\ZHARD.TXT"}) {
            SCOPED_TRACE(std::string(key) + typed);
            size_t shot = headless_snapshots().size();
            // Refused and asked again; another destination, Esc at the question.
            EXPECT_EQ(
                on_readme(std::string(key) + typed + "{Enter}{Snap} D:\\TWO.TXT{Enter}{Esc}{Enter}{Esc}"), 0);
            EXPECT_EQ(status(snap(shot)), "Cannot COPY FILE onto itself ... Press any key")
                << shown(snap(shot));
            EXPECT_EQ(dir.read("README.TXT"), README);
        }
    }
    EXPECT_EQ(dir.read("ZHARD.TXT"), README);
    EXPECT_EQ(dir.read("SOFT.TXT"), README);
}

TEST_F(Operations, AnExistingTargetIsOverwrittenOnlyAfterYes) {
    for (const char* answer : {"xn", "y"}) {
        SCOPED_TRACE(answer);
        file("ZZ.TXT", "old contents");
        size_t shot = headless_snapshots().size();
        EXPECT_EQ(on_readme(std::string("{F2}D:\\ZZ.TXT{Enter}y{Snap}") + answer + "{Snap}{Enter}{Esc}"), 0);
        EXPECT_EQ(status(snap(shot)), "Target exists .... OVERWRITE? <Y/N> ..");
        EXPECT_TRUE(on_screen(snap(shot + 1), "┤ Sort Selection ├"));
        EXPECT_EQ(dir.read("ZZ.TXT"), answer[0] == 'y' ? README : "old contents");
    }
}

TEST_F(Operations, NoAtTheQuestionAsksAgainInTheSameWindowAndEscCancels) {
    int beeps = headless_beeps();
    EXPECT_EQ(on_readme("{F2}D:\\X1.TXT{Enter}n{Snap}D:\\X2.TXT{Enter}y{Enter}{Esc}"), 0);
    EXPECT_TRUE(on_screen(snap(0), "DESTINATION path> [________________________________________]"))
        << shown(snap(0));
    EXPECT_FALSE(on_screen(snap(0), "TO> ["));
    EXPECT_EQ(headless_beeps() - beeps, 3);  // question, No, question
    EXPECT_FALSE(dir.exists("x1.txt"));
    EXPECT_EQ(dir.read("x2.txt"), README);

    EXPECT_EQ(on_readme("{F3}D:\\X3.TXT{Enter}{Esc}{Snap}{Enter}{Esc}"), 0);
    EXPECT_TRUE(on_screen(snap(1), "┤ Sort Selection ├"));
    EXPECT_FALSE(dir.exists("x3.txt"));
    EXPECT_TRUE(dir.exists("README.TXT"));
}

TEST_F(Operations, MoveCopiesThenDeletesTheSource) {
    EXPECT_EQ(on_readme("{F3}{Snap}D:\\SUB\\MOVED.TXT{Enter}y{Enter}{Snap}{Esc}"), 0);
    EXPECT_TRUE(on_screen(snap(0), "┤ MOVE FILE ├")) << shown(snap(0));
    EXPECT_TRUE(on_screen(snap(0), "MOVE <  README.TXT>"));
    EXPECT_EQ(names(snap(1)), (std::vector<std::string>{"DATA.BIN", "SUB"}));
    EXPECT_FALSE(dir.exists("README.TXT"));
    EXPECT_EQ(dir.read("SUB/moved.txt"), README);
    EXPECT_EQ(mtime("SUB/moved.txt"), README_TIME);
}

TEST_F(Operations, AMoveOntoAFullDiskFailsAndKeepsTheSource) {
    // ZFULL is the host's always-full device: every write to it is short.
    ASSERT_EQ(symlink("/dev/full", (dir / "ZFULL").c_str()), 0);
    int beeps = headless_beeps();
    EXPECT_EQ(on_readme("{F3}D:\\ZFULL{Enter}yy{Snap} {Enter}{Esc}"), 0);
    EXPECT_EQ(cells_of(snap(0).text.at(22), 1, 5), "Error") << shown(snap(0));
    EXPECT_EQ(headless_beeps() - beeps, 3);  // question, target exists, error
    EXPECT_EQ(dir.read("README.TXT"), README);
}

TEST_F(Operations, FilesOfADisketteImageAreCopiedWithTheirDateButNotDeleted) {
    if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    std::string image = make_image(workspace, "games.img", "GAMES", "1990-03-01 10:00:00",
                                   {{"GAME.EXE", 40000, "1991-01-02 13:05:00"}});
    dos_map_drive('A', image.c_str());
    EXPECT_EQ(browse("A:\\*.*", "{Enter}{F2}D:{Enter}y{Enter}{F1}y{Snap} {Enter}{Esc}"), 0);
    EXPECT_EQ(dir.read("game.exe"), floppy::contents_for("GAME.EXE", 40000));
    EXPECT_EQ(mtime("game.exe"), "1991-01-02 13:05:00");
    // An image is read-only: the delete fails.
    EXPECT_EQ(status(snap(0)), "Error in deleting file ... Press any key");
}

TEST_F(Operations, AFileLargerThanTheFreeSpaceIsNotCopied) {
    if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat and mtools are needed";
    dos_map_drive('A', make_image(workspace, "empty.img", "", "", {}).c_str());
    file("BIG.BIN", std::string(400000, 'b'));  // a 360 KB diskette holds less
    int beeps = headless_beeps();
    EXPECT_EQ(browse("D:\\*.*", "{Enter}{F2}A:{Enter}y{Snap} {Snap}{Enter}{Esc}"), 0);
    EXPECT_EQ(status(snap(0)), "Not enough disk space available .. Press any key");
    EXPECT_TRUE(on_screen(snap(1), "┤ Sort Selection ├"));
    EXPECT_EQ(headless_beeps() - beeps, 2);  // the question, the refusal
    DosFindRecord found;
    EXPECT_NE(dos_find_first("A:\\BIG.BIN", 0, &found), 0);
}

TEST_F(Operations, CopyFileReportsWhatWentWrong) {
    EXPECT_EQ(copy_file("D:\\NOSUCH.TXT", "D:\\X.TXT", 1), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(copy_file("D:\\README.TXT", "D:\\NODIR\\X.TXT", 1), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(copy_file("D:\\README.TXT", "D:\\SUB\\R.TXT", 2), 0);
    EXPECT_FALSE(dir.exists("README.TXT"));
    EXPECT_EQ(dir.read("SUB/r.txt"), README);
}

}  // namespace
