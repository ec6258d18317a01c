// LPT1: the printer behind INT 17h.
//
// Invariants:
//   (1) The target is opened when the printer is first used (a status query
//       or a byte) and kept open until printer_close or machine_reset: a file
//       is opened for appending, "|command" is started with popen.
//   (2) Every byte is written at once with one write(2), so a byte reported
//       as taken (status 90h) is in the file or the pipe.
//   (3) A failed write closes the target and makes the next status query
//       report the failure (09h) without retrying, so the program's
//       not-ready dialog always shows; the query after that opens the target
//       anew (the user may have switched the printer on).
//   (4) SIGPIPE is blocked around each write: a dead pipe is an I/O error,
//       never the end of the program.
#include "platform/bios/printer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/bios/bios_internal.h"

namespace {

constexpr uint8_t kFailed = PRINTER_IO_ERROR | PRINTER_TIMEOUT;
constexpr uint8_t kReady = PRINTER_READY;

std::mutex mutex;
std::string target;
int fd = -1;
FILE* pipe_stream = nullptr;
bool failure_to_report = false;

bool is_pipe() { return !target.empty() && target[0] == '|'; }

void close_locked() {
    if (pipe_stream) {
        pclose(pipe_stream);
    } else if (fd >= 0) {
        close(fd);
    }
    pipe_stream = nullptr;
    fd = -1;
}

bool open_locked() {
    if (fd >= 0) return true;
    if (target.empty()) return false;
    if (is_pipe()) {
        pipe_stream = popen(target.c_str() + 1, "we");
        if (!pipe_stream) return false;
        fd = fileno(pipe_stream);
    } else {
        fd = open(target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    return fd >= 0;
}

bool write_byte_locked(uint8_t byte) {
    sigset_t pipe_signal, old_mask, pending;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE) == 1;

    ssize_t written;
    do {
        written = write(fd, &byte, 1);
    } while (written < 0 && errno == EINTR);
    int error = errno;

    if (written < 0 && error == EPIPE && !was_pending) {
        timespec no_wait{};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return written == 1;
}

}  // namespace

void printer_reset(const std::string& new_target) {
    std::lock_guard lock(mutex);
    close_locked();
    target = new_target;
    failure_to_report = false;
}

uint8_t printer_send(uint8_t byte) {
    std::lock_guard lock(mutex);
    if (!open_locked()) return kFailed;
    if (!write_byte_locked(byte)) {
        close_locked();
        failure_to_report = true;
        return kFailed;
    }
    return PRINTER_READY;
}

uint8_t printer_status() {
    std::lock_guard lock(mutex);
    if (failure_to_report) {
        failure_to_report = false;
        return kFailed;
    }
    return open_locked() ? kReady : kFailed;
}

void printer_close() {
    std::lock_guard lock(mutex);
    close_locked();
}

void printer_interrupt(Registers& r) {
    if (r.dx != 0) return;  // only LPT1 is fitted
    switch (r.ah) {
        case 0x00:
            r.ah = printer_send(r.al);
            return;
        case 0x01:
        case 0x02:
            r.ah = printer_status();
            return;
    }
}
