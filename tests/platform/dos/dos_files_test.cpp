#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/bios/shutdown.h"
#include "platform/dos/dos.h"
#include "platform/dos/short_names.h"
#include "platform/headless/temp_dir.h"

namespace {

class DosFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dos_boot();
        ASSERT_EQ(dos_map_drive('T', dir.path().c_str()), 0);
        ASSERT_EQ(dos_set_current("T:\\"), 0);
    }
    void TearDown() override { dos_set_critical_handler(nullptr); }

    // Returns either the host path or "error N", so one table can check successes and failures
    // alike.
    std::string host_of(const char* path) {
        char host[1024];
        int error = dos_host_path(path, host, sizeof host);
        return error ? "error " + std::to_string(error) : std::string(host);
    }
    // Returns the create or write error, or -1 for a short write, and 0 only when every byte was
    // written. The handle is closed even after a failed write.
    int write_file(const char* path, const std::string& bytes) {
        int16_t handle;
        if (int error = dos_create(path, 0, &handle)) return error;
        uint16_t done = 0;
        int error = dos_write(handle, bytes.data(), static_cast<uint16_t>(bytes.size()), &done);
        dos_close(handle);
        return error ? error : (done == bytes.size() ? 0 : -1);
    }
    std::string read_file(const char* path) {
        int16_t handle;
        if (dos_open(path, DOS_OPEN_READ, &handle) != 0) return "<missing>";
        std::string bytes;
        char buffer[7];
        uint16_t done;
        while (dos_read(handle, buffer, sizeof buffer, &done) == 0 && done > 0) bytes.append(buffer, done);
        dos_close(handle);
        return bytes;
    }

    TempDir dir;
};

TEST_F(DosFiles, ResolvesDosNamesToHostNames) {
    dir.write("Data/readme.txt", "x");
    dir.write("Data/Sub Dir/deep.dat", "y");
    dir.write("UPPER.TXT", "z");
    std::string alias = short_names_of({"Sub Dir"})[0];
    std::string root = dir.path();
    struct Case {
        std::string dos;
        std::string host;
    } cases[] = {
        {"T:\\DATA\\README.TXT", root + "/Data/readme.txt"},
        {"t:/data/readme.txt", root + "/Data/readme.txt"},
        {"T:\\Data\\.\\readme.txt", root + "/Data/readme.txt"},
        {"T:\\DATA\\..\\DATA\\README.TXT", root + "/Data/readme.txt"},
        {"T:\\DATA\\README.TXT.", root + "/Data/readme.txt"},
        {"T:\\DATA\\" + alias + "\\DEEP.DAT", root + "/Data/Sub Dir/deep.dat"},
        {"T:\\DATA\\sub dir\\DEEP.DAT", root + "/Data/Sub Dir/deep.dat"},
        {"T:\\upper.txt", root + "/UPPER.TXT"},
        {"DATA\\README.TXT", root + "/Data/readme.txt"},
        {"T:\\", root},
        {"T:\\DATA\\NEWFILE.TXT", root + "/Data/newfile.txt"},
        {"T:\\DATA\\longfilename.text", root + "/Data/longfile.tex"},
        {"T:\\..\\X", "error 3"},
        {"T:\\NOPE\\X", "error 3"},
        {"T:\\DATA\\README.TXT\\X", "error 3"},
        {"T:\\A\\\\B", "error 3"},
        {"1:\\X", "error 15"},
        {"Z:\\X", "error 15"},
    };
    for (const Case& c : cases) EXPECT_EQ(host_of(c.dos.c_str()), c.host) << c.dos;
}

// Every spelling of one host file gives one identity; other files, other ones.
TEST_F(DosFiles, TellsTheSameHostFileUnderEveryName) {
    dir.write("Data/readme.txt", "x");
    dir.write("Data/other.txt", "y");
    dir.write("Data/longfilename.text", "z");
    // A hard link, a symbolic link to the file and one to its directory: each must give readme's
    // identity.
    ASSERT_EQ(link((dir / "Data/readme.txt").c_str(), (dir / "hard.txt").c_str()), 0);
    ASSERT_EQ(symlink("Data/readme.txt", (dir / "soft.txt").c_str()), 0);
    ASSERT_EQ(symlink("Data", (dir / "linked").c_str()), 0);
    // U: over the same directory by a relative host path.
    std::string relative = std::filesystem::relative(dir.path(), std::filesystem::current_path()).string();
    ASSERT_EQ(dos_map_drive('U', relative.c_str()), 0);
    DosFileIdentity readme;
    ASSERT_EQ(dos_file_identity("T:\\DATA\\README.TXT", &readme), 0);
    struct Case {
        const char* path;
        int error;
        bool same;
    } cases[] = {
        {"t:/data/readme.txt", 0, true},
        {"U:\\DATA\\README.TXT", 0, true},
        {"T:\\DATA\\..\\DATA\\README.TXT.", 0, true},
        {"T:\\HARD.TXT", 0, true},
        {"T:\\SOFT.TXT", 0, true},
        {"T:\\LINKED\\README.TXT", 0, true},
        {"T:\\DATA\\OTHER.TXT", 0, false},
        {"T:\\DATA", 0, false},
        {"T:\\DATA\\NOSUCH.TXT", DOSERR_FILE_NOT_FOUND, false},
        {"T:\\NODIR\\README.TXT", DOSERR_PATH_NOT_FOUND, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        DosFileIdentity identity;
        EXPECT_EQ(dos_file_identity(c.path, &identity), c.error);
        if (c.error == 0) {
            // The directory DATA and OTHER.TXT both exist but are other files, so they must
            // compare unequal.
            EXPECT_EQ(identity == readme, c.same);
        }
    }
    DosFileIdentity longname, alias;
    ASSERT_EQ(dos_file_identity("T:\\DATA\\longfilename.text", &longname), 0);
    std::string alias_path = "T:\\DATA\\" + short_names_of({"longfilename.text"})[0];
    ASSERT_EQ(dos_file_identity(alias_path.c_str(), &alias), 0);
    EXPECT_EQ(longname, alias);
}

TEST_F(DosFiles, ReadsWritesSeeksAndTruncates) {
    int16_t handle;
    ASSERT_EQ(dos_create("T:\\FILE.BIN", 0, &handle), 0);
    // DOS keeps handles 0 to 4 for its standard devices, so a new file gets 5 or above.
    EXPECT_GE(handle, 5);
    uint16_t done;
    ASSERT_EQ(dos_write(handle, "hello world", 11, &done), 0);
    EXPECT_EQ(done, 11);
    int32_t position;
    ASSERT_EQ(dos_seek(handle, 0, DOS_SEEK_END, &position), 0);
    EXPECT_EQ(position, 11);
    ASSERT_EQ(dos_seek(handle, 6, DOS_SEEK_SET, &position), 0);
    char buffer[16] = {};
    ASSERT_EQ(dos_read(handle, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(std::string(buffer, done), "world");
    ASSERT_EQ(dos_read(handle, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 0);  // end of file
    // From offset 11 (after two reads that reached the end), -6 lands on 5; the zero-byte write
    // then cuts the file to "hello".
    ASSERT_EQ(dos_seek(handle, -6, DOS_SEEK_CUR, &position), 0);
    EXPECT_EQ(position, 5);
    ASSERT_EQ(dos_write(handle, "", 0, &done), 0);  // a write of 0 bytes truncates
    EXPECT_EQ(dos_seek(handle, -1, DOS_SEEK_SET, &position), DOSERR_SEEK);
    ASSERT_EQ(dos_close(handle), 0);
    EXPECT_EQ(dos_close(handle), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dir.read("file.bin"), "hello");

    // A write past the end extends the file with zeros, as DOS does.
    ASSERT_EQ(dos_open("T:\\FILE.BIN", DOS_OPEN_READ_WRITE, &handle), 0);
    // Seeking to 8 in a 5-byte file and writing one byte leaves offsets 5 to 7 as zeros, 9 bytes
    // in all.
    ASSERT_EQ(dos_seek(handle, 8, DOS_SEEK_SET, nullptr), 0);
    ASSERT_EQ(dos_write(handle, "!", 1, &done), 0);
    dos_close(handle);
    EXPECT_EQ(dir.read("file.bin"), std::string("hello\0\0\0!", 9));
}

TEST_F(DosFiles, ReportsDosErrorCodes) {
    ASSERT_EQ(write_file("T:\\EXISTS.TXT", "x"), 0);
    ASSERT_EQ(dos_make_directory("T:\\DIR"), 0);
    int16_t handle;
    EXPECT_EQ(dos_open("T:\\MISSING.TXT", DOS_OPEN_READ, &handle), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_open("T:\\NODIR\\X.TXT", DOS_OPEN_READ, &handle), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_open("T:\\DIR", DOS_OPEN_READ, &handle), DOSERR_ACCESS_DENIED);
    // 7 is not one of the open access modes.
    EXPECT_EQ(dos_open("T:\\EXISTS.TXT", 7, &handle), DOSERR_INVALID_ACCESS);
    EXPECT_EQ(dos_create_new("T:\\EXISTS.TXT", 0, &handle), DOSERR_FILE_EXISTS);
    EXPECT_EQ(dos_create("T:\\*.TXT", 0, &handle), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_create("T:\\NODIR\\X.TXT", 0, &handle), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_delete("T:\\MISSING.TXT"), DOSERR_FILE_NOT_FOUND);
    EXPECT_EQ(dos_delete("T:\\DIR"), DOSERR_ACCESS_DENIED);
    // Making a directory that already exists is refused as access denied, not as file exists.
    EXPECT_EQ(dos_make_directory("T:\\DIR"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(dos_remove_directory("T:\\NODIR"), DOSERR_PATH_NOT_FOUND);

    ASSERT_EQ(dos_open("T:\\EXISTS.TXT", DOS_OPEN_READ, &handle), 0);
    uint16_t done;
    // The handle was opened read-only, so writing through it is refused.
    EXPECT_EQ(dos_write(handle, "y", 1, &done), DOSERR_ACCESS_DENIED);
    dos_close(handle);
    EXPECT_EQ(dos_read(99, nullptr, 0, &done), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dos_read(1, nullptr, 0, &done), DOSERR_INVALID_HANDLE);
}

TEST_F(DosFiles, CreateTruncatesAndDeleteRemoves) {
    ASSERT_EQ(write_file("T:\\A.TXT", "long contents"), 0);
    // The lower-case name opens the same host file, and creating it again truncates it.
    ASSERT_EQ(write_file("t:\\a.txt", "new"), 0);
    EXPECT_EQ(read_file("T:\\A.TXT"), "new");
    EXPECT_TRUE(dir.exists("a.txt"));
    ASSERT_EQ(dos_delete("T:\\A.TXT"), 0);
    EXPECT_FALSE(dir.exists("a.txt"));
}

TEST_F(DosFiles, RenameRefusesAnExistingTargetAndAnotherDrive) {
    ASSERT_EQ(write_file("T:\\OLD.DB", "old"), 0);
    ASSERT_EQ(write_file("T:\\TAKEN.DB", "taken"), 0);
    // An existing target is refused and neither file changes.
    EXPECT_EQ(dos_rename("T:\\OLD.DB", "T:\\TAKEN.DB"), DOSERR_ACCESS_DENIED);
    EXPECT_EQ(read_file("T:\\OLD.DB"), "old");
    EXPECT_EQ(read_file("T:\\TAKEN.DB"), "taken");
    // A rename cannot move a file to another drive.
    EXPECT_EQ(dos_rename("T:\\OLD.DB", "C:\\OLD.DB"), DOSERR_NOT_SAME_DEVICE);
    EXPECT_EQ(dos_rename("T:\\MISSING.DB", "T:\\NEW.DB"), DOSERR_FILE_NOT_FOUND);
    ASSERT_EQ(dos_make_directory("T:\\SUB"), 0);
    ASSERT_EQ(dos_rename("T:\\OLD.DB", "T:\\SUB\\NEW.DB"), 0);
    EXPECT_EQ(read_file("T:\\SUB\\NEW.DB"), "old");
    EXPECT_FALSE(dir.exists("old.db"));
    // A directory can be renamed too, and its contents move with it.
    ASSERT_EQ(dos_rename("T:\\SUB", "T:\\RENAMED"), 0);
    EXPECT_TRUE(dir.exists("renamed/new.db"));
}

TEST_F(DosFiles, AttributesTellFilesDirectoriesAndHiddenNames) {
    dir.write("plain.txt", "");
    dir.write(".hidden", "");
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0777), 0);
    uint16_t attributes = 0;
    ASSERT_EQ(dos_get_attributes("T:\\PLAIN.TXT", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_ARCHIVE);
    ASSERT_EQ(dos_get_attributes("T:\\FOLDER", &attributes), 0);
    EXPECT_EQ(attributes, DOS_ATTR_DIRECTORY);
    ASSERT_EQ(dos_get_attributes("T:\\.hidden", &attributes), 0);
    // A host name that starts with '.' is reported hidden as well as archive.
    EXPECT_EQ(attributes, DOS_ATTR_ARCHIVE | DOS_ATTR_HIDDEN);
    EXPECT_EQ(dos_get_attributes("T:\\NONE", &attributes), DOSERR_FILE_NOT_FOUND);
}

TEST_F(DosFiles, KeepsACurrentDirectoryPerDrive) {
    ASSERT_EQ(dos_make_directory("T:\\WORK"), 0);
    ASSERT_EQ(dos_make_directory("T:\\WORK\\Inner"), 0);
    ASSERT_EQ(dos_set_directory("t:\\work\\inner"), 0);
    char buffer[64];
    ASSERT_EQ(dos_get_directory(0, buffer), 0);
    EXPECT_STREQ(buffer, "WORK\\INNER");
    ASSERT_EQ(dos_get_directory(20, buffer), 0);  // T: by number
    EXPECT_STREQ(buffer, "WORK\\INNER");
    // dos_get_drive is zero-based, 'T' - 'A' = 19, while dos_get_directory takes 0 for the current
    // drive and 1 for A:.
    EXPECT_EQ(dos_get_drive(), 'T' - 'A');
    // The relative name is created in the current directory, WORK\INNER.
    ASSERT_EQ(write_file("HERE.TXT", "h"), 0);
    EXPECT_TRUE(dir.exists("work/inner/here.txt"));
    EXPECT_EQ(dos_set_directory("T:\\NOWHERE"), DOSERR_PATH_NOT_FOUND);
    EXPECT_EQ(dos_set_directory("T:\\WORK\\INNER\\HERE.TXT"), DOSERR_PATH_NOT_FOUND);
    // The current directory cannot be removed; once the current directory moves up to WORK, the
    // removal goes through.
    EXPECT_EQ(dos_remove_directory("T:\\WORK\\INNER"), DOSERR_REMOVE_CURRENT_DIRECTORY);
    ASSERT_EQ(dos_set_directory(".."), 0);
    ASSERT_EQ(dos_get_directory(0, buffer), 0);
    EXPECT_STREQ(buffer, "WORK");
    ASSERT_EQ(dos_delete("T:\\WORK\\INNER\\HERE.TXT"), 0);
    EXPECT_EQ(dos_remove_directory("T:\\WORK\\INNER"), 0);
    EXPECT_EQ(dos_get_directory(2, buffer), DOSERR_INVALID_DRIVE);  // B: has nothing behind it
}

TEST_F(DosFiles, StartsInTheDriveAndDirectoryOfTheHostWorkingDirectory) {
    dir.write("Some Place/inner/x", "");
    std::string alias = short_names_of({"Some Place"})[0];
    char saved[4096];
    ASSERT_TRUE(getcwd(saved, sizeof saved));
    ASSERT_EQ(chdir((dir / "Some Place/inner").c_str()), 0);
    // With the host working directory inside the mapped directory, boot picks T: as the current
    // drive and the matching directory. The variable and working directory are restored at once,
    // so the checks rely only on what boot recorded.
    setenv("KESTLE_DRIVE_T", dir.path().c_str(), 1);
    dos_boot();
    unsetenv("KESTLE_DRIVE_T");
    ASSERT_EQ(chdir(saved), 0);
    EXPECT_EQ(dos_get_drive(), 'T' - 'A');
    char buffer[64];
    ASSERT_EQ(dos_get_directory(0, buffer), 0);
    // The long host name shows as its short alias, and INNER in upper case.
    EXPECT_EQ(std::string(buffer), alias + "\\INNER");
    ASSERT_EQ(dos_get_directory(3, buffer), 0);  // C: is still the host root
}

// Shared with record_critical. Tests reset these before each call whose count they check.
int critical_calls;
unsigned critical_device;
int critical_code;
int critical_answer;
// When set, a retry answer maps B: onto this host directory first, which stands for inserting a
// diskette.
std::string* map_on_retry;

// Stores what the handler was asked and returns the answer the test chose. device_info carries the
// drive and, at 100h, a write.
int record_critical(unsigned device_info, int error_code) {
    ++critical_calls;
    critical_device = device_info;
    critical_code = error_code;
    if (critical_answer == DOS_CRITICAL_RETRY && map_on_retry) dos_map_drive('B', map_on_retry->c_str());
    return critical_answer;
}

TEST_F(DosFiles, AnEmptyDriveGoesThroughTheCriticalErrorHandler) {
    int16_t handle;
    EXPECT_EQ(dos_open("B:\\X.TXT", DOS_OPEN_READ, &handle), DOSERR_NOT_READY);  // no handler: fails

    dos_set_critical_handler(record_critical);
    critical_calls = 0;
    critical_answer = DOS_CRITICAL_IGNORE;
    EXPECT_EQ(dos_open("B:\\X.TXT", DOS_OPEN_READ, &handle), DOSERR_NOT_READY);
    EXPECT_EQ(critical_calls, 1);
    // Error code 2 is passed for the drive not ready.
    EXPECT_EQ(critical_code, 2);
    EXPECT_EQ(critical_device, 1u);  // drive B, reading

    TempDir diskette;
    diskette.write("X.TXT", "on the diskette");
    std::string host = diskette.path();
    map_on_retry = &host;
    critical_calls = 0;
    critical_answer = DOS_CRITICAL_RETRY;
    // The retry answer makes the open run again after B: was mapped, and it succeeds with a single
    // handler call.
    ASSERT_EQ(dos_open("B:\\X.TXT", DOS_OPEN_READ, &handle), 0);
    EXPECT_EQ(critical_calls, 1);
    dos_close(handle);
    map_on_retry = nullptr;
    dos_map_drive('B', nullptr);

    critical_calls = 0;
    critical_answer = DOS_CRITICAL_IGNORE;
    EXPECT_EQ(dos_create("B:\\Y.TXT", 0, &handle), DOSERR_NOT_READY);
    EXPECT_EQ(critical_device, 0x101u);  // drive B, writing
    EXPECT_EQ(dos_open("Z:\\X.TXT", DOS_OPEN_READ, &handle), DOSERR_INVALID_DRIVE);
    // The count is still 1 from the create: Z: fails as an invalid drive without asking the
    // handler.
    EXPECT_EQ(critical_calls, 1);  // an invalid drive is not a hardware error
}

TEST_F(DosFiles, AbortFailsTheCallAndEndsTheProgramAtItsNextSafePoint) {
    // EXPECT_EXIT runs the block in a child process and expects exit status 2 with the shutdown
    // routine's message on stderr. Exit codes 10 to 13 mark which step went wrong.
    EXPECT_EXIT(
        {
            pc_set_shutdown_routine([](int status) {
                std::fputs("work put in order", stderr);
                std::exit(status);
            });
            static int asked = 0;
            dos_set_critical_handler([](unsigned, int) {
                ++asked;
                return static_cast<int>(DOS_CRITICAL_ABORT);
            });
            int16_t handle;
            if (dos_open("B:\\X.TXT", DOS_OPEN_READ, &handle) != DOSERR_NOT_READY) std::exit(10);
            if (dos_open("B:\\X.TXT", DOS_OPEN_READ, &handle) != DOSERR_NOT_READY) std::exit(11);
            if (asked != 1) std::exit(12);  // once the end is asked for, nobody is asked again
            pc_safe_point();
            std::exit(13);
        },
        ::testing::ExitedWithCode(2), "work put in order");
}

TEST_F(DosFiles, ALockHoldsAgainstEveryOtherHandleUntilUnlockedOrClosed) {
    ASSERT_EQ(write_file("T:\\DATA.DB", "records"), 0);
    int16_t first, second, reader;
    ASSERT_EQ(dos_open("T:\\DATA.DB", DOS_OPEN_READ_WRITE, &first), 0);
    ASSERT_EQ(dos_open("T:\\DATA.DB", DOS_OPEN_READ_WRITE, &second), 0);
    ASSERT_EQ(dos_open("T:\\DATA.DB", DOS_OPEN_READ, &reader), 0);
    ASSERT_EQ(dos_lock(first, 0, 1), 0);
    // Locks are kept per handle, not per program, so a second handle on the same file is refused.
    EXPECT_EQ(dos_lock(second, 0, 1), DOSERR_LOCK_VIOLATION);  // another handle of this very program
    EXPECT_EQ(dos_lock(second, 1, 1), 0);                      // a region of its own
    EXPECT_EQ(dos_lock(reader, 5, 1), DOSERR_ACCESS_DENIED);   // a lock needs a handle open for writing
    char byte;
    uint16_t done = 0;
    EXPECT_EQ(dos_read(reader, &byte, 1, &done), 0);  // locks are advisory: reading goes on
    EXPECT_EQ(done, 1);

    // The child process opens the file on its own and must also be refused byte 0, which shows the
    // lock is held across processes.
    pid_t child = fork();  // another program
    if (child == 0) {
        int16_t handle;
        bool refused = dos_open("T:\\DATA.DB", DOS_OPEN_READ_WRITE, &handle) == 0 &&
                       dos_lock(handle, 0, 1) == DOSERR_LOCK_VIOLATION;
        _exit(refused ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    ASSERT_EQ(dos_unlock(first, 0, 1), 0);
    EXPECT_EQ(dos_lock(second, 0, 1), 0);
    // Closing second releases its lock on byte 0, so first can lock it again.
    EXPECT_EQ(dos_close(second), 0);  // its locks go with it
    EXPECT_EQ(dos_lock(first, 0, 1), 0);
    EXPECT_EQ(dos_commit(first), 0);
    dos_close(first);
    dos_close(reader);
    // After close, commit and lock both report the handle as invalid.
    EXPECT_EQ(dos_commit(first), DOSERR_INVALID_HANDLE);
    EXPECT_EQ(dos_lock(first, 0, 1), DOSERR_INVALID_HANDLE);
}

TEST_F(DosFiles, CountsLogicalDrivesUpToTheHighestMappedLetter) {
    // The count runs to the highest mapped letter: T: is the 20th.
    EXPECT_EQ(dos_logical_drives(), 20);  // T:
    dos_map_drive('T', nullptr);
    EXPECT_EQ(dos_logical_drives(), 5);  // A: to E: at least
    // Selecting drive 2 (C:) returns the logical drive count, 5.
    EXPECT_EQ(dos_set_drive(2), 5);
    EXPECT_EQ(dos_get_drive(), 2);
}

}  // namespace
