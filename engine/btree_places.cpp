// The table of places (engine/btree_places.h).
#include "engine/btree_places.h"

#include <new>

namespace btree {

namespace {

// Slot count of the first allocation; grow() doubles it from here, so the size stays a power of
// two, as home() and erase_slot() need for their masks.
constexpr size_t FIRST_CAPACITY = 1024;

uint64_t bit_of(uint8_t byte) {
    return uint64_t{1} << byte;
}

}  // namespace

size_t PlaceTable::home(int32_t value) const {
    // The value's 32 bits times a 64-bit constant; the top half of the product, masked by the
    // power-of-two size, picks the home slot.
    uint64_t h = static_cast<uint32_t>(value) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 32) & (slots_.size() - 1);
}

size_t PlaceTable::probe(int32_t value) const {
    size_t at = home(value);
    while (slots_[at].bytes != 0 && slots_[at].value != value) at = (at + 1) & (slots_.size() - 1);
    return at;
}

bool PlaceTable::find(uint8_t byte, int32_t value, int32_t* place) const {
    if (exceptions_.size() != 0) {
        if (const uint32_t* at = exceptions_.find(exception_key(byte, value))) {
            *place = static_cast<int32_t>(*at);
            return true;
        }
    }
    // A byte of 64 or more has no bit in a slot's mask, so only exceptions hold it; with count_ at
    // 0, slots_ may still be empty.
    if (byte >= 64 || count_ == 0) return false;
    const Slot& slot = slots_[probe(value)];
    if ((slot.bytes & bit_of(byte)) == 0) return false;
    *place = slot.place;
    return true;
}

bool PlaceTable::grow() {
    std::vector<Slot> old;
    try {
        // Allocated before any swap, so a failed allocation leaves the table as it was.
        std::vector<Slot> bigger(slots_.empty() ? FIRST_CAPACITY : slots_.size() * 2);
        old.swap(slots_);
        slots_.swap(bigger);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Each occupied slot is placed again by probing in the new, larger table.
    for (const Slot& slot : old) {
        if (slot.bytes != 0) slots_[probe(slot.value)] = slot;
    }
    return true;
}

// Backward-shift deletion: later slots of the probe sequence move up so
// that no search stops short at the freed slot.
void PlaceTable::erase_slot(size_t at) {
    size_t mask = slots_.size() - 1;
    size_t next = (at + 1) & mask;
    while (slots_[next].bytes != 0) {
        size_t want = home(slots_[next].value);
        // The slot at `next` may fill the hole unless its home lies after
        // the hole, up to `next`, in probe order.
        if (((next - want) & mask) >= ((next - at) & mask)) {
            // The entry moves back into the hole, and its old slot becomes the new hole.
            slots_[at] = slots_[next];
            at = next;
        }
        next = (next + 1) & mask;
    }
    slots_[at] = Slot{};
    --count_;
}

void PlaceTable::set_exception(uint8_t byte, int32_t value, int32_t place) {
    uint64_t key = exception_key(byte, value);
    // Changing an exception already held is always allowed; a new one is dropped once the table or
    // the exceptions are full.
    if (!exceptions_.contains(key) && (full() || exceptions_.size() >= EXCEPTION_LIMIT)) return;
    try {
        exceptions_.put(key, static_cast<uint32_t>(place));
    } catch (const std::bad_alloc&) {
        // A place not kept costs a scan of the run, nothing more.
    }
}

void PlaceTable::remember(uint8_t byte, int32_t value, int32_t place) {
    if (byte >= 64) {
        set_exception(byte, value, place);
        return;
    }
    // find() checks exceptions first, so a stale exception for this pair would hide the slot's
    // place.
    if (exceptions_.size() != 0) exceptions_.erase(exception_key(byte, value));
    uint64_t bit = bit_of(byte);
    if (count_ > 0) {
        Slot& slot = slots_[probe(value)];
        if (slot.bytes != 0) {
            // The slot takes the new place when it already has it or when no other byte shares the
            // slot.
            if (slot.place == place || (slot.bytes & ~bit) == 0) {
                slot.place = place;
                slot.bytes |= bit;
            } else {
                // Other bytes keep the shared place; this byte moves to an exception, and if that
                // is dropped only the hint is lost.
                slot.bytes &= ~bit;
                set_exception(byte, value, place);
            }
            return;
        }
    }
    if (full()) return;
    // Keeps the load at or below three quarters: with 1024 slots, the 769th entry gives 769 × 4 =
    // 3076 > 3072, which doubles the table first.
    if ((count_ + 1) * 4 > slots_.size() * 3 && !grow()) return;
    slots_[probe(value)] = Slot{value, place, bit};
    ++count_;
}

void PlaceTable::forget(uint8_t byte, int32_t value) {
    if (exceptions_.size() != 0) exceptions_.erase(exception_key(byte, value));
    if (byte >= 64 || count_ == 0) return;
    size_t at = probe(value);
    Slot& slot = slots_[at];
    if (slot.bytes == 0) return;
    slot.bytes &= ~bit_of(byte);
    // When no byte is left, the slot is freed by backward shift so the probe chains through it
    // stay unbroken.
    if (slot.bytes == 0) erase_slot(at);
}

}  // namespace btree
