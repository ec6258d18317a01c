// LPT1: the printer behind INT 17h.
//
// Invariants:
//   (1) The target is opened when the printer is first used (a status query
//       or a byte) and kept open until the job ends, printer_close or
//       machine_reset: a file is opened for appending, "|command" is started
//       with popen. A device is made at machine_reset and kept; "open" for
//       it is its readiness.
//   (2) Every byte is written at once with one write(2), so a byte reported
//       as taken (status 90h) is in the file or the pipe; a device holds the
//       job's bytes until the job ends.
//   (3) A failed write or document closes the target and makes the next
//       status query report the failure (09h) without retrying, so the
//       program's not-ready dialog always shows; the query after that opens
//       the target anew (the user may have switched the printer on).
//   (4) SIGPIPE is blocked around each write: a dead pipe is an I/O error,
//       never the end of the program.
//   (5) A job is open from its first byte to its end; only an open job ends,
//       so ending twice, or with nothing sent, does nothing.
#include "platform/bios/printer.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/bios/bios_internal.h"

namespace {

constexpr uint8_t kFailed = PRINTER_IO_ERROR | PRINTER_TIMEOUT;
constexpr uint8_t kReady = PRINTER_READY;

using Clock = std::chrono::steady_clock;

std::mutex mutex;
std::string target;
int fd = -1;
FILE* pipe_stream = nullptr;
bool failure_to_report = false;
PrinterDeviceMaker device_maker = nullptr;
std::unique_ptr<PrinterDevice> device;
bool job_open = false;
Clock::time_point last_byte;
std::chrono::milliseconds idle_timeout{0};
pid_t owner = 0;  // the process whose machine this is: only it ends jobs at exit

bool is_pipe() {
    return !target.empty() && target[0] == '|';
}

void close_locked() {
    if (pipe_stream) {
        pclose(pipe_stream);
    } else if (fd >= 0) {
        close(fd);
    }
    pipe_stream = nullptr;
    fd = -1;
}

void end_job_locked() {
    if (!job_open) return;
    job_open = false;
    if (device) {
        if (!device->end_job()) failure_to_report = true;
    } else {
        close_locked();
    }
}

bool open_locked() {
    if (device) return device->ready();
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

void close_at_exit() {
    if (getpid() == owner) printer_close();
}

}  // namespace

void printer_set_device_maker(PrinterDeviceMaker maker) {
    std::lock_guard lock(mutex);
    device_maker = maker;
}

void printer_reset(const std::string& new_target, const std::string& start_directory, int idle_ms) {
    std::lock_guard lock(mutex);
    end_job_locked();
    close_locked();
    device.reset();
    target = new_target;
    if (target.empty()) target = start_directory + (device_maker ? "/LPT1.pdf" : "/LPT1.PRN");
    if (device_maker) device = device_maker(target);
    failure_to_report = false;
    idle_timeout = std::chrono::milliseconds(idle_ms);
    static bool exit_hook = false;
    if (!exit_hook) {
        exit_hook = true;
        std::atexit(close_at_exit);
    }
    owner = getpid();
}

uint8_t printer_send(uint8_t byte) {
    std::lock_guard lock(mutex);
    if (!open_locked()) return kFailed;
    if (device) {
        device->take(byte);
    } else if (!write_byte_locked(byte)) {
        close_locked();
        failure_to_report = true;
        job_open = false;
        return kFailed;
    }
    job_open = true;
    last_byte = Clock::now();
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
    end_job_locked();
    close_locked();
}

void printer_end_job() {
    std::lock_guard lock(mutex);
    end_job_locked();
}

void printer_set_type(int type) {
    std::lock_guard lock(mutex);
    if (device) device->set_type(type);
}

void printer_tick() {
    std::lock_guard lock(mutex);
    if (job_open && idle_timeout.count() > 0 && Clock::now() - last_byte >= idle_timeout) end_job_locked();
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
