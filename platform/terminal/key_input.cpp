/*
 * Runs an input thread that polls a doorbell pipe and the terminal fd, feeds the bytes it reads to
 * a KeyDecoder, and flushes an unfinished sequence once kEscapeTimeoutMs passes without a byte.
 * Decoded keys are offered in order to the sink, and any it refuses stay queued for a retry.
 * start, stop, pause and resume only ring the doorbell; the decoder and the flags are touched by
 * the thread alone.
 */
#include "platform/terminal/key_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <vector>

#include "platform/bios/keyboard.h"
#include "platform/dos/dos.h"

bool deliver_key(uint16_t bios_word) {
    if (bios_word == MACHINE_KEY_NEXT_DISKETTE || bios_word == MACHINE_KEY_PREVIOUS_DISKETTE) {
        dos_change_diskette(bios_word == MACHINE_KEY_NEXT_DISKETTE ? 1 : -1);
        return true;
    }
    // Returning true keeps Ctrl-C out of the BIOS buffer and stops it from being offered again.
    if (bios_word == 0x2E03) {
        kill(getpid(), SIGINT);
        return true;
    }
    return keyboard_push(bios_word);
}

bool KeyInput::start(int fd, Sink sink, Closed closed) {
    // A running thread keeps its fd and sink; the new arguments are ignored.
    if (thread_.joinable()) return true;
    if (!doorbell_.open()) return false;
    fd_ = fd;
    sink_ = sink;
    on_closed_ = closed;
    paused_ = false;
    closed_ = false;
    told_ = false;
    // Bytes left over from an earlier run must not join the first bytes of this one.
    decoder_.reset();
    thread_ = std::thread([this] { run(); });
    return true;
}

void KeyInput::stop() {
    if (!thread_.joinable()) return;
    doorbell_.ask(STOP);
    thread_.join();
}

void KeyInput::pause() {
    if (thread_.joinable()) doorbell_.ask(PAUSE);
}

void KeyInput::resume() {
    if (thread_.joinable()) doorbell_.ask(RESUME);
}

void KeyInput::run() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point last_byte{};
    std::vector<uint16_t> keys;
    std::deque<uint16_t> waiting;  // decoded, not yet taken by the BIOS buffer
    for (;;) {
        // -1 blocks poll until something arrives. Example: a pending Esc read 10 ms ago gives 15,
        // and refused keys lower that to kRetryMs (5).
        int timeout = -1;
        if (decoder_.pending()) {
            auto due = last_byte + std::chrono::milliseconds(KeyDecoder::kEscapeTimeoutMs);
            auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
            timeout = left > 0 ? static_cast<int>(left) : 0;
        }
        if (!waiting.empty()) timeout = timeout < 0 ? kRetryMs : std::min(timeout, kRetryMs);
        pollfd waits[2] = {{doorbell_.fd(), POLLIN, 0}, {fd_, POLLIN, 0}};
        // Paused, closed or a full queue (4096 keys): only the doorbell is polled, so further
        // bytes stay in the terminal's own queue.
        nfds_t count = paused_ || closed_ || waiting.size() >= kWaitingLimit ? 1 : 2;
        int ready = poll(waits, count, timeout);
        if (ready < 0 && errno != EINTR) return;
        if (waits[0].revents & POLLIN) doorbell_.drain();
        switch (doorbell_.take_request()) {
            case STOP:
                doorbell_.done();
                return;
            case PAUSE:
                paused_ = true;
                // Half a sequence must not be completed by bytes that arrive after a resume.
                decoder_.reset();
                doorbell_.done();
                continue;
            case RESUME:
                paused_ = false;
                doorbell_.done();
                continue;
            default:
                break;
        }
        // Any revents, POLLHUP included, leads to a read; a read that returns 0 or fails marks the
        // end of input.
        if (count == 2 && waits[1].revents != 0) {
            uint8_t buffer[256];
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got > 0) {
                decoder_.feed(buffer, static_cast<size_t>(got), &keys);
                last_byte = Clock::now();
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                closed_ = true;
            }
        }
        // A read that just happened sets last_byte to now, so a flush happens only when no byte
        // came in time.
        if (decoder_.pending() &&
            Clock::now() >= last_byte + std::chrono::milliseconds(KeyDecoder::kEscapeTimeoutMs)) {
            decoder_.flush(&keys);
        }
        waiting.insert(waiting.end(), keys.begin(), keys.end());
        keys.clear();
        while (!waiting.empty() && sink_(waiting.front())) waiting.pop_front();
        // Told once, and only after every queued key was taken and any pending sequence was
        // flushed.
        if (closed_ && !told_ && waiting.empty() && !decoder_.pending()) {
            told_ = true;
            if (on_closed_) on_closed_();
        }
    }
}
