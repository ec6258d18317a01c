// The heap our side holds: every operator new and delete of the benchmark
// goes through here and is counted (SQLite allocates with malloc and counts
// its own memory), so that a phase can tell how much memory it took beyond
// what it found.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "bench/engine/side.h"

namespace {

std::atomic<long long> in_use{0};
std::atomic<long long> peak{0};

void* take(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    long long now = in_use += static_cast<long long>(malloc_usable_size(p));
    long long high = peak.load();
    while (now > high && !peak.compare_exchange_weak(high, now)) {
    }
    return p;
}

void give(void* p) {
    if (!p) return;
    in_use -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

}  // namespace

namespace bench {

long long heap_in_use() {
    return in_use.load();
}

long long heap_peak_reset() {
    long long high = peak.exchange(in_use.load());
    return high;
}

}  // namespace bench

void* operator new(std::size_t size) {
    if (void* p = take(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    if (void* p = take(size)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return take(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return take(size);
}
void operator delete(void* p) noexcept {
    give(p);
}
void operator delete[](void* p) noexcept {
    give(p);
}
void operator delete(void* p, std::size_t) noexcept {
    give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    give(p);
}
