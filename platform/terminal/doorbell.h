// How other threads reach a terminal thread that sleeps in poll(): ring()
// wakes it (lock-free and async-signal-safe: one byte into a pipe), ask()
// hands it a request and waits until the thread has carried it out.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class Doorbell {
public:
    Doorbell() = default;
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;
    // The pipe is never closed: a late ring() from another thread must not
    // write into a descriptor number that has been reused.

    bool open();
    void ring();
    // The descriptor to poll for POLLIN, and emptying it after a wake-up.
    int fd() const { return read_fd_; }
    void drain();

    // Caller side: posts `request` (not 0) and waits until it is done.
    void ask(int request);
    // Thread side: the posted request (0 when none); done() once carried out.
    int take_request();
    void done();

private:
    int read_fd_ = -1, write_fd_ = -1;
    std::mutex mutex_;
    std::condition_variable done_;
    int request_ = 0;
    uint64_t asked_ = 0, answered_ = 0, taken_ = 0;
};
