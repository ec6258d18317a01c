// The side of the emulated PC that faces the user. The terminal backend or
// the headless backend installs these hooks; the PC calls them. Any hook may
// be null (nothing is shown, console output is dropped).
#pragma once

#include <cstddef>

struct Backend {
    // Video memory of the displayed page, the cursor, the blink or palette
    // state or the mode changed. Called from any thread, after every write
    // into the video window (so it must be cheap: set a flag and let the
    // drawing thread coalesce); never called with a lock of the PC held.
    void (*video_changed)();
    // DOS console output (character 7 is the bell). The backend decides where
    // it shows: on the emulated screen through the BIOS teletype while it
    // shows that screen, else on the host's standard output.
    void (*console_output)(const char* text, size_t length);
    // The program looks at the keyboard and no key is buffered. `will_wait`
    // is true when it waits for a key (a read, or a poll it repeats until a
    // key comes: keyboard_read, keyboard_wait, keyboard_poll, INT 16h 00h/10h)
    // and false for a single look (keyboard_peek, INT 16h 01h/11h). Called
    // before each wait, in the program's thread; it may push keys.
    void (*keyboard_idle)(bool will_wait);
    // Gives the user's terminal to a child program and takes it back after.
    void (*suspend)();
    void (*resume)();
    // The machine's title changed: which diskette is in the disk changer's
    // drive (platform/dos, dos_diskette_title); "" for none. Any thread.
    void (*title_changed)(const char* text);
};

// Installs the hooks. Call it before other threads use the machine.
void set_backend(const Backend& backend);
const Backend& backend();
