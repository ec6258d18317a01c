// The side of the emulated PC that faces the user. The terminal backend or
// the headless backend installs these hooks; the PC calls them. Any hook may
// be null (nothing is shown, console output is dropped).
#pragma once

#include <cstddef>

struct Backend {
    // Video memory of the displayed page, the cursor, the blink or palette
    // state or the mode changed. Called from any thread; must be cheap.
    void (*video_changed)();
    // DOS console output (character 7 is the bell). The backend decides where
    // it shows: on the emulated screen through the BIOS teletype while it
    // shows that screen, else on the host's standard output.
    void (*console_output)(const char* text, size_t length);
    // A program waits for a key and none is buffered (called before each wait).
    void (*keyboard_idle)();
    // Gives the user's terminal to a child program and takes it back after.
    void (*suspend)();
    void (*resume)();
};

void set_backend(const Backend& backend);
const Backend& backend();
