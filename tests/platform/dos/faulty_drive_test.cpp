/*
 * Tests a drive wrapper that makes DOS file calls on a mapped directory fail when asked to. Each
 * test boots DOS, maps T: to a fresh temporary directory and wraps it with a wrapper built from a
 * shared FaultPlan. The test sets the plan's failure fields before acting and reads its counters
 * afterwards. write_pieces runs create, write and close through DOS and folds their results into
 * one code.
 */
#include "platform/dos/faulty_drive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/dos/dos.h"
#include "platform/headless/temp_dir.h"

namespace {

class FaultyDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        dos_boot();
        ASSERT_EQ(dos_map_drive('T', dir.path().c_str()), 0);
        dos_wrap_drive('T', faulty_drive_wrapper(plan));
    }
    void TearDown() override { dos_set_critical_handler(nullptr); }

    // Writes each piece with its own write; the DOS result of the first
    // that fails, -1 for a short one, 0 when all went through.
    int write_pieces(const char* path, std::initializer_list<std::string> pieces) {
        int16_t handle;
        // A create error returns at once, since there is no handle to close.
        if (int error = dos_create(path, 0, &handle)) return error;
        int result = 0;
        for (const std::string& piece : pieces) {
            uint16_t done = 0;
            int error = dos_write(handle, piece.data(), static_cast<uint16_t>(piece.size()), &done);
            if (error || done != piece.size()) {
                result = error ? error : -1;
                break;
            }
        }
        // Close runs even after a failed write, but a write failure takes precedence, so the close
        // result shows only when every write went through.
        int closed = dos_close(handle);
        return result ? result : closed;
    }

    TempDir dir;
    std::shared_ptr<FaultPlan> plan = std::make_shared<FaultPlan>();
};

TEST_F(FaultyDrive, AFullDiskWritesNothingFromTheNthWriteUntilFreed) {
    // From the third write on nothing is stored. The first two pieces land, "three" writes 0 bytes
    // and "four" is never tried; writes counts three attempts, and refused later counts "three"
    // and "five".
    plan->fail_write_from = 3;
    EXPECT_EQ(write_pieces("T:\\A.TXT", {"one ", "two ", "three", "four"}), -1);
    EXPECT_EQ(dir.read("a.txt"), "one two ");
    EXPECT_EQ(plan->writes, 3);
    EXPECT_EQ(write_pieces("T:\\B.TXT", {"five"}), -1);  // the disk stays full
    plan->fail_write_from = 0;
    EXPECT_EQ(write_pieces("T:\\B.TXT", {"six"}), 0);
    EXPECT_EQ(dir.read("b.txt"), "six");
    EXPECT_EQ(plan->refused, 2);
}

TEST_F(FaultyDrive, AWriteFaultGoesToTheCriticalErrorHandler) {
    static int asked = 0;
    dos_set_critical_handler([](unsigned device, int code) {
        ++asked;
        EXPECT_EQ(code, 10);  // write fault
        // The low bits of the device word are 0x100 plus the drive index, which is 19 for T.
        EXPECT_EQ(device & 0x1FF, 0x100u + ('T' - 'A'));
        return static_cast<int>(DOS_CRITICAL_IGNORE);
    });
    plan->fail_write_from = 1;
    plan->write_fault = true;
    EXPECT_EQ(write_pieces("T:\\A.TXT", {"x"}), DOSERR_WRITE_FAULT);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(dir.read("a.txt"), "");
}

TEST_F(FaultyDrive, TheNamedCloseAndRenameFailOnce) {
    // fail_close = 2 picks the second close the plan sees, which is B.TXT's, and fail_rename = 1
    // picks the first rename.
    plan->fail_close = 2;
    plan->fail_rename = 1;
    EXPECT_EQ(write_pieces("T:\\A.TXT", {"a"}), 0);
    EXPECT_EQ(write_pieces("T:\\B.TXT", {"b"}), DOSERR_WRITE_FAULT);
    EXPECT_EQ(dir.read("b.txt"), "b");  // closed all the same
    EXPECT_EQ(dos_rename("T:\\A.TXT", "T:\\C.TXT"), DOSERR_ACCESS_DENIED);
    EXPECT_TRUE(dir.exists("a.txt"));
    EXPECT_EQ(dos_rename("T:\\A.TXT", "T:\\C.TXT"), 0);
    EXPECT_EQ(dir.read("c.txt"), "a");
    EXPECT_EQ(plan->closes, 2);
    EXPECT_EQ(plan->renames, 2);
    dos_wrap_drive('T', nullptr);  // unwrapped, nothing is counted
    EXPECT_EQ(write_pieces("T:\\D.TXT", {"d"}), 0);
    EXPECT_EQ(plan->closes, 2);
}

}  // namespace
