// A hash table from 64-bit keys to 32-bit values kept in one array, for the
// engine's bookkeeping (places of pairs, held changes; their keys are mixed
// again here, so keys that differ only in high bits spread too):
// open addressing with linear probing, at most half full (it doubles), and a
// removal moves back the entries after it instead of leaving a mark. Growing
// may throw std::bad_alloc; nothing else allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class FlatTable {
  public:
    // The value of `key`, or null.
    const uint32_t* find(uint64_t key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = home(key);; i = next(i)) {
            const Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.key == key) return &slot.value;
        }
    }
    bool contains(uint64_t key) const { return find(key) != nullptr; }

    // Sets the value of `key`, adding it when it is not there.
    void put(uint64_t key, uint32_t value) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        size_t i = home(key);
        for (; slots_[i].used; i = next(i)) {
            if (slots_[i].key == key) {
                slots_[i].value = value;
                return;
            }
        }
        slots_[i] = Slot{key, value, true};
        ++count_;
    }

    // Removes `key`: true when it was there.
    bool erase(uint64_t key) {
        if (slots_.empty()) return false;
        size_t i = home(key);
        for (; slots_[i].key != key || !slots_[i].used; i = next(i)) {
            if (!slots_[i].used) return false;
        }
        // Each entry after the hole, up to the next free slot, moves into the
        // hole when its home does not lie between the hole and itself.
        for (size_t j = next(i);; j = next(j)) {
            if (!slots_[j].used) break;
            size_t h = home(slots_[j].key);
            bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays) continue;
            slots_[i] = slots_[j];
            i = j;
        }
        slots_[i].used = false;
        --count_;
        return true;
    }

    size_t size() const { return count_; }
    size_t bytes() const { return slots_.capacity() * sizeof(Slot); }

  private:
    struct Slot {
        uint64_t key;
        uint32_t value;
        bool used;
    };

    size_t home(uint64_t key) const { return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift_); }
    size_t next(size_t i) const { return (i + 1) & (slots_.size() - 1); }

    void grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        size_t size = old.empty() ? 16 : 2 * old.size();
        try {
            slots_.assign(size, Slot{0, 0, false});
        } catch (...) {
            slots_.swap(old);
            throw;
        }
        shift_ = 64;
        for (size_t s = size; s > 1; s >>= 1) --shift_;
        count_ = 0;
        for (const Slot& slot : old) {
            if (slot.used) put(slot.key, slot.value);
        }
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
    int shift_ = 64;
};
