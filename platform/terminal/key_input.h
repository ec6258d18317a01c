// The input thread: reads the terminal's bytes, decodes them (KeyDecoder)
// and hands each keystroke to the emulated PC.
//
// Invariants:
//   1. Only the input thread reads the terminal, and only while not paused:
//      pause() returns once the thread has stopped reading, so a child
//      program gets every byte typed after that.
//   2. An unfinished sequence waits KeyDecoder::kEscapeTimeoutMs for its next
//      byte, then is flushed (a lone Esc becomes the Esc key).
//   3. No keystroke is lost to the 15-key BIOS buffer: keys it cannot take
//      yet (a paste, typing ahead of a busy program) wait here in order and
//      are offered again every kRetryMs. While kWaitingLimit keys wait, the
//      terminal is not read, so its own input queue holds the rest.
//   4. The end of the input (the terminal closed, a read error) is told once,
//      after every key read before it was taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>

#include "platform/terminal/doorbell.h"
#include "platform/terminal/key_decoder.h"

// What a keystroke does: Ctrl-C (2E03h) raises SIGINT in the process, as
// DOS does for the program's Ctrl-C trap; the machine keys Ctrl-F4 and
// Ctrl-Shift-F4 change diskettes in the disk changer (dos_change_diskette);
// any other key goes into the BIOS keyboard buffer. False when the buffer is
// full and the key was not taken.
bool deliver_key(uint16_t bios_word);

class KeyInput {
  public:
    // Takes a keystroke, or returns false to be offered it again later.
    using Sink = bool (*)(uint16_t bios_word);
    // Told when the input has ended.
    using Closed = void (*)();
    static constexpr int kRetryMs = 5;
    static constexpr size_t kWaitingLimit = 4096;

    KeyInput() = default;
    KeyInput(const KeyInput&) = delete;
    KeyInput& operator=(const KeyInput&) = delete;
    ~KeyInput() { stop(); }

    // Starts reading fd (not closed by stop()). Returns false when the
    // wake-up pipe cannot be made.
    bool start(int fd, Sink sink = deliver_key, Closed closed = nullptr);
    void stop();
    void pause();
    void resume();

  private:
    enum Request { PAUSE = 1, RESUME, STOP };
    void run();

    int fd_ = -1;
    Sink sink_ = deliver_key;
    Closed on_closed_ = nullptr;
    Doorbell doorbell_;
    std::thread thread_;

    // Input thread only.
    KeyDecoder decoder_;
    bool paused_ = false;
    bool closed_ = false;  // end of input: nothing more to read
    bool told_ = false;    // on_closed_ was called
};
