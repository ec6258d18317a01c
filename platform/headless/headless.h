// The emulated PC without a terminal, for tests and benchmarks: keys come
// from a script, the screen, the console, the beeps and the printer bytes
// are read back.
//
// Two ways to use it:
//   - In process: headless_start, headless_keys, call the code under test,
//     read headless_screen() and friends. When the code waits for a key and
//     the script has none left, the process prints the screen and aborts
//     (a test bug shows loudly, also in a death test).
//   - Whole programs: headless_run(program, script) runs `program` in a
//     child process on a fresh headless machine and returns what it left:
//     the final screen, snapshots, console, beeps, printer bytes, and how it
//     ended (returned or exit() with a status, waiting for a key once the
//     script ran out, ended by Ctrl-C, crashed, or timed out).
//
// Key script notation: plain characters are typed as they are (UTF-8; a
// character beyond ASCII is typed as its CP437 byte); "{{" types "{"; a name
// in braces is a key or a marker, case-insensitive, optionally repeated with
// "*n" ("{Down*3}"):
//   {Enter} {Esc} {Tab} {Backspace} {Space} {Ins} {Del} {Home} {End} {PgUp}
//   {PgDn} {Up} {Down} {Left} {Right} {F1}..{F12} {Shift-Tab}
//   {Shift-F1}..{Shift-F12} {Ctrl-F1}..{Ctrl-F12} {Alt-F1}..{Alt-F12}
//   {Alt-A}..{Alt-Z} {Alt-0}..{Alt-9} {Ctrl-A}..{Ctrl-Z} {Ctrl-Enter}
//   {Ctrl-Left} {Ctrl-Right} {Ctrl-Home} {Ctrl-End} {Ctrl-PgUp} {Ctrl-PgDn}
//   {Ctrl-F4} {Ctrl-Shift-F4}  the disk changer's next / previous image (as
//              the terminal's Ctrl-F4 and Ctrl-Shift-F4: never a PC key)
//   {0x2300}   any BIOS word in hexadecimal
//   {SIGHUP} {SIGTERM} {SIGQUIT}
//              the signal, raised in the program's thread where the next key
//              would be handed out (so {Ahead} applies); no key is handed
//              out with it, so a waiting program waits on
//   {Pause:ms} nothing is handed out for that many milliseconds (up to
//              60000) from the moment the program first waits for it
//   {Snap}     record the screen when the program next waits for a key
//   {Ahead}    the next key is typed while the program is busy: a single
//              look at the keyboard (INT 16h 01h, such as a check for Esc
//              between printed records) takes it too
// A key is handed to the program one at a time, when it waits for a key
// (a read, or a poll it repeats) and the BIOS buffer is empty; a single look
// gets only {Ahead} keys. {Ctrl-C} never reaches the buffer: it raises SIGINT
// in the program's thread, as the terminal backend does, so the program's
// Ctrl-C trap runs (and the next key is handed out) or, with no trap, the
// program ends as DOS ends it.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "platform/bios/pc.h"

struct HeadlessOptions {
    MachineConfig machine;    // printer empty: captured into a temporary file
    std::time_t clock = 0;    // the fixed clock; 0: 1990-03-01 10:00:00 local time
    bool host_clock = false;  // use the host's clock instead
    int display_columns = 0;  // video_set_display_size; 0, 0 fits every mode
    int display_rows = 0;
    int timeout_ms = 20000;  // headless_run: the child is killed after this long
    // headless_run: called in the parent about every 5 ms while the child
    // runs, with its process id (to signal it, or to look at its files).
    std::function<void(int pid)> watch;
};

// One screen as the display shows it.
struct HeadlessScreen {
    int columns = 0, rows = 0;
    std::vector<std::string> text;        // one UTF-8 string per row, every cell (blanks kept)
    std::vector<std::string> attributes;  // one string per row, two hex digits per cell ("1F1F...")
    int cursor_col = 0, cursor_row = 0;
    bool cursor_visible = false;
    std::string title;  // the machine's title at the time (the disk changer's diskette), "" for none
};

// One item of a parsed script.
struct HeadlessScriptItem {
    enum Kind { Key, Snap, Signal, Pause } kind;
    uint16_t word;  // Key: the BIOS word; Signal: the signal number; Pause: milliseconds
    bool ahead;     // Key, Signal: typed while the program is busy
};

// Parses a script; 0, or -1 with a message naming the bad part.
int headless_parse_script(const std::string& script, std::vector<HeadlessScriptItem>* items,
                          std::string* error);

// --- in process ---
// A fresh machine (machine_reset) with the headless hooks, the clock fixed,
// no tick thread (call timer_tick), an empty script.
void headless_start(const HeadlessOptions& options = {});
// Closes the printer and removes its temporary file; removes the hooks.
void headless_stop();
// Appends keys to the script; a script that does not parse aborts with the message.
void headless_keys(const std::string& script);
// Script items (keys and snapshots) not yet handed out.
int headless_keys_left();
// What runs when the program waits for a key and the script is used up
// (null: print the screen and abort). A handler that returns having added
// keys (headless_keys) lets the program go on with them; headless_run's
// child reports and exits.
void headless_set_exhausted_handler(void (*handler)());
// Forgets the script items not yet handed out (the keys given to answer
// whatever a run might ask).
void headless_discard_keys();

HeadlessScreen headless_screen();
std::vector<std::string> headless_screen_text();
std::vector<std::string> headless_screen_attributes();
// The attribute of a cell of the displayed page; -1 outside the screen.
int headless_attribute(int col, int row);
// The first place where `utf8` appears on one row; false when nowhere.
bool headless_find(const std::string& utf8, int* col, int* row);
// The screen framed for a failure message.
std::string headless_format(const HeadlessScreen& screen);

// Console output so far, as CP437 bytes (bells included).
const std::string& headless_console();
// Bells (character 7) written to the console so far.
int headless_beeps();
// Bytes the printer took so far (from the capture file; empty when the
// machine's printer was set to something else).
std::string headless_printer();
// Screens recorded by {Snap}, in order.
const std::vector<HeadlessScreen>& headless_snapshots();

// --- whole programs ---
enum class HeadlessEnd {
    Exited,         // returned or called exit(): exit_status
    WaitingForKey,  // waited for a key with the script used up
    Crashed,        // ended by a signal (signal) or without a report (error)
    TimedOut,       // killed after options.timeout_ms
    Interrupted,    // ended by {Ctrl-C}, having no Ctrl-C trap of its own (signal SIGINT)
};

struct HeadlessRun {
    HeadlessEnd end = HeadlessEnd::Crashed;
    int exit_status = 0;  // the program's result or exit() argument
    int signal = 0;
    std::string error;                      // what went wrong, for Crashed and a bad script
    HeadlessScreen screen;                  // at the end
    std::vector<HeadlessScreen> snapshots;  // {Snap}
    std::string console;                    // CP437 bytes
    int beeps = 0;
    std::string printer;  // bytes
    int keys_left = 0;    // script items never handed out
};

// Runs `program` in a child process on a fresh headless machine fed by
// `script`. The parent's machine is not touched.
HeadlessRun headless_run(const std::function<int()>& program, const std::string& script,
                         const HeadlessOptions& options = {});
