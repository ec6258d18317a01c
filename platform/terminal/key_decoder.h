// Turns the bytes a terminal sends for key presses into PC keystrokes in the
// BIOS word form (scan code x 256 + character).
//
// Understood: xterm and linux-console sequences (CSI and SS3 forms, with the
// xterm modifier parameter ";2" to ";8", rxvt's "^" / "$" / "@" finals), the
// control characters, Esc + key as Alt + key, and UTF-8 characters that code
// page 437 has (scan code 0). Ctrl-F4 and Ctrl-Shift-F4 come out as the
// machine keys MACHINE_KEY_NEXT_DISKETTE and MACHINE_KEY_PREVIOUS_DISKETTE
// (platform/bios/keyboard.h), not as PC keystrokes. A sequence that is not understood is dropped
// whole: its bytes never come out as separate keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Inside a sequence too long to be a key: its bytes are dropped as they come
// until its final byte, so that they never come out as separate keys however
// the terminal's reads split them.
struct DroppedSequence {
    enum Kind { None, Csi, Ss3 } kind = None;
    bool parameters_only = false;  // Csi: no intermediate byte yet
};

class KeyDecoder {
  public:
    // How long an unfinished sequence waits for its next byte before flush().
    static constexpr int kEscapeTimeoutMs = 25;

    // Decodes the bytes, appending each complete keystroke to *keys. The bytes
    // of an unfinished sequence (a lone Esc, "Esc [ 1", half a UTF-8
    // character) are kept for the next call.
    void feed(const uint8_t* bytes, size_t length, std::vector<uint16_t>* keys);
    void feed(const std::string& bytes, std::vector<uint16_t>* keys) {
        feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
    }
    // No byte came within kEscapeTimeoutMs: a lone Esc is the Esc key, "Esc ["
    // and "Esc O" are Alt-[ and Alt-O; any other unfinished sequence is dropped.
    void flush(std::vector<uint16_t>* keys);
    // True while bytes of an unfinished sequence wait for more.
    bool pending() const { return !pending_.empty() || dropping_.kind != DroppedSequence::None; }
    // Forgets an unfinished sequence (the terminal went to a child program).
    void reset() {
        pending_.clear();
        dropping_ = {};
    }

  private:
    // Drops the bytes of an overlong sequence; the number of bytes it took.
    size_t drop(const uint8_t* bytes, size_t length);

    std::string pending_;
    DroppedSequence dropping_;
};
