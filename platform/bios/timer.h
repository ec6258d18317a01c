// The timer: 18.2 ticks a second, each advancing the BIOS tick count and
// calling the INT 1Ch routine; and the clock that the tick count, the DOS
// date and time and the date string are read from.
//
// INT 1Ah (through pc_interrupt): 00h tick count (CX:DX) and midnight flag
// (AL, cleared by the read), 02h time (CH:CL:DH hours, minutes, seconds in
// BCD), 04h date (CH:CL century and year, DH month, DL day in BCD).
#pragma once

#include <cstdint>
#include <ctime>

// Starts and stops the tick thread (the terminal backend runs it; the
// headless backend ticks by hand). Ticks come at 1573040 a day on average,
// scheduled from the start so they do not drift.
void timer_start();
void timer_stop();
// One tick, in the calling thread: sets the tick count from the clock and
// calls the INT 1Ch routine.
void timer_tick();

// The clock: the host's local time, or a fixed time set for tests (it stands
// still until set again). Any thread.
void clock_set(std::time_t fixed);
void clock_use_host();
std::tm clock_now();
// Ticks since local midnight for the clock's time (1573040 a day), rounded down.
uint32_t clock_ticks_since_midnight();
