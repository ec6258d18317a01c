// The first megabyte of the emulated PC.
//
// Invariants:
//   (1) Every access is one relaxed atomic operation on a byte, or on an
//       aligned word or doubleword; an unaligned word is two byte accesses.
//       Several threads may read and write any address at any time.
//   (2) Addresses wrap at 1 MB, as on the 8086.
//   (3) A write through the public interface (poke*, copy_to_memory) that
//       touches the video window of the current mode tells the backend once.
#include <atomic>
#include <cstring>

#include "platform/bios/backend.h"
#include "platform/bios/bios_internal.h"

namespace {

// A power of two, so wrap can reduce any address with one mask.
constexpr uint32_t kMemorySize = 1u << 20;
// Aligned so that a linear address divisible by 2 or 4 is equally aligned in host memory, which
// the word and doubleword atomic_ref accesses require.
alignas(64) uint8_t memory[kMemorySize];

// The video window of the current mode, from memory_set_video_window; until then 0xB8000 for
// 0x8000 bytes.
std::atomic<uint32_t> video_start{0xB8000};
std::atomic<uint32_t> video_length{0x8000};

// Drops the bits above 20: 0x100005 becomes 0x00005.
uint32_t wrap(uint32_t linear) { return linear & (kMemorySize - 1); }

template <typename T>
std::atomic_ref<T> cell(uint32_t linear) {
    // The caller passes an address already wrapped and aligned to sizeof(T); the atomic_ref makes
    // each access one atomic operation.
    return std::atomic_ref<T>(*reinterpret_cast<T*>(&memory[linear]));
}

bool touches_video(uint32_t linear, size_t length) {
    uint32_t start = video_start.load(std::memory_order_relaxed);
    uint32_t size = video_length.load(std::memory_order_relaxed);
    uint32_t first = wrap(linear);
    // The first test catches blocks as large as memory, the second a plain overlap with the
    // window, and the third a block that runs past 1 MB and whose wrapped tail reaches the window:
    // first 0xFFFFE with length 4 ends at wrapped 0x2.
    return length >= kMemorySize || (first < start + size && first + length > start) ||
           (first + length > kMemorySize && wrap(first + static_cast<uint32_t>(length)) > start);
}

// FFFF:FFFF gives 0x10FFEF, past 1 MB; the memory functions wrap it.
uint32_t linear_of(uint16_t segment, uint16_t offset) { return linear_address({segment, offset}); }

}  // namespace

uint8_t memory_read8(uint32_t linear) { return cell<uint8_t>(wrap(linear)).load(std::memory_order_relaxed); }

uint16_t memory_read16(uint32_t linear) {
    linear = wrap(linear);
    // An odd address is read as two bytes, low first; at 0xFFFFF the high byte comes from 0
    // because memory_read8 wraps again.
    if ((linear & 1) == 0) return cell<uint16_t>(linear).load(std::memory_order_relaxed);
    return static_cast<uint16_t>(memory_read8(linear) | memory_read8(linear + 1) << 8);
}

uint32_t memory_read32(uint32_t linear) {
    linear = wrap(linear);
    if ((linear & 3) == 0) return cell<uint32_t>(linear).load(std::memory_order_relaxed);
    // A misaligned doubleword splits into two words, and each of these may split again into bytes.
    return memory_read16(linear) | uint32_t{memory_read16(linear + 2)} << 16;
}

void memory_write8(uint32_t linear, uint8_t value) {
    cell<uint8_t>(wrap(linear)).store(value, std::memory_order_relaxed);
}

void memory_write16(uint32_t linear, uint16_t value) {
    linear = wrap(linear);
    if ((linear & 1) == 0) {
        cell<uint16_t>(linear).store(value, std::memory_order_relaxed);
    } else {
        memory_write8(linear, static_cast<uint8_t>(value));
        memory_write8(linear + 1, static_cast<uint8_t>(value >> 8));
    }
}

void memory_write32(uint32_t linear, uint32_t value) {
    linear = wrap(linear);
    if ((linear & 3) == 0) {
        cell<uint32_t>(linear).store(value, std::memory_order_relaxed);
    } else {
        memory_write16(linear, static_cast<uint16_t>(value));
        memory_write16(linear + 2, static_cast<uint16_t>(value >> 16));
    }
}

void memory_toggle8(uint32_t linear, uint8_t bits) {
    // fetch_xor keeps concurrent toggles of the same byte from overwriting each other.
    cell<uint8_t>(wrap(linear)).fetch_xor(bits, std::memory_order_relaxed);
}

// Only while no other thread uses the machine (machine_reset).
void memory_clear() { std::memset(memory, 0, sizeof memory); }

void memory_set_video_window(uint32_t start, uint32_t length) {
    video_start.store(start, std::memory_order_relaxed);
    video_length.store(length, std::memory_order_relaxed);
}

// When the backend has no hook, nothing is told.
void notify_video_changed() {
    if (auto hook = backend().video_changed) hook();
}

uint8_t peek8(uint16_t segment, uint16_t offset) { return memory_read8(linear_of(segment, offset)); }
uint16_t peek16(uint16_t segment, uint16_t offset) { return memory_read16(linear_of(segment, offset)); }
uint32_t peek32(uint16_t segment, uint16_t offset) { return memory_read32(linear_of(segment, offset)); }

void poke8(uint16_t segment, uint16_t offset, uint8_t value) {
    uint32_t linear = linear_of(segment, offset);
    memory_write8(linear, value);
    // The write comes before the check, so the backend reads the new value once it is told.
    if (touches_video(linear, 1)) notify_video_changed();
}

void poke16(uint16_t segment, uint16_t offset, uint16_t value) {
    uint32_t linear = linear_of(segment, offset);
    memory_write16(linear, value);
    if (touches_video(linear, 2)) notify_video_changed();
}

void poke32(uint16_t segment, uint16_t offset, uint32_t value) {
    uint32_t linear = linear_of(segment, offset);
    memory_write32(linear, value);
    if (touches_video(linear, 4)) notify_video_changed();
}

void copy_from_memory(uint32_t linear, void* buffer, size_t length) {
    auto* out = static_cast<uint8_t*>(buffer);
    size_t i = 0;
    // An odd start takes one byte first so that the loop's words land on even addresses: linear
    // 0xB8001 with length 5 reads a byte at 0xB8001, then words at 0xB8002 and 0xB8004.
    if ((wrap(linear) & 1) != 0 && length > 0) out[i++] = memory_read8(linear);
    for (; i + 1 < length; i += 2) {
        uint16_t word = memory_read16(linear + static_cast<uint32_t>(i));
        std::memcpy(out + i, &word, 2);
    }
    if (i < length) out[i] = memory_read8(linear + static_cast<uint32_t>(i));
}

void copy_to_memory(uint32_t linear, const void* buffer, size_t length) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    size_t i = 0;
    if ((wrap(linear) & 1) != 0 && length > 0) memory_write8(linear, in[i++]);
    for (; i + 1 < length; i += 2) {
        uint16_t word;
        std::memcpy(&word, in + i, 2);
        memory_write16(linear + static_cast<uint32_t>(i), word);
    }
    if (i < length) memory_write8(linear + static_cast<uint32_t>(i), in[i]);
    // The backend is told once for the whole block, not once per word.
    if (length > 0 && touches_video(linear, length)) notify_video_changed();
}
