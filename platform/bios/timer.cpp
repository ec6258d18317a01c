// The timer tick, the clock and INT 1Ah.
//
// Invariants:
//   (1) A day has 1573040 ticks; the tick count at 0040:006C is always the
//       clock's time since local midnight in ticks, rounded down, as of the
//       last tick (or of machine_reset).
//   (2) Tick n of the tick thread is due n x 86400 / 1573040 seconds after
//       the thread started, so ticks do not drift however late one runs; a
//       thread that falls more than a second behind starts counting afresh.
//   (3) The midnight flag (0040:0070) is set when the count goes from late in
//       the day to early in the next; INT 1Ah AH=00h reads and clears it.
#include "platform/bios/timer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/bios/bios_internal.h"

namespace {

constexpr uint64_t kTicksPerDay = 1573040;

std::mutex clock_mutex;
bool clock_fixed = false;
std::time_t fixed_time = 0;

std::mutex thread_mutex;
std::condition_variable stop_requested;
bool stopping = false;
std::thread tick_thread;

struct ClockReading {
    std::time_t seconds;
    long nanoseconds;
};

ClockReading read_clock() {
    {
        std::lock_guard lock(clock_mutex);
        if (clock_fixed) return {fixed_time, 0};
    }
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return {now.tv_sec, now.tv_nsec};
}

std::tm local_time(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

uint8_t bcd(int value) {
    return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

std::chrono::nanoseconds tick_due(uint64_t n) {
    unsigned __int128 nanoseconds = static_cast<unsigned __int128>(n) * 86400u * 1000000000u / kTicksPerDay;
    return std::chrono::nanoseconds(static_cast<int64_t>(nanoseconds));
}

void run_ticks() {
    auto start = std::chrono::steady_clock::now();
    uint64_t n = 0;
    std::unique_lock lock(thread_mutex);
    while (!stopping) {
        auto due = start + tick_due(++n);
        if (stop_requested.wait_until(lock, due, [] { return stopping; })) break;
        lock.unlock();
        timer_tick();
        lock.lock();
        if (std::chrono::steady_clock::now() - due > std::chrono::seconds(1)) {
            start = std::chrono::steady_clock::now();
            n = 0;
        }
    }
}

}  // namespace

void clock_set(std::time_t fixed) {
    std::lock_guard lock(clock_mutex);
    clock_fixed = true;
    fixed_time = fixed;
}

void clock_use_host() {
    std::lock_guard lock(clock_mutex);
    clock_fixed = false;
}

std::tm clock_now() {
    return local_time(read_clock().seconds);
}

uint32_t clock_ticks_since_midnight() {
    ClockReading now = read_clock();
    std::tm local = local_time(now.seconds);
    uint64_t seconds = static_cast<uint64_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) % 86400;
    uint64_t microseconds = seconds * 1000000 + static_cast<uint64_t>(now.nanoseconds) / 1000;
    return static_cast<uint32_t>(microseconds * kTicksPerDay / 86400000000ull);
}

void timer_reset() {
    memory_write32(kBiosDataArea + BDA_TICKS, clock_ticks_since_midnight());
    bda_write8(BDA_MIDNIGHT, 0);
}

void timer_tick() {
    uint32_t now = clock_ticks_since_midnight();
    uint32_t before = memory_read32(kBiosDataArea + BDA_TICKS);
    if (now < before && before - now > kTicksPerDay / 2) bda_write8(BDA_MIDNIGHT, 1);
    memory_write32(kBiosDataArea + BDA_TICKS, now);
    printer_tick();
    get_vector(0x1C)();
}

void timer_start() {
    std::lock_guard lock(thread_mutex);
    if (tick_thread.joinable()) return;
    stopping = false;
    tick_thread = std::thread(run_ticks);
}

void timer_stop() {
    {
        std::lock_guard lock(thread_mutex);
        if (!tick_thread.joinable()) return;
        stopping = true;
    }
    stop_requested.notify_all();
    tick_thread.join();
    tick_thread = std::thread();
}

void time_interrupt(Registers& r) {
    switch (r.ah) {
        case 0x00: {
            uint32_t ticks = memory_read32(kBiosDataArea + BDA_TICKS);
            r.cx = static_cast<uint16_t>(ticks >> 16);
            r.dx = static_cast<uint16_t>(ticks);
            r.al = bda_read8(BDA_MIDNIGHT);
            bda_write8(BDA_MIDNIGHT, 0);
            return;
        }
        case 0x02: {
            std::tm now = clock_now();
            r.ch = bcd(now.tm_hour);
            r.cl = bcd(now.tm_min);
            r.dh = bcd(now.tm_sec);
            r.dl = now.tm_isdst > 0 ? 1 : 0;
            r.flags &= ~FLAG_CARRY;
            return;
        }
        case 0x04: {
            std::tm now = clock_now();
            int year = now.tm_year + 1900;
            r.ch = bcd(year / 100);
            r.cl = bcd(year % 100);
            r.dh = bcd(now.tm_mon + 1);
            r.dl = bcd(now.tm_mday);
            r.flags &= ~FLAG_CARRY;
            return;
        }
    }
}
