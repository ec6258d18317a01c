// The clock, the tick count, INT 1Ch routines and INT 1Ah.
#include "platform/bios/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "tests/platform/bios/bios_test_support.h"

namespace {

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 lets mktime decide daylight saving itself, so the fields are read as wall-clock local
    // time in any time zone.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

class Timer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock is fixed before the reset, so the reset takes its tick count from 10:00:00,
        // which is 655433 in the next test.
        clock_set(local_time(1990, 3, 1, 10, 0, 0));
        reset_machine(Adapter::VGA, 3);
    }
    void TearDown() override {
        // Stops the tick thread and returns to the host clock, so a later test is not affected by
        // the fixed time or a running timer.
        timer_stop();
        clock_use_host();
    }
};

TEST_F(Timer, TicksSinceMidnightFromTheClock) {
    // ticks = seconds x 1573040 / 86400, rounded down
    struct Case {
        int hour, minute, second;
        uint32_t ticks;
    };
    // For example, 1 s × 1573040 / 86400 = 18.2 gives 18. 36000 s (10:00) gives 655433.3, and
    // 86399 s (23:59:59) gives 1573021.8, both rounded down.
    const Case cases[] = {
        {0, 0, 0, 0},       {0, 0, 1, 18},      {0, 1, 0, 1092},       {1, 0, 0, 65543},
        {10, 0, 0, 655433}, {12, 0, 0, 786520}, {23, 59, 59, 1573021},
    };
    for (const Case& c : cases) {
        clock_set(local_time(1990, 3, 1, c.hour, c.minute, c.second));
        EXPECT_EQ(clock_ticks_since_midnight(), c.ticks) << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST_F(Timer, ResetAndTickSetTheTickCount) {
    EXPECT_EQ(peek32(0x40, BDA_TICKS), 655433u);
    clock_set(local_time(1990, 3, 1, 10, 0, 1));
    // The tick recomputes the count from the clock rather than adding one: 36001 s gives 655451,
    // not 655434.
    timer_tick();
    EXPECT_EQ(peek32(0x40, BDA_TICKS), 655451u);
    Registers time = bios_call(0x1A, 0x0000);
    // INT 1Ah AH=00h returns the count's high word in CX and its low word in DX, with the midnight
    // flag in AL.
    EXPECT_EQ(uint32_t{time.cx} << 16 | time.dx, 655451u);
    EXPECT_EQ(time.al, 0);
}

TEST_F(Timer, MidnightSetsTheFlagUntilItIsRead) {
    clock_set(local_time(1990, 3, 1, 23, 59, 59));
    timer_tick();
    EXPECT_EQ(peek8(0x40, BDA_MIDNIGHT), 0);
    clock_set(local_time(1990, 3, 2, 0, 0, 1));
    timer_tick();
    // The flag is set when a tick finds the clock has passed midnight since the last one. Reading
    // it through AH=00h returns 1 and clears it.
    EXPECT_EQ(peek8(0x40, BDA_MIDNIGHT), 1);
    EXPECT_EQ(bios_call(0x1A, 0x0000).al, 1);
    EXPECT_EQ(peek8(0x40, BDA_MIDNIGHT), 0);
    EXPECT_EQ(bios_call(0x1A, 0x0000).al, 0);
}

TEST_F(Timer, ClockTimeAndDateInBcd) {
    clock_set(local_time(1999, 12, 31, 23, 45, 6));
    // AH=02h returns the hour, minute and second in BCD in CH, CL and DH. AH=04h returns century
    // and year in CX, and month and day in DH and DL.
    Registers time = bios_call(0x1A, 0x0200);
    EXPECT_EQ(time.ch, 0x23);
    EXPECT_EQ(time.cl, 0x45);
    EXPECT_EQ(time.dh, 0x06);
    Registers date = bios_call(0x1A, 0x0400);
    EXPECT_EQ(date.cx, 0x1999);
    EXPECT_EQ(date.dh, 0x12);
    EXPECT_EQ(date.dl, 0x31);
    std::tm now = clock_now();
    // clock_now returns a std::tm, so the year counts from 1900: 1999 gives 99.
    EXPECT_EQ(now.tm_year, 99);
    EXPECT_EQ(now.tm_min, 45);
}

std::string calls;
InterruptRoutine previous_routine = nullptr;
void first_routine() {
    calls += "first ";
}
void second_routine() {
    calls += "second ";
    // Calls whatever routine was in the vector before this one was set, so the output reads
    // "second first ".
    previous_routine();
}

TEST_F(Timer, TickCallsTheHookedRoutineWhichChains) {
    calls.clear();
    // The vector holds a default routine from the start; it is restored later and is expected to
    // append nothing.
    InterruptRoutine original = get_vector(0x1C);
    ASSERT_NE(original, nullptr);
    timer_tick();  // the default routine does nothing
    EXPECT_EQ(calls, "");

    set_vector(0x1C, first_routine);
    timer_tick();
    EXPECT_EQ(calls, "first ");

    previous_routine = get_vector(0x1C);
    set_vector(0x1C, second_routine);
    calls.clear();
    timer_tick();
    EXPECT_EQ(calls, "second first ");

    set_vector(0x1C, original);
    calls.clear();
    timer_tick();
    EXPECT_EQ(calls, "");
    set_vector(0x1C, nullptr);
    // Setting nullptr still leaves get_vector returning a routine.
    EXPECT_NE(get_vector(0x1C), nullptr);
}

std::atomic<int> ticks_seen{0};
void count_tick() {
    ++ticks_seen;
}

TEST_F(Timer, ThreadTicksEighteenTimesASecond) {
    clock_use_host();
    ticks_seen = 0;
    set_vector(0x1C, count_tick);
    auto start = std::chrono::steady_clock::now();
    timer_start();
    // A second start while running must not add a second tick thread, which the upper bound below
    // would catch.
    timer_start();  // a second start changes nothing
    // 18.2 a second: ten ticks in about 0.55 s. A loaded machine may run the
    // thread late, so the test waits for them as long as it must...
    while (ticks_seen < 10 && std::chrono::steady_clock::now() - start < std::chrono::seconds(30))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    timer_stop();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int ticks = ticks_seen;
    EXPECT_GE(ticks, 10);
    // ...but the timer never runs ahead of time (a second thread would).
    EXPECT_LE(ticks, static_cast<int>(seconds * 18.2065) + 1) << seconds << " s";
    // 120 ms covers more than two tick periods of about 55 ms, so a tick after timer_stop would
    // show up here.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(ticks_seen, ticks) << "ticks after timer_stop";
}

}  // namespace
