/*
 * Tests the timer-tick hooks. A registration ties a window, a field position, colours and a
 * callback to one of three slots. The first registration hooks interrupt 1Ch, and removing the
 * last one puts the earlier vector back. The clock callback turns the BIOS tick count into
 * HH:MM:SS in the window's buffer and, while the window is shown, in the screen cells it owns.
 * Before each test the fixture makes an 80-by-1 status window, and after it the fixture removes
 * the clock record before the base teardown runs.
 */
#include "screen/tick.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/bios/timer.h"
#include "platform/dos/dos.h"
#include "screen_fixture.h"

namespace {

// The application's top status line: a window across the screen with the
// clock at column 36 of row 0, white on blue.
class TickTest : public ScreenTest {
  protected:
    Window* status = nullptr;
    // Foreground 15 on background 1, with the background in the high nibble, gives the attribute
    // 0x1F that the clock cells are checked for.
    ColourRecord colours{15, 1};

    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_GT(win_create(&status, 80, 1), 0);
        win_fill(status, &colours, -1, -1, ' ');
        // TearDown removes this record even if a test never registered one; a null record is
        // accepted, as SlotsAndTheTimerVector checks.
        clock_record = nullptr;
    }
    void TearDown() override {
        // The hook is removed before ScreenTest::TearDown resets the kit and stops the headless
        // machine.
        tick_hook_remove(clock_record);
        clock_record = nullptr;
        ScreenTest::TearDown();
    }

    // One timer interrupt with the BIOS tick count at `ticks`.
    static void tick_at(uint32_t ticks) {
        // Writes the count into the BIOS data area at segment 40h. It then calls whatever routine
        // vector 1Ch holds, which is the kit's hook once a record is added.
        poke32(0x40, BDA_TICKS, ticks);
        get_vector(0x1C)();
    }
    // Reads the window's own buffer, which the clock updates whether or not the window is shown.
    std::string field() const { return buffer_row(status, 0).substr(36, 8); }
};

TEST_F(TickTest, ClockTurnsTheTickCountIntoTheTimeOfDay) {
    // Position 36,0 and colours 15 on 1 match field(). The return value is the slot taken, 0 for
    // the first registration.
    ASSERT_EQ(tick_hook_add(status, &clock_record, 36, 0, 15, 1, clock_tick), 0);
    struct Case {
        uint32_t ticks;
        const char* time;
    } cases[] = {
        {0, "00:00:00"},      {1573039, "23:59:59"}, {65544, "01:00:00"}, {65543, "00:59:59"},
        {18, "00:00:00"},     {19, "00:00:01"},      {1092, "00:00:59"},  {1093, "00:01:00"},
        {786538, "12:00:00"}, {1573040, "23:59:59"},
    };
    // The counts follow the BIOS rate of about 18.2 ticks a second. 18 ticks is still second 0 and
    // 19 is second 1; 65543 is the last count before one hour and 65544 the first after it.
    // 1573040 still shows 23:59:59, so a count past the end of the day does not wrap to 00:00:00.
    for (const Case& c : cases) {
        tick_at(c.ticks);
        EXPECT_EQ(field(), c.time) << c.ticks;
    }
    EXPECT_EQ(status->cells[36] >> 8, 0x1F);
    EXPECT_EQ(status->cells[43] >> 8, 0x1F);
    // Cell 44 keeps what win_fill put there: a blank, 0x20, in the low byte and 0x1F above it.
    EXPECT_EQ(status->cells[44], 0x1F20);  // nothing beyond the eight cells
}

TEST_F(TickTest, ClockKeepsTheHiddenWindowCurrent) {
    paint_screen('.');
    screen_capture(80, 25);
    ASSERT_EQ(tick_hook_add(status, &clock_record, 36, 0, 15, 1, clock_tick), 0);
    // The record caches the window, the field row, the combined attribute and a pointer to the
    // field's first cell in the window buffer.
    EXPECT_EQ(clock_record->window, status);
    EXPECT_EQ(clock_record->field_row, 0);
    EXPECT_EQ(clock_record->field_attr, 0x1F);
    EXPECT_EQ(clock_record->field_cell, status->cells + 36);

    tick_at(65544);
    EXPECT_EQ(field(), "01:00:00");
    // While the window is hidden, a tick reaches its buffer but not the screen.
    EXPECT_EQ(row(0, 36, 8), "........");
    // A timer tick takes the count from the clock.
    std::tm afternoon{};
    afternoon.tm_year = 90, afternoon.tm_mon = 2, afternoon.tm_mday = 1;
    afternoon.tm_hour = 13, afternoon.tm_min = 14, afternoon.tm_sec = 15, afternoon.tm_isdst = -1;
    clock_set(std::mktime(&afternoon));
    // timer_tick takes its count from the clock just set, so the field reads 13:14:1 followed by
    // the current seconds digit.
    timer_tick();
    EXPECT_EQ(field().substr(0, 7), "13:14:1");
    EXPECT_EQ(row(0, 36, 8), "........");
    // Showing the window copies its whole buffer to the screen, clock field included.
    win_show(status, 0, 0, 1);
    EXPECT_EQ(row(0, 36, 8), field());
    // 19 ticks a second times 60 is 1140 ticks, bringing the count to 66684. At the BIOS rate that
    // is about 3662.7 seconds, so the field reads 01:01:02 rather than 01:01:00.
    tick_at(65544 + 19 * 60);
    EXPECT_EQ(row(0, 36, 8), "01:01:02");

    // Only the cells the window owns are written: a window in front keeps its own.
    Window* cover = nullptr;
    ASSERT_GT(win_create(&cover, 4, 1), 0);
    ColourRecord cover_colours{7, 0};
    win_fill(cover, &cover_colours, -1, -1, '#');
    win_show(cover, 36, 0, 1);
    tick_at(1573039);
    // The cover spans columns 36 to 39. The clock writes only cells the status window owns, so of
    // 23:59:59 just the last four characters, 9:59, appear.
    EXPECT_EQ(row(0, 34, 12), "  ####9:59  ");
    win_hide(status);
    // Hiding the status window uncovers the backdrop under the part the cover does not hide.
    EXPECT_EQ(row(0, 40, 4), "....");
}

TEST_F(TickTest, SlotsAndTheTimerVector) {
    // The counters are static, so lambdas without captures can reach them and still convert to
    // plain function pointers.
    static std::atomic<int> calls[4];
    static std::atomic<int> chained;
    for (auto& c : calls) c = 0;
    chained = 0;
    DosInterruptRoutine previous = [] { ++chained; };
    // An earlier handler on 1Ch that counts how often the kit chains to it.
    dos_set_vector(0x1C, previous);

    ClockRecord* records[4] = {};
    TickCallback callbacks[4] = {[] { ++calls[0]; }, [] { ++calls[1]; }, [] { ++calls[2]; },
                                 [] { ++calls[3]; }};
    EXPECT_EQ(tick_hook_add(status, &records[0], 0, 0, 7, 0, callbacks[0]), 0);
    DosInterruptRoutine hooked = dos_get_vector(0x1C);
    // Only the first registration replaces vector 1Ch; later ones leave it as it is.
    EXPECT_NE(hooked, previous);
    EXPECT_EQ(tick_hook_add(status, &records[1], 0, 0, 7, 0, callbacks[1]), 1);
    EXPECT_EQ(dos_get_vector(0x1C), hooked);
    EXPECT_EQ(records[1]->slot, 1);
    EXPECT_EQ(tick_hook_add(status, &records[2], 0, 0, 7, 0, callbacks[2]), 2);
    // There are only three slots, so the fourth registration returns -1 and leaves its record
    // pointer null.
    EXPECT_EQ(tick_hook_add(status, &records[3], 0, 0, 7, 0, callbacks[3]), -1);
    EXPECT_EQ(records[3], nullptr);

    // One tick runs the callback in every occupied slot, then calls the earlier handler once.
    timer_tick();
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[2], 1);
    EXPECT_EQ(chained, 1);

    tick_hook_remove(records[1]);
    EXPECT_EQ(dos_get_vector(0x1C), hooked);
    // Removing the record in slot 1 frees that slot, and the next registration reuses it.
    EXPECT_EQ(tick_hook_add(status, &records[3], 0, 0, 7, 0, callbacks[3]), 1);
    timer_tick();
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[3], 1);
    EXPECT_EQ(calls[0], 2);

    // A null record is accepted and changes nothing.
    tick_hook_remove(nullptr);
    tick_hook_remove(records[0]);
    tick_hook_remove(records[2]);
    EXPECT_EQ(dos_get_vector(0x1C), hooked);
    tick_hook_remove(records[3]);
    // The vector stays hooked while any slot is in use, and it goes back to the earlier handler
    // only when the last slot is freed.
    EXPECT_EQ(dos_get_vector(0x1C), previous);
    timer_tick();
    // chained goes from 2 to 3: the tick now reaches the earlier handler directly, and no slot
    // callback runs.
    EXPECT_EQ(chained, 3);
    EXPECT_EQ(calls[0], 2);

    // Hooked again by the next registration.
    EXPECT_EQ(tick_hook_add(status, &records[0], 0, 0, 7, 0, callbacks[0]), 0);
    EXPECT_NE(dos_get_vector(0x1C), previous);
    tick_hook_remove(records[0]);
    EXPECT_EQ(dos_get_vector(0x1C), previous);
}

// Here the timer runs on its own thread between timer_start and timer_stop, while the main thread
// keeps showing, drawing into and hiding another window.
TEST_F(TickTest, ClockRunsOnTheTimerThreadWhileTheProgramDraws) {
    paint_screen('.');
    screen_capture(80, 25);
    win_show(status, 0, 0, 1);
    ASSERT_EQ(tick_hook_add(status, &clock_record, 36, 0, 15, 1, clock_tick), 0);
    Window* box = nullptr;
    ASSERT_GT(win_create(&box, 20, 3), 0);
    ColourRecord box_colours{0, 7};
    win_fill(box, &box_colours, -1, -1, ' ');

    // The dashes let the loop tell when the clock has overwritten the field.
    win_put_text(status, 36, 0, 15, 1, "--------");
    timer_start();
    // The program draws for at least 400 ms (some seven ticks), and on until
    // the clock has written its field: a loaded machine may run the timer
    // late, so the wait ends only after 30 s.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0;; ++i) {
        // The 20-wide box at column 30 covers the clock's columns 36 to 43, and on every third
        // pass it lies on row 0 as well. Clock and program therefore write the same cells.
        win_show(box, 30, i % 3, 1);
        win_printf(status, 2, 0, 15, 1, "%6d", i);
        win_printf(box, 1, 1, 0, 7, "pass %d", i);
        win_hide(box);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed > std::chrono::seconds(30)) break;
        if (elapsed > std::chrono::milliseconds(400) && row(0, 36, 8) != "--------") break;
    }
    // Stopping the timer first keeps the field from changing between the screen read and the
    // buffer read below.
    timer_stop();
    std::string shown = row(0, 36, 8);
    EXPECT_NE(shown, "--------");  // the clock ran while the program drew
    EXPECT_EQ(shown, field());
    EXPECT_EQ(shown[2], ':');

    tick_at(65544);
    EXPECT_EQ(row(0, 36, 8), "01:00:00");
    // A direct tick still updates the shown field. Row 1 back at the backdrop's dots shows that
    // the last win_hide restored what the box covered.
    EXPECT_EQ(row(1, 30, 3), "...");
}

}  // namespace
