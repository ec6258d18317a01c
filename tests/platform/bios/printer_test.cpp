// LPT1 to a file, to a command, and to targets that cannot take bytes.
#include "platform/bios/printer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/headless/temp_dir.h"
#include "tests/platform/bios/bios_test_support.h"

namespace {

class Printer : public ::testing::Test {
  protected:
    void use(const std::string& target) {
        MachineConfig config = machine_of(Adapter::VGA, 3);
        config.printer = target;
        machine_reset(config);
    }
    void TearDown() override { printer_close(); }
    TempDir dir;
};

TEST_F(Printer, FileGetsEveryByteAppended) {
    dir.write("out.prn", "before|");
    use(dir / "out.prn");
    const std::string bytes("\x1BW\x01Hi\0\r\n\x0C\xFF", 10);
    EXPECT_EQ(printer_status(), PRINTER_READY);
    for (char c : bytes) ASSERT_EQ(printer_send(static_cast<uint8_t>(c)), 0x90);
    // Each byte is in the file as soon as it was taken.
    EXPECT_EQ(dir.read("out.prn"), "before|" + bytes);
    printer_close();
    EXPECT_EQ(printer_send('!'), 0x90);  // opened again
    EXPECT_EQ(dir.read("out.prn"), "before|" + bytes + "!");
}

TEST_F(Printer, Int17hOnLpt1Only) {
    use(dir / "int17.prn");
    Registers sent = bios_call(0x17, 0x0041, 0, 0, 0);
    EXPECT_EQ(sent.ah, 0x90);
    EXPECT_EQ(bios_call(0x17, 0x0200, 0, 0, 0).ah, 0x90);
    EXPECT_EQ(bios_call(0x17, 0x0100, 0, 0, 0).ah, 0x90);
    Registers other = bios_call(0x17, 0x0042, 0, 0, 1);  // LPT2 is not fitted
    EXPECT_EQ(other.ax, 0x0042);
    EXPECT_EQ(dir.read("int17.prn"), "A");
}

TEST_F(Printer, CommandGetsTheBytesThroughAPipe) {
    use("|cat > '" + (dir / "piped.prn") + "'");
    for (char c : std::string("label\r\n")) ASSERT_EQ(printer_send(static_cast<uint8_t>(c)), 0x90);
    printer_close();  // waits for the command
    EXPECT_EQ(dir.read("piped.prn"), "label\r\n");
}

TEST_F(Printer, UnwritableTargetsReportAnIoError) {
    const std::string targets[] = {dir.path(), dir / "missing/dir/out.prn"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        use(target);
        EXPECT_EQ(printer_status(), PRINTER_IO_ERROR | PRINTER_TIMEOUT);
        EXPECT_EQ(printer_send('x'), PRINTER_IO_ERROR | PRINTER_TIMEOUT);
        EXPECT_EQ(bios_call(0x17, 0x0078, 0, 0, 0).ah, 0x09);
    }
    // Once the directory exists the printer is ready again.
    use(dir / "later/out.prn");
    EXPECT_EQ(printer_status(), 0x09);
    dir.write("later/placeholder", "");
    EXPECT_EQ(printer_status(), 0x90);
}

TEST_F(Printer, DeadPipeIsAnIoErrorNotTheEndOfTheProgram) {
    use("|exit 0");
    uint8_t status = 0x90;
    for (int i = 0; i < 2000 && status == 0x90; ++i) {
        status = printer_send('x');
        if (status == 0x90) usleep(1000);
    }
    EXPECT_EQ(status, 0x09);
    // The failure is reported once more, then the command is tried anew.
    EXPECT_EQ(printer_status(), 0x09);
    EXPECT_EQ(printer_status(), 0x90);
}

TEST_F(Printer, DefaultIsLpt1PrnInTheStartUpDirectory) {
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    use("");
    ASSERT_EQ(chdir(here), 0);  // later changes of directory do not move the printer
    EXPECT_FALSE(dir.exists("LPT1.PRN"));
    EXPECT_EQ(printer_send('P'), 0x90);
    EXPECT_EQ(dir.read("LPT1.PRN"), "P");
}

}  // namespace
