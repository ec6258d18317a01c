// Directory searches, drives on floppy images, free space, file times, the
// console, programs and the command processor.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <string>
#include <vector>

#include "platform/dos/dos.h"
#include "platform/headless/headless.h"
#include "platform/headless/temp_dir.h"
#include "tests/support/floppy_image.h"

namespace {

class DosServices : public ::testing::Test {
  protected:
    // Each test starts with a headless platform, a booted DOS, and T: mapped to a fresh temporary
    // directory and made current, so paths like T:\X reach files in dir.
    void SetUp() override {
        headless_start();
        dos_boot();
        ASSERT_EQ(dos_map_drive('T', dir.path().c_str()), 0);
        ASSERT_EQ(dos_set_current("T:\\"), 0);
    }
    void TearDown() override {
        // The critical-error handler is cleared before the platform stops, so a handler set by one
        // test does not carry into the next.
        dos_set_critical_handler(nullptr);
        headless_stop();
    }

    // Names found by a search, in the order DOS gives them.
    std::vector<std::string> find_all(const char* pattern, uint16_t attributes) {
        std::vector<std::string> names;
        DosFindRecord record;
        // Any non-zero result ends the loop, including an error from the first call, so a failed
        // search gives an empty list rather than an error.
        for (int error = dos_find_first(pattern, attributes, &record); error == 0;
             error = dos_find_next(&record))
            names.push_back(record.name);
        return names;
    }

    TempDir dir;
};

// The files cover a name with an extension, one without, a dot-file that needs an alias and gets
// the hidden bit, and a subdirectory.
TEST_F(DosServices, FindsEntriesByPatternAndAttributes) {
    dir.write("readme.txt", "1234");
    dir.write("notes.doc", "");
    dir.write("Makefile", "");
    dir.write(".hidden", "");
    dir.write("sub/inner.txt", "");
    // The label is taken when T: is mapped, so the variable is set only around the remapping; the
    // eleven characters of Backups1990 come back split as BACKUPS1.990.
    setenv("KESTLE_LABEL_T", "Backups1990", 1);
    dos_map_drive('T', dir.path().c_str());
    unsetenv("KESTLE_LABEL_T");
    std::string hidden_alias;
    {
        DosFindRecord record;
        // The alias given to .hidden is not predicted; it is taken from the entry whose hidden bit
        // is set, with only that bit in the search mask.
        ASSERT_EQ(dos_find_first("T:\\*.*", DOS_ATTR_HIDDEN, &record), 0);
        do
            if (record.attribute & DOS_ATTR_HIDDEN) hidden_alias = record.name;
        while (dos_find_next(&record) == 0);
    }
    // Mask 0 finds ordinary files, and each added bit lets that kind of entry in as well. 0x3F is
    // all six attribute bits, and the volume bit alone yields only the label.
    struct Case {
        const char* pattern;
        uint16_t attributes;
        std::set<std::string> names;
    } cases[] = {
        {"T:\\*.*", 0, {"MAKEFILE", "NOTES.DOC", "README.TXT"}},
        {"T:\\*.*", DOS_ATTR_DIRECTORY, {"MAKEFILE", "NOTES.DOC", "README.TXT", "SUB"}},
        {"T:\\*.*", 0x3F, {"BACKUPS1.990", "MAKEFILE", "NOTES.DOC", "README.TXT", "SUB", hidden_alias}},
        {"T:\\*", 0, {"MAKEFILE"}},
        {"T:\\*.TXT", 0, {"README.TXT"}},
        {"T:\\?OTES.*", 0, {"NOTES.DOC"}},
        {"T:\\READ*.T?T", 0, {"README.TXT"}},
        {"T:\\*.*", DOS_ATTR_VOLUME, {"BACKUPS1.990"}},
        {"T:\\SUB\\*.*", DOS_ATTR_DIRECTORY, {".", "..", "INNER.TXT"}},
        {"T:\\SUB\\*.*", 0, {"INNER.TXT"}},
        {"T:\\NONE*.*", 0x3F, {}},
        {"T:\\README.TXT", 0, {"README.TXT"}},
    };
    // The set comparison ignores order, while the size check catches a name returned twice.
    for (const Case& c : cases) {
        std::vector<std::string> found = find_all(c.pattern, c.attributes);
        EXPECT_EQ(std::set<std::string>(found.begin(), found.end()), c.names) << c.pattern;
        EXPECT_EQ(found.size(), c.names.size()) << c.pattern;
    }
    DosFindRecord record;
    ASSERT_EQ(dos_find_first("T:\\README.TXT", 0, &record), 0);
    EXPECT_EQ(uint32_t{record.size}, 4u);  // copies: the record is packed
    EXPECT_EQ(uint8_t{record.attribute}, DOS_ATTR_ARCHIVE);
    // README.TXT matched alone, so the next call ends the search. A directory that does not exist
    // is reported as path-not-found rather than as an empty search.
    EXPECT_EQ(dos_find_next(&record), DOSERR_NO_MORE_FILES);
    EXPECT_EQ(dos_find_first("T:\\NOPE\\*.*", 0, &record), DOSERR_PATH_NOT_FOUND);
}

// Two records search at once, and a zeroed record ends cleanly instead of being read. Forty new
// searches then take over the first record's slot, so that record ends too.
TEST_F(DosServices, SearchesGoOnIndependentlyAndStaleRecordsEnd) {
    for (int i = 0; i < 3; ++i) dir.write("f" + std::to_string(i) + ".txt", "");
    DosFindRecord first, second;
    ASSERT_EQ(dos_find_first("T:\\*.TXT", 0, &first), 0);
    ASSERT_EQ(dos_find_first("T:\\F1.TXT", 0, &second), 0);
    EXPECT_EQ(dos_find_next(&second), DOSERR_NO_MORE_FILES);
    EXPECT_EQ(dos_find_next(&first), 0);  // the first search is not disturbed
    DosFindRecord garbage = {};
    EXPECT_EQ(dos_find_next(&garbage), DOSERR_NO_MORE_FILES);
    for (int i = 0; i < 40; ++i) dos_find_first("T:\\*.TXT", 0, &second);  // reuses every slot
    EXPECT_EQ(dos_find_next(&first), DOSERR_NO_MORE_FILES);
}

// The stamp is set and read through the open handle. After the close it must also show in the
// search record, so it stays with the file.
TEST_F(DosServices, KeepsFileDatesAndTimes) {
    int16_t handle;
    ASSERT_EQ(dos_create("T:\\STAMP.TXT", 0, &handle), 0);
    // The date packs years since 1980 in bits 9-15, the month in 5-8 and the day in 0-4, so 10, 3
    // and 7 give 5223. The time holds hours in 11-15, minutes in 5-10 and halved seconds in 0-4,
    // so 4 means 8 seconds.
    uint16_t date = (10 << 9) | (3 << 5) | 7;    // 7 March 1990
    uint16_t time = (20 << 11) | (15 << 5) | 4;  // 20:15:08
    ASSERT_EQ(dos_set_file_time(handle, date, time), 0);
    uint16_t read_date, read_time;
    ASSERT_EQ(dos_get_file_time(handle, &read_date, &read_time), 0);
    EXPECT_EQ(read_date, date);
    EXPECT_EQ(read_time, time);
    dos_close(handle);
    DosFindRecord record;
    ASSERT_EQ(dos_find_first("T:\\STAMP.TXT", 0, &record), 0);
    EXPECT_EQ(uint16_t{record.date}, date);
    EXPECT_EQ(uint16_t{record.time}, time);
}

// Drive numbers start at 1 for A, so T is 20 and 0 means the current drive.
TEST_F(DosServices, ReportsFreeSpaceWithinThirtyTwoBits) {
    uint16_t sectors, available, bytes, total;
    ASSERT_EQ(dos_get_free_space('T' - 'A' + 1, &sectors, &available, &bytes, &total), 0);
    EXPECT_EQ(bytes, 512);
    EXPECT_GE(total, available);
    // The product is formed in 64 bits, so the check itself cannot overflow; the free bytes
    // reported must fit a signed 32-bit count.
    EXPECT_LE(uint64_t{available} * sectors * bytes, uint64_t{INT32_MAX});
    EXPECT_EQ(dos_get_free_space(0, &sectors, &available, &bytes, &total), 0);  // the current drive
    EXPECT_EQ(dos_get_free_space(26, &sectors, &available, &bytes, &total), DOSERR_INVALID_DRIVE);
}

TEST_F(DosServices, GivesTheDateStringOfTheClock) {
    char text[9];
    dos_date_string(text);
    EXPECT_STREQ(text, "03/01/90");
    int year, month, day, weekday;
    dos_get_date(&year, &month, &day, &weekday);
    EXPECT_EQ(year, 1990);
    EXPECT_EQ(weekday, 4);  // a Thursday
}

// An extended key arrives as two reads, a 0 and then its scan code. Three typed keys therefore
// take five reads: 'a', then 0 and 3Bh for F1, then 0 and 48h for Up.
TEST_F(DosServices, ConsoleInputGivesExtendedKeysAsZeroThenScanCode) {
    headless_keys("a{F1}{Up}");
    uint8_t c = 0;
    std::vector<int> got;
    for (int i = 0; i < 5; ++i) {
        ASSERT_EQ(dos_direct_console_input(&c), 1);
        got.push_back(c);
    }
    EXPECT_EQ(got, (std::vector<int>{'a', 0, 0x3B, 0, 0x48}));
    headless_keys("{Del}");
    EXPECT_EQ(dos_console_input(), 0);
    EXPECT_EQ(dos_console_status(), 1);  // the scan code is still waiting
    EXPECT_EQ(dos_console_input(), 0x53);
    // Character 7 is the bell: it counts as one beep and also appears as \a in the console text.
    dos_console_output(7);
    dos_console_write("done");
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(headless_console(), "\adone");
}

// Adds a 360K image labelled DISKONE that holds README.TXT and UTIL\TOOL.COM with fixed sizes and
// timestamps.
class DosOnFloppy : public DosServices {
  protected:
    void SetUp() override {
        DosServices::SetUp();
        // This runs after the base SetUp, so DOS is booted and T: mapped even when the test is
        // skipped here.
        if (!floppy::tools_present()) GTEST_SKIP() << "mkfs.fat or mtools not installed";
        image = workspace.path("disk.img");
        floppy::ImageBuilder builder(workspace, image);
        builder.format("mkfs.fat -C -n DISKONE {} 360 >/dev/null");
        builder.make_directory("UTIL");
        builder.copy("README.TXT", 1500, "1990-03-07 20:15:08");
        builder.copy("UTIL/TOOL.COM", 300, "1991-01-02 03:04:06");
        ASSERT_EQ(builder.failure(), "");
    }

    floppy::Workspace workspace;
    std::string image;
};

TEST_F(DosOnFloppy, ReadsAnImageAsADiskette) {
    dos_map_drive('A', image.c_str());
    std::vector<std::string> root = find_all("A:\\*.*", 0x3F);
    // The order is compared, not just the set: entries come in the image's directory order, with
    // the label first.
    EXPECT_EQ(root, (std::vector<std::string>{"DISKONE", "UTIL", "README.TXT"}));
    EXPECT_EQ(find_all("A:\\UTIL\\*.*", 0x3F), (std::vector<std::string>{".", "..", "TOOL.COM"}));
    int16_t handle;
    // The path is typed in lower case and still opens TOOL.COM.
    ASSERT_EQ(dos_open("a:\\util\\tool.com", DOS_OPEN_READ, &handle), 0);
    char buffer[400];
    uint16_t done;
    // The buffer is larger than the 300-byte file, so done shows how much the file really holds.
    ASSERT_EQ(dos_read(handle, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(std::string(buffer, done), floppy::contents_for("UTIL/TOOL.COM", 300));
    dos_close(handle);
    uint16_t sectors, available, bytes, total;
    ASSERT_EQ(dos_get_free_space(1, &sectors, &available, &bytes, &total), 0);
    EXPECT_EQ(bytes, 512);
    EXPECT_GT(total, 0);
}

TEST_F(DosOnFloppy, FilesOfAnImageHaveNoHostIdentity) {
    dos_map_drive('A', image.c_str());
    DosFileIdentity identity;
    EXPECT_EQ(dos_file_identity("A:\\README.TXT", &identity), DOSERR_INVALID_FUNCTION);
}

// The handlers below are captureless lambdas, so what they record, and the image path they need,
// live in these globals.
int critical_code = -1;
int critical_calls = 0;
const std::string* insert_on_retry = nullptr;

TEST_F(DosOnFloppy, ChangesAreRefusedAsWriteProtectedAndAMissingImageIsNotReady) {
    // Ignore makes the failing call return its DOS error. The codes checked are 0 for
    // write-protect and 2 for drive-not-ready.
    dos_set_critical_handler([](unsigned, int code) {
        critical_code = code;
        ++critical_calls;
        return static_cast<int>(DOS_CRITICAL_IGNORE);
    });
    dos_map_drive('A', image.c_str());
    int16_t handle;
    EXPECT_EQ(dos_create("A:\\NEW.TXT", 0, &handle), DOSERR_WRITE_PROTECT);
    EXPECT_EQ(critical_code, 0);
    EXPECT_EQ(dos_delete("A:\\README.TXT"), DOSERR_WRITE_PROTECT);
    // Opening read-write is allowed; only the write itself is refused.
    ASSERT_EQ(dos_open("A:\\README.TXT", DOS_OPEN_READ_WRITE, &handle), 0);
    uint16_t done;
    EXPECT_EQ(dos_write(handle, "x", 1, &done), DOSERR_WRITE_PROTECT);
    dos_close(handle);

    std::string missing = workspace.path("not-inserted.img");
    dos_map_drive('B', missing.c_str());
    // The count is reset so the check below counts only the handler calls made by this one search.
    critical_calls = 0;
    DosFindRecord record;
    EXPECT_EQ(dos_find_first("B:\\*.*", 0x3F, &record), DOSERR_NOT_READY);
    EXPECT_EQ(critical_code, 2);
    EXPECT_EQ(critical_calls, 1);

    // Retry after the diskette is put in carries on.
    insert_on_retry = &missing;
    // This handler copies the saved image into place, like inserting the diskette, then asks for a
    // retry, so the same search succeeds.
    dos_set_critical_handler([](unsigned, int) {
        floppy::write_file(*insert_on_retry, floppy::read_file(*insert_on_retry + ".src"));
        return static_cast<int>(DOS_CRITICAL_RETRY);
    });
    // The image to insert is saved beside the missing path before the search that calls the
    // handler.
    ASSERT_TRUE(floppy::write_file(missing + ".src", floppy::read_file(image)));
    ASSERT_EQ(dos_find_first("B:\\*.*", 0x3F, &record), 0);
    EXPECT_STREQ(record.name, "DISKONE");
}

// The wildcard copy takes README.TXT but not the UTIL directory, so one file is reported copied.
TEST_F(DosOnFloppy, CopyCommandCopiesFromTheDisketteKeepingTimes) {
    dos_map_drive('A', image.c_str());
    ASSERT_EQ(dos_make_directory("T:\\KESTLE"), 0);
    EXPECT_EQ(dos_system("copy a:\\*.* t:\\kestle"), 0);
    EXPECT_EQ(dir.read("kestle/readme.txt"), floppy::contents_for("README.TXT", 1500));
    DosFindRecord record;
    ASSERT_EQ(dos_find_first("T:\\KESTLE\\README.TXT", 0, &record), 0);
    // The stamp is the 1990-03-07 20:15:08 given to README.TXT when the image was built.
    EXPECT_EQ(uint16_t{record.date}, (10 << 9) | (3 << 5) | 7);
    EXPECT_EQ(uint16_t{record.time}, (20 << 11) | (15 << 5) | 4);
    EXPECT_NE(headless_console().find("A:\\README.TXT"), std::string::npos) << headless_console();
    EXPECT_NE(headless_console().find("1 file(s) copied"), std::string::npos) << headless_console();
    // A pattern that matches nothing makes copy return non-zero and report zero files.
    EXPECT_NE(dos_system("copy a:\\*.xyz t:\\kestle"), 0);
    EXPECT_NE(headless_console().find("0 file(s) copied"), std::string::npos);
}

// A shell line and mode 0755 let the host run the file as a program.
void write_script(const TempDir& dir, const std::string& name, const std::string& body) {
    dir.write(name, "#!/bin/sh\n" + body);
    chmod((dir / name).c_str(), 0755);
}

TEST_F(DosServices, RunsProgramsInTheDosCurrentDirectory) {
    write_script(dir, "prog.exe", "pwd > where.txt; echo \"$1|$2|$#\" > args.txt; exit 3\n");
    ASSERT_EQ(dos_make_directory("T:\\WORK"), 0);
    ASSERT_EQ(dos_set_current("T:\\WORK"), 0);
    // argv[0] names the program. The script sees "one two" as one argument and keeps the empty
    // one, so $# is 2.
    const char* argv[] = {"T:\\PROG.EXE", "one two", "", nullptr};
    int exit_code = -1;
    ASSERT_EQ(dos_exec("T:\\PROG.EXE", argv, &exit_code), 0);
    EXPECT_EQ(exit_code, 3);
    EXPECT_EQ(dir.read("work/args.txt"), "one two||2\n");
    // The program runs in the host directory behind T:\WORK, which is the DOS current directory.
    EXPECT_EQ(dir.read("work/where.txt"), dir.path() + "/work\n");
    EXPECT_EQ(dos_exec("T:\\NONE.EXE", argv, &exit_code), DOSERR_FILE_NOT_FOUND);
}

TEST_F(DosServices, CommandProcessorRunsBatchFilesProgramsAndHostCommands) {
    unsetenv("COMSPEC");
    write_script(dir, "tool.com", "echo tool \"$@\" >> log.txt\n");
    // GO is found as go.bat. Its CRLF lines turn echo off, skip the rem and print "starting". They
    // then run tool.com once by its bare name and once by its full name, and the script appends
    // each call to log.txt.
    dir.write("go.bat", "@echo off\r\nrem a comment\r\necho starting\r\ntool first\r\ntool.com second\r\n");
    EXPECT_EQ(dos_system("GO"), 0);
    EXPECT_EQ(dir.read("log.txt"), "tool first\ntool second\n");
    EXPECT_NE(headless_console().find("starting"), std::string::npos);
    // The test expects this line, with its redirection, semicolon and exit, to run through the
    // host shell, whose exit status is returned.
    EXPECT_EQ(dos_system("echo host > host.txt; exit 4"), 4);
    EXPECT_EQ(dir.read("host.txt"), "host\n");

    write_script(dir, "shell.sh", "echo \"$1 $2\" > comspec.txt\n");
    // A set COMSPEC is run with /c and the whole command line as a single argument, so "$1 $2"
    // writes "/c dir /w".
    setenv("COMSPEC", (dir / "shell.sh").c_str(), 1);
    EXPECT_EQ(dos_system("dir /w"), 0);
    unsetenv("COMSPEC");
    EXPECT_EQ(dir.read("comspec.txt"), "/c dir /w\n");
    setenv("COMSPEC", "C:\\NO\\SUCH\\COMMAND.COM", 1);  // falls back to the built-in processor
    EXPECT_EQ(dos_system("tool third"), 0);
    unsetenv("COMSPEC");
    EXPECT_EQ(dir.read("log.txt"), "tool first\ntool second\ntool third\n");
}

}  // namespace
