/*
 * Pairs a pipe, used only as a wake-up, with a mutex-guarded request slot. asked_ counts posted
 * requests, taken_ is the count the thread last read and answered_ the count it has finished, so
 * each asker waits for its own number.
 */
#include "platform/terminal/doorbell.h"

#include <fcntl.h>
#include <unistd.h>

bool Doorbell::open() {
    if (read_fd_ >= 0) return true;
    int fds[2];
    if (pipe(fds) != 0) return false;
    for (int fd : fds) {
        // Non-blocking, so ring() never blocks on a full pipe and drain() stops once the pipe is
        // empty. Close-on-exec keeps child programs from inheriting the pipe.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    read_fd_ = fds[0];
    write_fd_ = fds[1];
    return true;
}

void Doorbell::ring() {
    if (write_fd_ < 0) return;
    char byte = 1;
    ssize_t ignored = write(write_fd_, &byte, 1);  // a full pipe wakes the thread as well
    (void)ignored;
}

void Doorbell::drain() {
    char buffer[64];
    while (read(read_fd_, buffer, sizeof buffer) > 0) {
    }
}

void Doorbell::ask(int request) {
    std::unique_lock<std::mutex> lock(mutex_);
    // One request at a time: wait for an earlier one to be carried out.
    done_.wait(lock, [&] { return answered_ == asked_; });
    request_ = request;
    uint64_t mine = ++asked_;
    lock.unlock();
    ring();
    lock.lock();
    // The ring happens unlocked. The wait is for answered_ to reach this request's own number:
    // with asked_ at 3, the wait ends when done() sets answered_ to 3.
    done_.wait(lock, [&] { return answered_ >= mine; });
}

int Doorbell::take_request() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (taken_ == asked_) return 0;
    taken_ = asked_;
    return request_;
}

void Doorbell::done() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answered_ = taken_;
    }
    // notify_all also wakes callers queued at ask()'s first wait.
    done_.notify_all();
}
