// The machine's configuration from the environment, and software
// interrupts that go beyond the BIOS.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/bios/bios_test_support.h"

namespace {

class Environment : public ::testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    // Called before and after each test, and before each table case, so variables from the shell,
    // an earlier case or an earlier test never reach the next one.
    static void clear() {
        unsetenv("KESTLE_DISPLAY");
        unsetenv("NO_COLOR");
        unsetenv("KESTLE_PRINTER");
    }
};

TEST_F(Environment, DisplayChoice) {
    struct Case {
        const char* display;  // null: unset
        const char* no_color;
        Adapter adapter;
        uint8_t mode;
    };
    // The table shows the following rules. Unset means VGA mode 3. "mono" or a non-empty NO_COLOR
    // gives MDA mode 7, an empty NO_COLOR is ignored, and a named adapter wins over NO_COLOR. An
    // unknown name such as "plasma" acts as if the variable were unset.
    const Case cases[] = {
        {nullptr, nullptr, Adapter::VGA, 3},   {"mono", nullptr, Adapter::MDA, 7},
        {nullptr, "1", Adapter::MDA, 7},       {nullptr, "", Adapter::VGA, 3},
        {"colour", "1", Adapter::VGA, 3},      {"hercules", nullptr, Adapter::Hercules, 7},
        {"cga", nullptr, Adapter::CGA, 3},     {"ega", nullptr, Adapter::EGA, 3},
        {"vga", "1", Adapter::VGA, 3},         {"plasma", "1", Adapter::MDA, 7},
        {"plasma", nullptr, Adapter::VGA, 3},
    };
    for (const Case& c : cases) {
        clear();
        if (c.display) setenv("KESTLE_DISPLAY", c.display, 1);
        if (c.no_color) setenv("NO_COLOR", c.no_color, 1);
        MachineConfig config = machine_config_from_environment();
        SCOPED_TRACE(std::string(c.display ? c.display : "-") + " / " + (c.no_color ? c.no_color : "-"));
        EXPECT_EQ(config.adapter, c.adapter);
        EXPECT_EQ(config.mode, c.mode);
        // Without KESTLE_PRINTER the printer is empty in every case.
        EXPECT_EQ(config.printer, "");
    }
    setenv("KESTLE_PRINTER", "|lp -o raw", 1);
    // The value is kept verbatim, leading '|' included.
    EXPECT_EQ(machine_config_from_environment().printer, "|lp -o raw");
}

TEST_F(Environment, ResetKeepsTheConfiguration) {
    MachineConfig config = machine_of(Adapter::Hercules, 7);
    machine_reset(config);
    EXPECT_EQ(machine_config().adapter, Adapter::Hercules);
    // The configuration passed to machine_reset is what machine_config returns afterwards, printer
    // included.
    EXPECT_EQ(machine_config().printer, "/dev/null");
}

int dos_calls = 0;
void dos_service(Registers& r) {
    ++dos_calls;
    // AL=42h marks that the installed service, not the default path, answered.
    r.al = 0x42;
}
int vector_calls = 0;
void vector_routine() { ++vector_calls; }

TEST(Interrupts, HigherLayersAnswerTheirNumbersVectorsTheRest) {
    reset_machine(Adapter::VGA, 3);
    dos_calls = vector_calls = 0;
    // With no service installed, INT 21h leaves AX as it was passed in.
    EXPECT_EQ(bios_call(0x21, 0x3000).ax, 0x3000);  // nothing installed
    set_interrupt_service(0x21, dos_service);
    EXPECT_EQ(bios_call(0x21, 0x3000).al, 0x42);
    EXPECT_EQ(dos_calls, 1);
    machine_reset(machine_of(Adapter::VGA, 3));  // services survive a reset
    EXPECT_EQ(bios_call(0x21, 0x3000).al, 0x42);
    set_interrupt_service(0x21, nullptr);
    // AL=00h is the AL that was passed in, so removing the service restores the nothing-installed
    // behaviour.
    EXPECT_EQ(bios_call(0x21, 0x3000).al, 0x00);

    set_vector(0x1C, vector_routine);
    bios_call(0x1C, 0);
    EXPECT_EQ(vector_calls, 1);
    // The vector set above is cleared by the reset, unlike the service, so the routine is not
    // called again.
    machine_reset(machine_of(Adapter::VGA, 3));  // vectors do not
    bios_call(0x1C, 0);
    EXPECT_EQ(vector_calls, 1);
}

}  // namespace
