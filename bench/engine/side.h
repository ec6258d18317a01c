// One side of the engine benchmark: a database that runs every phase of the
// workload. Each phase leaves its changes in the side's files (our engine
// closes the database, SQLite commits), so that the time and the bytes
// written cover the same work on both sides.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "bench/engine/workload.h"

namespace bench {

// What a phase met: the records it read or changed and the field bytes it
// read. Both sides must report the same figures for the same phase.
struct Outcome {
    long records = 0;
    long bytes = 0;
    bool operator==(const Outcome&) const = default;
};

// An order-independent digest of every record, walked through Idex1.
struct Digest {
    long records = 0;
    uint64_t sum = 0;
    bool operator==(const Digest&) const = default;
};

class Side {
  public:
    virtual ~Side() = default;
    // Creates the empty catalogue with its 11 indexes (not timed).
    virtual void create() = 0;
    virtual Outcome add(const Workload& w) = 0;
    virtual Outcome find(const Workload& w) = 0;
    virtual Outcome walk(const Workload& w) = 0;
    virtual Outcome update(const Workload& w) = 0;
    virtual Outcome remove(const Workload& w) = 0;
    virtual Outcome rebuild(const Workload& w) = 0;
    // Not timed: the digest of what the side holds.
    virtual Digest digest() = 0;
    // Bytes of the side's files.
    virtual int64_t file_bytes() = 0;

    // Memory: starts counting a phase's memory; the most the side held
    // beyond what it held at the start (its cache already full or, ours, the
    // pool made at db_init, are not counted; a cache filling during the
    // phase is).
    virtual void memory_start() = 0;
    virtual long long memory_beyond() = 0;

  protected:
    // Bytes of the files in a directory.
    static int64_t bytes_in(const std::string& dir);
};

// The heap of operator new (bench/engine/heap_count.cpp): bytes in use, and
// the most in use since the last reset (returned; the peak restarts at the
// bytes now in use).
long long heap_in_use();
long long heap_peak_reset();

// Our engine on the emulated DOS: the catalogue in host directory `dir`,
// a pool of `buffers` blocks of 512 bytes.
std::unique_ptr<Side> make_our_side(const std::string& dir, int buffers);
// SQLite in `dir`: 512-byte pages, a cache of `pages` pages.
std::unique_ptr<Side> make_sqlite_side(const std::string& dir, int pages);

// Ends the benchmark with a message: a side that fails cannot be measured.
[[noreturn]] void die(const std::string& what);

}  // namespace bench
