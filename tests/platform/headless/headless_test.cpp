// The headless backend in process and with whole programs.
#include "platform/headless/headless.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/bios/backend.h"
#include "platform/bios/cp437.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/printer.h"
#include "platform/bios/timer.h"
#include "platform/bios/video.h"
#include "platform/dos/dos.h"

namespace {

// Sends the text to the backend's console output as one block. The tests below show the backend
// logging every byte, counting each bell, and drawing the text on the screen only after the
// program has made a video call.
void console(const std::string& text) {
    backend().console_output(text.data(), text.size());
}

// Writes CP437 text straight into video memory, as the kit does.
void put_text(int col, int row, const std::string& utf8, uint8_t attribute) {
    // Converting first gives one byte per screen cell, so a box character that takes three UTF-8
    // bytes still fills a single cell, and i counts cells.
    std::string bytes = cp437_from_utf8(utf8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Each cell is a 16-bit word at (row * 80 + col) * 2 in segment B800h, with the character
        // in the low byte and the attribute in the high byte. For example, column 10 of row 4
        // starts at offset 660. Nothing checks the width, so text past column 79 runs on into the
        // next row.
        poke16(0xB800, static_cast<uint16_t>((row * 80 + col + static_cast<int>(i)) * 2),
               static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(bytes[i])));
    }
}

// INT 16h function 00h waits for a key and returns it in AX, with the scan code in AH and the
// character in AL. For example, 'a' comes back as 0x1E61.
uint16_t bios_read_key() {
    Registers r{};
    r.ah = 0x00;
    pc_interrupt(0x16, r);
    return r.ax;
}

// INT 16h function 01h only looks at the buffer; a clear zero flag means a key is there. Under the
// headless backend, a look does not release a scripted key unless the script marked it {Ahead}.
bool bios_key_waiting() {
    Registers r{};
    r.ah = 0x01;
    pc_interrupt(0x16, r);
    return !(r.flags & FLAG_ZERO);
}

// Each test gets its own machine, started before the test and stopped after it, so the screen,
// console log, printer bytes and key script begin empty.
class Headless : public ::testing::Test {
  protected:
    void SetUp() override { headless_start(); }
    void TearDown() override { headless_stop(); }
};

TEST_F(Headless, ScreenDumpsTextAttributesAndCursor) {
    // The string is 15 cells after conversion, so it fills columns 10 to 24 of row 4.
    put_text(10, 4, "┤ ERROR ERROR ├", 0x4F);
    Registers cursor{};
    cursor.ah = 0x02;
    // INT 10h function 02h takes the row in DH and the column in DL, so 0x0507 puts the cursor at
    // row 5, column 7.
    cursor.dx = 0x0507;
    pc_interrupt(0x10, cursor);

    HeadlessScreen screen = headless_screen();
    ASSERT_EQ(screen.rows, 25);
    ASSERT_EQ(screen.columns, 80);
    // Each text row is UTF-8 and covers all 80 cells: 10 blanks, 15 text cells and 55 blanks.
    EXPECT_EQ(screen.text[4], std::string(10, ' ') + "┤ ERROR ERROR ├" + std::string(55, ' '));
    // cells 9 to 25: the blank before, 15 text cells, the blank after
    EXPECT_EQ(screen.attributes[4].substr(18, 34), "074F4F4F4F4F4F4F4F4F4F4F4F4F4F4F07");
    // Attributes use two hex digits per cell, so 80 cells make 160 characters.
    EXPECT_EQ(screen.attributes[4].size(), 160u);
    EXPECT_EQ(headless_attribute(10, 4), 0x4F);
    EXPECT_EQ(headless_attribute(9, 4), 0x07);
    // Column 80 is past the last column, so the call returns -1 instead of an attribute.
    EXPECT_EQ(headless_attribute(80, 4), -1);
    EXPECT_EQ(screen.cursor_col, 7);
    EXPECT_EQ(screen.cursor_row, 5);
    EXPECT_TRUE(screen.cursor_visible);
    int col = -1, row = -1;
    // The position is counted in cells, not bytes. "ERROR ├" starts 8 cells into the string, so it
    // is found at 10 + 8 = 18.
    EXPECT_TRUE(headless_find("ERROR ├", &col, &row));
    EXPECT_EQ(col, 18);
    EXPECT_EQ(row, 4);
    EXPECT_FALSE(headless_find("WARNING", &col, &row));
    EXPECT_EQ(headless_screen_text(), screen.text);
    EXPECT_EQ(headless_screen_attributes(), screen.attributes);
    // The formatted dump starts each row with a '|' border.
    EXPECT_NE(headless_format(screen).find("|          ┤ ERROR ERROR ├"), std::string::npos);
}

TEST_F(Headless, NulCellsShowBlanks) {
    // A zero character byte shows as a plain blank.
    poke16(0xB800, 0, 0x0000);
    // Character byte FFh shows as a no-break space. The third cell keeps its start-up blank.
    poke16(0xB800, 2, 0x07FF);
    EXPECT_EQ(headless_screen_text()[0].substr(0, 4), " \u00A0 ");
}

TEST_F(Headless, ConsoleGoesOnTheScreenOnceTheProgramHasTakenIt) {
    // The program has not made a video call yet, so this text reaches only the console log and the
    // bell count. Row 0 stays blank.
    console("Cannot start\r\n\a");
    EXPECT_EQ(headless_console(), "Cannot start\r\n\a");
    EXPECT_EQ(headless_beeps(), 1);
    EXPECT_EQ(headless_screen_text()[0], std::string(80, ' '));

    Registers blink{};
    blink.ax = 0x1003;  // the program starts drawing
    pc_interrupt(0x10, blink);
    console("Hello\a\a\r\nWorld");
    // Two more bells bring the count to 3. They are logged but move nothing on the screen.
    EXPECT_EQ(headless_beeps(), 3);
    EXPECT_EQ(headless_console(), "Cannot start\r\n\aHello\a\a\r\nWorld");
    std::vector<std::string> text = headless_screen_text();
    EXPECT_EQ(text[0].substr(0, 6), "Hello ");  // the bells wrote nothing
    EXPECT_EQ(text[1].substr(0, 6), "World ");
    // CR LF took the cursor to row 1, column 0, and "World" then advanced it five cells.
    EXPECT_EQ(headless_screen().cursor_col, 5);
    EXPECT_EQ(headless_screen().cursor_row, 1);
}

TEST_F(Headless, KeysAreHandedOutOneAtATimeWhenTheProgramWaits) {
    // {F1} counts as a single script key, so three keys are left.
    headless_keys("ab{F1}");
    EXPECT_EQ(headless_keys_left(), 3);
    uint16_t word;
    EXPECT_FALSE(keyboard_peek(&word));  // a look while busy gets nothing
    EXPECT_FALSE(bios_key_waiting());
    EXPECT_EQ(headless_keys_left(), 3);
    // A blocking read releases exactly one key, here 'a'.
    EXPECT_EQ(bios_read_key(), 0x1E61);
    EXPECT_EQ(headless_keys_left(), 2);
    EXPECT_FALSE(keyboard_peek(&word));  // only one key went into the buffer
    EXPECT_TRUE(keyboard_poll(&word));   // a polling loop waits
    EXPECT_EQ(word, 0x3062);
    // F1 has no character byte; its scan code 3Bh is in the high byte.
    EXPECT_EQ(keyboard_read(), 0x3B00);
    EXPECT_EQ(headless_keys_left(), 0);
    // A script can be loaded again after the previous one has run out.
    headless_keys("{Esc}");
    EXPECT_TRUE(keyboard_wait(0));
    EXPECT_EQ(keyboard_read(), 0x011B);
}

// The kit's get_key polls DOS direct console input in a loop.
int poll_dos_key() {
    uint8_t character;
    for (int polls = 0; polls < 1000; ++polls) {
        if (dos_direct_console_input(&character)) return character;
    }
    return -1;
}

TEST_F(Headless, DosPollingLoopGetsTheScriptKeys) {
    headless_keys("a{F1}");
    EXPECT_EQ(dos_console_status(), 0);  // a look only
    EXPECT_EQ(poll_dos_key(), 'a');
    // An extended key arrives the DOS way from one script key: first a 0, then its scan code 3Bh
    // on the next call.
    EXPECT_EQ(poll_dos_key(), 0);
    EXPECT_EQ(poll_dos_key(), 0x3B);
    EXPECT_EQ(headless_keys_left(), 0);
}

TEST_F(Headless, AheadKeysReachASingleLook) {
    // {Ahead} puts Esc in the buffer where even a look can see it. x has no mark, so it is
    // released only by a read.
    headless_keys("{Ahead}{Esc}x");
    EXPECT_TRUE(bios_key_waiting());
    EXPECT_EQ(bios_read_key(), 0x011B);
    EXPECT_FALSE(bios_key_waiting());  // x waits for a read
    EXPECT_EQ(bios_read_key(), 0x2D78);
}

TEST_F(Headless, SnapshotsAreTakenWhenTheProgramWaits) {
    // Each {Snap} is taken when the program next waits for a key, before the key after it is
    // handed out. After two reads, the final {Snap} is still pending, and it counts in keys_left.
    headless_keys("{Snap}1{Snap}2{Snap}");
    put_text(0, 0, "first", 0x07);
    uint16_t word;
    EXPECT_FALSE(keyboard_peek(&word));  // not at a look
    EXPECT_TRUE(headless_snapshots().empty());
    // This read records the snapshot showing "first", then returns '1'.
    EXPECT_EQ(keyboard_read(), 0x0231);
    put_text(0, 0, "second", 0x07);
    EXPECT_EQ(keyboard_read(), 0x0332);
    ASSERT_EQ(headless_snapshots().size(), 2u);
    EXPECT_EQ(headless_snapshots()[0].text[0].substr(0, 6), "first ");
    EXPECT_EQ(headless_snapshots()[1].text[0].substr(0, 6), "second");
    EXPECT_EQ(headless_keys_left(), 1);
}

TEST_F(Headless, WaitingWithTheScriptUsedUpFailsLoudly) {
    // The "threadsafe" style runs the death statement in a freshly started copy of the test
    // binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    put_text(0, 0, "Press any key", 0x07);
    headless_keys("q");
    // The second read finds the script empty. The expected death message also carries the current
    // screen text.
    EXPECT_DEATH(
        {
            keyboard_read();
            keyboard_read();
        },
        "waits for a key and the script has none left.*Press any key");
}

TEST_F(Headless, PrinterBytesAreCaptured) {
    // The literal is built with its length of 10, so the embedded zero byte is sent and compared
    // like any other byte.
    for (char c : std::string("\x1BW\x01LABEL\0\r\n", 10))
        EXPECT_EQ(printer_send(static_cast<uint8_t>(c)), 0x90);
    EXPECT_EQ(headless_printer(), std::string("\x1BW\x01LABEL\0\r\n", 10));
}

// tm_mon counts from 0, so 2 is March.
TEST_F(Headless, ClockIsFixedAtTheStartOfMarch1990) {
    std::tm now = clock_now();
    EXPECT_EQ(now.tm_year, 90);
    EXPECT_EQ(now.tm_mon, 2);
    EXPECT_EQ(now.tm_mday, 1);
    EXPECT_EQ(now.tm_hour, 10);
    EXPECT_EQ(peek32(0x40, BDA_TICKS), 655433u);
    timer_tick();
    // A timer tick leaves the tick count in the BIOS data area unchanged, so the clock stays
    // fixed.
    EXPECT_EQ(peek32(0x40, BDA_TICKS), 655433u);
}

// This test passes its own options, so it starts and stops the machine itself instead of using the
// fixture.
TEST(HeadlessOptions, MachineDisplayAndClockAsAsked) {
    HeadlessOptions options;
    options.machine.adapter = Adapter::MDA;
    options.machine.mode = 7;
    options.display_columns = 80;
    options.display_rows = 24;
    std::tm t{};
    t.tm_year = 101;
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    // With tm_isdst at -1, mktime works out for itself whether daylight saving applies.
    t.tm_isdst = -1;
    options.clock = std::mktime(&t);
    headless_start(options);
    Registers mode{};
    mode.ah = 0x0F;
    // INT 10h function 0Fh reports the current video mode in AL.
    pc_interrupt(0x10, mode);
    EXPECT_EQ(mode.al, 0xFF);  // 25 rows do not fit on 24
    VideoView view;
    video_view(&view);
    EXPECT_FALSE(view.colour);
    EXPECT_EQ(clock_now().tm_year, 101);
    headless_stop();
}

// --- whole programs ---

// A small program: draws a title, echoes typed characters until Enter, beeps
// at digits, prints what was typed and returns its length.
int echo_program() {
    Registers r{};
    r.ax = 0x0003;
    pc_interrupt(0x10, r);
    put_text(0, 0, "╔ Echo ╗", 0x1F);
    Registers at{};
    at.ah = 0x02;
    at.dx = 0x0200;
    pc_interrupt(0x10, at);
    std::string typed;
    for (;;) {
        uint16_t key = bios_read_key();
        uint8_t c = key & 0xFF;
        if (c == 13) break;
        if (c >= '0' && c <= '9') console("\a");
        typed += static_cast<char>(c);
        Registers out{};
        // INT 10h function 0Eh writes the character as teletype output at the cursor.
        out.ax = static_cast<uint16_t>(0x0E00 | c);
        pc_interrupt(0x10, out);
    }
    for (char c : typed) printer_send(static_cast<uint8_t>(c));
    console("\r\nbye");
    return static_cast<int>(typed.size());
}

TEST(HeadlessRun, ProgramRunsToItsEnd) {
    // "hi 42" has five characters and two of them are digits, which gives exit status 5 and two
    // beeps.
    HeadlessRun run = headless_run(echo_program, "hi 42{Enter}");
    ASSERT_EQ(run.end, HeadlessEnd::Exited) << run.error;
    EXPECT_EQ(run.exit_status, 5);
    EXPECT_EQ(run.beeps, 2);
    EXPECT_EQ(run.printer, "hi 42");
    // Only text sent through console() is in the log. The echoed characters went through the video
    // BIOS instead.
    EXPECT_EQ(run.console, "\a\a\r\nbye");
    EXPECT_EQ(run.keys_left, 0);
    ASSERT_EQ(run.screen.rows, 25);
    EXPECT_TRUE(run.screen.text[0].starts_with("╔ Echo ╗  ")) << run.screen.text[0];
    EXPECT_EQ(run.screen.attributes[0].substr(0, 4), "1F1F");
    EXPECT_EQ(run.screen.text[2].substr(0, 6), "hi 42 ");
    // By now the program has taken the screen, so "\r\nbye" moves from the end of row 2 to row 3
    // and leaves the cursor at column 3.
    EXPECT_EQ(run.screen.text[3].substr(0, 4), "bye ");
    EXPECT_EQ(run.screen.cursor_row, 3);
    EXPECT_EQ(run.screen.cursor_col, 3);
}

TEST(HeadlessRun, ScriptUsedUpWhileTheProgramWaits) {
    // The script runs out while the loop is still reading, so Enter never comes and nothing
    // reaches the printer.
    HeadlessRun run = headless_run(echo_program, "{Snap}ab{Snap}");
    ASSERT_EQ(run.end, HeadlessEnd::WaitingForKey) << run.error;
    EXPECT_EQ(run.keys_left, 0);
    EXPECT_EQ(run.screen.text[2].substr(0, 3), "ab ");
    EXPECT_EQ(run.printer, "");
    ASSERT_EQ(run.snapshots.size(), 2u);
    // The first snapshot is taken at the first wait, before any key is echoed.
    EXPECT_EQ(run.snapshots[0].text[2].substr(0, 3), "   ");
    EXPECT_EQ(run.snapshots[1].text[2].substr(0, 3), "ab ");
    EXPECT_TRUE(run.snapshots[1].text[0].starts_with("╔ Echo ╗"));
}

TEST(HeadlessRun, ExitStatusOfExitAndTheWayACrashEnds) {
    HeadlessRun exited = headless_run(
        [] {
            std::exit(3);
            return 0;
        },
        "");
    EXPECT_EQ(exited.end, HeadlessEnd::Exited) << exited.error;
    EXPECT_EQ(exited.exit_status, 3);

    HeadlessRun minus = headless_run(
        [] {
            std::exit(-1);
            return 0;
        },
        "");
    // The report carries the whole int. A wait status alone would keep only its low eight bits, so
    // -1 would come back as 255.
    EXPECT_EQ(minus.exit_status, -1);

    HeadlessRun killed = headless_run(
        [] {
            raise(SIGKILL);
            return 0;
        },
        "");
    EXPECT_EQ(killed.end, HeadlessEnd::Crashed);
    EXPECT_EQ(killed.signal, SIGKILL);
    EXPECT_NE(killed.error.find("signal"), std::string::npos);

    HeadlessRun quick = headless_run(
        [] {
            // _exit skips the handlers that std::exit runs, so no report is written. The run
            // counts as crashed, and the error gives the status.
            _exit(4);
            return 0;
        },
        "");
    EXPECT_EQ(quick.end, HeadlessEnd::Crashed);
    EXPECT_NE(quick.error.find("without a report, exit status 4"), std::string::npos) << quick.error;
}

// This counter is shared with the signal handler. The trap program reads it to work out its exit
// status.
int ctrl_c_seen = 0;

void count_ctrl_c(int) {
    ++ctrl_c_seen;
    // DOS character output of 7 rings a bell, which shows each handler call in the console log and
    // the bell count.
    dos_console_output(7);
}

// Reads two keys with DOS 08h between console notes; its status is the second key.
int two_keys_program() {
    console("waiting ");
    // DOS function 08h waits for a key without echoing it.
    uint8_t first = dos_console_input();
    console(std::string("got ") + static_cast<char>(first) + " ");
    return dos_console_input();
}

TEST(HeadlessRun, CtrlCIsSigintToTheTrapOrTheEndOfAProgramWithoutOne) {
    // No trap: the program ends at the Ctrl-C, with what it printed so far.
    HeadlessRun plain = headless_run(two_keys_program, "a{Ctrl-C}b");
    ASSERT_EQ(plain.end, HeadlessEnd::Interrupted) << plain.error;
    EXPECT_EQ(plain.signal, SIGINT);
    EXPECT_EQ(plain.console, "waiting got a ");
    EXPECT_EQ(plain.keys_left, 1);

    // A trap: it runs once per Ctrl-C, which never arrives as a key.
    HeadlessRun trapped = headless_run(
        [] {
            signal(SIGINT, count_ctrl_c);
            int key = two_keys_program();
            // Any count other than 2 comes back as a negative exit status, so a missed or extra
            // Ctrl-C is seen outside the program.
            return ctrl_c_seen == 2 ? key : -ctrl_c_seen;
        },
        "{Ctrl-C}a{Ctrl-C}b");
    ASSERT_EQ(trapped.end, HeadlessEnd::Exited) << trapped.error;
    EXPECT_EQ(trapped.exit_status, 'b');
    EXPECT_EQ(trapped.console, "waiting \agot a \a");
    EXPECT_EQ(trapped.beeps, 2);
    EXPECT_EQ(trapped.keys_left, 0);
}

TEST(HeadlessRun, HangIsKilledAfterTheTimeout) {
    HeadlessOptions options;
    // The program only waits for signals, so only the 200 ms timeout can end the run.
    options.timeout_ms = 200;
    HeadlessRun run = headless_run(
        [] {
            for (;;) pause();
            return 0;
        },
        "", options);
    EXPECT_EQ(run.end, HeadlessEnd::TimedOut);
}

TEST(HeadlessRun, BadScriptRunsNothing) {
    // The script is parsed before the program starts. A bad token ends the run as crashed, with an
    // error that names the token.
    HeadlessRun run = headless_run([] { return 0; }, "{Nope}");
    EXPECT_EQ(run.end, HeadlessEnd::Crashed);
    EXPECT_NE(run.error.find("{Nope}"), std::string::npos);
}

TEST(HeadlessRun, ParentMachineIsUntouched) {
    // The run's child draws and prints in its own copy of the machine. The parent's screen and
    // printer bytes carry on unchanged.
    headless_start();
    put_text(0, 0, "parent", 0x07);
    printer_send('P');
    HeadlessRun run = headless_run(
        [] {
            put_text(0, 0, "child", 0x07);
            printer_send('C');
            return 0;
        },
        "");
    EXPECT_EQ(run.screen.text[0].substr(0, 6), "child ");
    EXPECT_EQ(run.printer, "C");
    EXPECT_EQ(headless_screen_text()[0].substr(0, 6), "parent");
    printer_send('Q');
    EXPECT_EQ(headless_printer(), "PQ");
    headless_stop();
}

TEST(HeadlessRun, ProcessesTheProgramForksDoNotReport) {
    HeadlessRun run = headless_run(
        [] {
            pid_t pid = fork();
            // The grandchild exits with 9 but writes no report. The run's status is 2, which is
            // the parent's return value after it sees the 9.
            if (pid == 0) std::exit(9);
            int status = 0;
            waitpid(pid, &status, 0);
            return WEXITSTATUS(status) == 9 ? 2 : 1;
        },
        "");
    EXPECT_EQ(run.end, HeadlessEnd::Exited) << run.error;
    EXPECT_EQ(run.exit_status, 2);
}

}  // namespace
