/*
 * Keeps up to three timer callbacks in atomic slots and installs one routine on the timer vector
 * that calls them in slot order and then chains to the routine it replaced. tick_hook_add and
 * tick_hook_remove change the slots under one hook mutex, which the interrupt routine also holds
 * while it calls them. They install the routine on the first add and restore the saved vector once
 * no slot holds a callback. The clock callback reads the global clock_record, turns the BIOS tick
 * count into text with clock_format and writes it into the record's window cells under the kit
 * lock.
 */
#include "screen/tick.h"

#include <atomic>
#include <mutex>
#include <new>

#include "platform/dos/dos.h"
#include "screen/display.h"

ClockRecord* clock_record = nullptr;

namespace {

constexpr int SLOTS = 3;
constexpr uint8_t TIMER_VECTOR = 0x1C;

// The timer ticks 1 193 180 / 65 536 = 18.206482 times a second: the clock's
// divisors in thousandths of a tick (an hour, a minute) and in millionths (a
// second), so that whole numbers carry the fraction.
constexpr uint32_t MILLITICKS_PER_HOUR = 65543335;
constexpr uint32_t MILLITICKS_PER_MINUTE = 1092389;
constexpr uint32_t MICROTICKS_PER_SECOND = 18206482;

// A null slot is free. tick_hook_add takes the lowest free index, so callbacks run in slot order,
// which is not registration order once a slot has been freed and filled again.
std::atomic<TickCallback> slots[SLOTS];
DosInterruptRoutine previous_vector = nullptr;
bool hooked = false;
// Held true for the whole body of clock_tick, so a tick that arrives while an earlier call is
// still inside returns at once.
std::atomic<bool> clock_busy{false};
char clock_text[9] = "00:00:00";

std::mutex& hook_mutex() {
    static std::mutex mutex;
    return mutex;
}

// The BIOS tick counter: a 32-bit count at offset BDA_TICKS in the BIOS data area segment 40h.
uint32_t tick_count() {
    return peek32(0x40, BDA_TICKS);
}

// INT 1Ch: every taken slot, then the routine installed before.
void tick_interrupt() {
    // The chained routine is copied under the lock but called after the lock is released, so the
    // previous handler runs without the hook mutex held.
    DosInterruptRoutine chain;
    {
        std::lock_guard<std::mutex> lock(hook_mutex());
        for (auto& slot : slots)
            if (TickCallback callback = slot.load()) callback();
        chain = previous_vector;
    }
    if (chain) chain();
}

}  // namespace

int tick_hook_add(Window* window, ClockRecord** record, int col, int row, int fg, int bg,
                  TickCallback callback) {
    std::lock_guard<std::mutex> lock(hook_mutex());
    int slot = 0;
    while (slot < SLOTS && slots[slot].load()) ++slot;
    // All three slots are taken: nothing is allocated and the vector is left as it is.
    if (slot == SLOTS) return -1;
    if (record) {
        if (!window) return -1;
        ClockRecord* r = new (std::nothrow) ClockRecord{};
        // When allocation fails the slot stays free and no vector is installed, because the
        // callback is stored only further down.
        if (!r) return -1;
        KitLock kit(kit_mutex());
        r->window = window;
        // The position counts in the window's whole buffer, border included: col 5, row 1 in a
        // 20-wide window is cell 25.
        r->field_cell = window->cells + static_cast<size_t>(row) * window->width + col;
        // Each screen cell is two bytes. With 80 columns, window top 2, left 10, field row 1 and
        // col 5, the offset is page start + 3 x 160 + 15 x 2 = page start + 510.
        r->screen_cell = {
            video.page_start.segment,
            static_cast<uint16_t>(video.page_start.offset + (row + window->top) * video.columns * 2 +
                                  (col + window->left) * 2)};
        r->slot = static_cast<int16_t>(slot);
        r->field_row = static_cast<int16_t>(row);
        // For example, fg 15 and bg 1 give attribute 31 (1Fh).
        r->field_attr = static_cast<int16_t>(fg + 16 * bg);
        r->start_ticks = tick_count();
        *record = r;
    }
    slots[slot].store(callback);
    // Only the first add saves and replaces the vector, so a later add never saves the kit's own
    // routine as the one to chain to.
    if (!hooked) {
        previous_vector = dos_get_vector(TIMER_VECTOR);
        dos_set_vector(TIMER_VECTOR, tick_interrupt);
        hooked = true;
    }
    return slot;
}

void tick_hook_remove(ClockRecord* record) {
    if (!record) return;
    std::lock_guard<std::mutex> lock(hook_mutex());
    // The record is freed even when its slot number is out of range. The vector is restored only
    // when no slot holds a callback afterwards.
    if (record->slot >= 0 && record->slot < SLOTS) slots[record->slot].store(nullptr);
    delete record;
    for (auto& slot : slots)
        if (slot.load()) return;
    if (hooked) {
        dos_set_vector(TIMER_VECTOR, previous_vector);
        previous_vector = nullptr;
        hooked = false;
    }
}

void clock_format(uint32_t ticks, char text[9]) {
    uint32_t t = ticks * 1000;  // thousandths of a tick
    uint32_t hours = t / MILLITICKS_PER_HOUR;
    uint32_t rest = t % MILLITICKS_PER_HOUR;
    uint32_t minutes = rest / MILLITICKS_PER_MINUTE;
    // Example: 1092 ticks give t = 1 092 000, which is below both the hour and the minute divisor.
    // Then 1 092 000 000 / 18 206 482 = 59 seconds, so the text is "00:00:59".
    uint32_t seconds = (rest % MILLITICKS_PER_MINUTE) * 1000 / MICROTICKS_PER_SECOND;
    uint32_t parts[3] = {hours, minutes, seconds};
    for (int i = 0; i < 3; ++i) {
        text[i * 3] = static_cast<char>('0' + parts[i] / 10 % 10);
        text[i * 3 + 1] = static_cast<char>('0' + parts[i] % 10);
        text[i * 3 + 2] = i < 2 ? ':' : '\0';
    }
}

void clock_tick() {
    // exchange returns the old value. True means another call is still inside, so this one leaves
    // without touching the flag.
    if (clock_busy.exchange(true)) return;
    // With try_to_lock, a tick that finds the program holding the kit lock writes nothing, and the
    // busy flag is still cleared below.
    std::unique_lock<std::recursive_mutex> kit(kit_mutex(), std::try_to_lock);
    ClockRecord* r = clock_record;
    if (kit.owns_lock() && r && r->window) {
        clock_format(tick_count(), clock_text);
        Window* w = r->window;
        // The field's eight cells, as far as the window's buffer reaches.
        size_t total = static_cast<size_t>(w->width) * w->height;
        size_t first = static_cast<size_t>(r->field_cell - w->cells);
        // Only the low byte of field_attr is used as the attribute. The loop stops after eight
        // cells or at the end of the buffer.
        for (size_t i = 0; i < 8 && first + i < total; ++i)
            r->field_cell[i] =
                static_cast<uint16_t>(static_cast<uint8_t>(clock_text[i]) | (r->field_attr & 0xFF) << 8);
        // Level 0 means the window is not shown, so only its buffer changes.
        if (w->level) win_refresh_row(w, r->field_row);
    }
    clock_busy.store(false);
}
