// The timer: 18.2 ticks a second, each advancing the BIOS tick count and
// calling the INT 1Ch routine; and the clock that the tick count, the DOS
// date and time and the date string are read from.
#pragma once

#include <cstdint>
#include <ctime>

// Starts and stops the tick thread (the terminal backend runs it; the
// headless backend ticks by hand).
void timer_start();
void timer_stop();
// One tick, in the calling thread: sets the tick count from the clock and
// calls the INT 1Ch routine.
void timer_tick();

// The clock: the host's local time, or a fixed time set for tests.
void clock_set(std::time_t fixed);
void clock_use_host();
std::tm clock_now();
// Ticks since local midnight for the clock's time (1573040 a day).
uint32_t clock_ticks_since_midnight();
