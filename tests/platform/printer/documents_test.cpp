// LPT1 with the document printer attached: a document per job, numbered,
// ended by the program, by the idle time-out or by closing; the printer
// type the program selects; targets that keep raw bytes.
#include "platform/printer/documents.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/bios/pc.h"
#include "platform/bios/printer.h"
#include "platform/bios/timer.h"
#include "platform/headless/temp_dir.h"

namespace {

using namespace std::string_literals;

// The device maker is installed before any machine_reset, so the reset attaches the document
// printer. TearDown closes the printer, which ends any open job, before it removes the maker.
class Documents : public ::testing::Test {
  protected:
    void SetUp() override { printer_set_device_maker(lpt_make_device); }
    void TearDown() override {
        printer_close();
        printer_set_device_maker(nullptr);
    }
    void use(const std::string& target, int idle_ms = 0) {
        MachineConfig config;
        config.printer = target;
        config.printer_idle_ms = idle_ms;
        machine_reset(config);
    }
    // Every byte must find the printer ready both before and after it is sent. A failed ASSERT
    // returns only from send, not from the whole test.
    static void send(const std::string& bytes) {
        for (char c : bytes) {
            ASSERT_EQ(printer_status(), PRINTER_READY);
            ASSERT_EQ(printer_send(static_cast<uint8_t>(c)), PRINTER_READY);
        }
    }
    TempDir dir;
};

TEST_F(Documents, EachJobIsADocumentOfItsOwnNumberedAfterThoseThere) {
    // Numbering continues after the highest existing four-digit number, so the next job gets 0008.
    // "report-12" does not have the four-digit form, so it is ignored.
    dir.write("old/report-0007.txt", "an earlier run's");
    dir.write("old/report-12.txt", "not one of ours");
    use(dir / "old/report.txt");
    // In the text document, the form feed leaves no trace, and the line ends as a bare "\n".
    send("first\r\n\x0C");
    printer_end_job();
    printer_end_job();  // nothing more was printed: no document
    send("\x1B@\0"s);   // nor for a job that prints no page
    printer_end_job();
    // A final line without a line end still gets a "\n".
    send("second");
    printer_end_job();
    EXPECT_EQ(dir.read("old/report-0007.txt"), "an earlier run's");
    EXPECT_EQ(dir.read("old/report-0008.txt"), "first\n");
    EXPECT_EQ(dir.read("old/report-0009.txt"), "second\n");
    EXPECT_FALSE(dir.exists("old/report-0010.txt"));
    // Given the target and a job number, this returns the file name of that job's document.
    EXPECT_EQ(lpt_job_document(dir / "old/report.txt", 9), dir / "old/report-0009.txt");
}

TEST_F(Documents, ThePrinterTypeTheProgramSelectsReadsTheBytes) {
    use(dir / "types.txt");
    printer_set_type(2);  // Tandy DMP200: SI is underline, ESC SO double width
    // The text document keeps only the printed characters, so the style codes of either type add
    // nothing but "AB" and "C".
    send("\x0F\0A\x0E\0\x1B\x0E\0B\x1B\x0F\0\r\n"s);
    printer_set_type(0);  // Epson Compatible: ESC SI is condensed
    send("\x1B\x0F\0C\x1B\x12\0"s);
    printer_end_job();
    EXPECT_EQ(dir.read("types-0001.txt"), "AB\nC\n");
}

TEST_F(Documents, AJobIdleForTheTimeOutEndsAtATimerTick) {
    // The job can end on idle time only at a timer tick. The first tick comes right after sending,
    // before the 20 ms have passed.
    use(dir / "idle.txt", 20);
    send("waiting");
    timer_tick();
    EXPECT_FALSE(dir.exists("idle-0001.txt"));  // not idle long enough yet
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    timer_tick();
    EXPECT_EQ(dir.read("idle-0001.txt"), "waiting\n");
}

TEST_F(Documents, ClosingAndResettingTheMachineEndTheJob) {
    use(dir / "closed.txt");
    send("one");
    printer_close();
    EXPECT_EQ(dir.read("closed-0001.txt"), "one\n");
    send("two");
    // Resetting the machine with another target ends the open job under the old name, and
    // numbering carries on at 0002.
    use(dir / "other.txt");
    EXPECT_EQ(dir.read("closed-0002.txt"), "two\n");
}

TEST_F(Documents, PngJobsNumberTheirPages) {
    // The extension is matched without regard to case. Each page gets its own file, with a
    // three-digit page number and a lowercase extension.
    use(dir / "pages.PNG");
    send("one\x0Ctwo");
    printer_end_job();
    EXPECT_TRUE(dir.exists("pages-0001-001.png"));
    EXPECT_TRUE(dir.exists("pages-0001-002.png"));
    EXPECT_FALSE(dir.exists("pages-0001-003.png"));
    EXPECT_EQ(lpt_job_document(dir / "pages.PNG", 1), dir / "pages-0001-001.png");
}

TEST_F(Documents, UnsetTheTargetIsLpt1PdfInTheStartUpDirectory) {
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The empty target is resolved when the machine is reset. The document still lands in dir
    // after the working directory is changed back.
    use("");
    EXPECT_EQ(chdir(before), 0);
    send("report");
    printer_end_job();
    EXPECT_TRUE(dir.exists("LPT1-0001.pdf"));
    EXPECT_FALSE(dir.exists("LPT1.PRN"));
}

TEST_F(Documents, AFolderThatCannotBeWrittenIsAPrinterError) {
    use(dir / "missing/out.pdf");
    EXPECT_EQ(printer_status(), PRINTER_IO_ERROR | PRINTER_TIMEOUT);
    EXPECT_EQ(printer_send('x'), PRINTER_IO_ERROR | PRINTER_TIMEOUT);
    dir.write("missing/placeholder", "");
    // Once the folder exists, the next status check reports ready again.
    EXPECT_EQ(printer_status(), PRINTER_READY);
}

TEST_F(Documents, AJobWhoseDocumentCannotBeWrittenMakesThePrinterReportAnError) {
    use(dir / "gone/out.txt");
    dir.write("gone/placeholder", "");
    send("lost");
    // The folder goes away before the job ends, so the job's document cannot be written.
    std::filesystem::remove_all(dir / "gone");
    printer_end_job();
    EXPECT_EQ(printer_status(), PRINTER_IO_ERROR | PRINTER_TIMEOUT);
    EXPECT_EQ(printer_status(), PRINTER_IO_ERROR | PRINTER_TIMEOUT);  // and while the folder is missing
}

TEST_F(Documents, OtherNamesKeepTheRawBytesAndAJobEndClosesACommand) {
    use(dir / "raw.prn");
    send(
        "\x1BW\x01"
        "A\r\n");
    printer_end_job();
    EXPECT_EQ(dir.read("raw.prn"),
              "\x1BW\x01"
              "A\r\n");
    // A target starting with '|' is a shell command that receives the raw bytes. Ending the job
    // closes the command's input, so the file is complete when it is read.
    use("|cat > '" + (dir / "piped.prn") + "'");
    send("job");
    printer_end_job();  // the command ends with its input: the job is complete
    EXPECT_EQ(dir.read("piped.prn"), "job");
}

}  // namespace
