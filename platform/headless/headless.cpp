// The headless backend in process: the hooks, the script feeder and the
// screen dumps.
//
// Invariants:
//   (1) The screen counts as taken once anything changed the display after
//       headless_start (the first drawing, mode set, cursor move, blink
//       change). Console output before that goes only to the transcript;
//       after it, it is also written to the screen through the BIOS
//       teletype, as the terminal backend shows it.
//   (2) A script key reaches the BIOS buffer only when the buffer is empty
//       and the program looks at the keyboard; {Snap} items before it are
//       recorded at that moment, when the program waits.
//   (3) Ctrl-C (2E03h) is handed out at the same moment but as SIGINT,
//       raised in the program's thread; it never enters the buffer. The
//       machine keys ({Ctrl-F4}, {Ctrl-Shift-F4}) change diskettes then, and
//       the next key follows at once.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/bios/backend.h"
#include "platform/bios/cp437.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/printer.h"
#include "platform/bios/timer.h"
#include "platform/bios/video.h"
#include "platform/dos/dos.h"
#include "platform/headless/headless_internal.h"
#include "platform/headless/temp_dir.h"

namespace {

struct State {
    std::deque<HeadlessScriptItem> script;
    std::string console;
    int beeps = 0;
    std::vector<HeadlessScreen> snapshots;
    std::string capture_path;  // the printer's temporary file, when headless owns it
    void (*exhausted)() = nullptr;
    void (*interrupted)() = nullptr;
    std::string title;  // the machine's title (Backend::title_changed)
};

constexpr uint16_t kCtrlC = 0x2E03;

State state;
std::atomic<bool> screen_taken{false};

void on_video_changed() {
    screen_taken.store(true, std::memory_order_relaxed);
}

void on_console_output(const char* text, size_t length) {
    state.console.append(text, length);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == 7) ++state.beeps;
    }
    if (!screen_taken.load(std::memory_order_relaxed)) return;
    for (size_t i = 0; i < length; ++i) video_teletype(static_cast<uint8_t>(text[i]));
}

void on_title_changed(const char* text) {
    state.title = text;
}

void default_exhausted() {
    std::fprintf(stderr, "headless: the program waits for a key and the script has none left\n%s",
                 headless_format(headless_screen()).c_str());
    std::fflush(stderr);
    std::abort();
}

// Ctrl-C as the terminal delivers it: SIGINT to the program's trap, or the
// end of a program that has none.
void interrupt() {
    struct sigaction current {};
    sigaction(SIGINT, nullptr, &current);
    if (current.sa_handler == SIG_DFL && state.interrupted) state.interrupted();
    raise(SIGINT);
}

// The end of the {Pause} under way; the epoch while none is.
std::chrono::steady_clock::time_point pause_until{};

// A {Pause} at the front holds the keys back: true while it lasts.
bool pausing() {
    if (state.script.empty() || state.script.front().kind != HeadlessScriptItem::Pause) return false;
    auto now = std::chrono::steady_clock::now();
    if (pause_until == std::chrono::steady_clock::time_point{})
        pause_until = now + std::chrono::milliseconds(state.script.front().word);
    if (now < pause_until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }
    pause_until = {};
    state.script.pop_front();
    return false;
}

void on_keyboard_idle(bool will_wait) {
    for (;;) {
        if (will_wait && pausing()) return;
        auto first_key = std::find_if(
            state.script.begin(), state.script.end(),
            [](const HeadlessScriptItem& item) { return item.kind != HeadlessScriptItem::Snap; });
        bool feed = first_key != state.script.end() && (will_wait || first_key->ahead);
        if (!feed && !will_wait) return;
        while (!state.script.empty() && state.script.front().kind == HeadlessScriptItem::Snap) {
            state.snapshots.push_back(headless_screen());
            state.script.pop_front();
        }
        if (state.script.empty()) break;
        if (state.script.front().kind == HeadlessScriptItem::Pause) continue;
        HeadlessScriptItem item = state.script.front();
        state.script.pop_front();
        if (item.kind == HeadlessScriptItem::Signal) {
            raise(item.word);
            return;
        }
        uint16_t word = item.word;
        if (word == MACHINE_KEY_NEXT_DISKETTE || word == MACHINE_KEY_PREVIOUS_DISKETTE) {
            dos_change_diskette(word == MACHINE_KEY_NEXT_DISKETTE ? 1 : -1);
            continue;  // the program never sees it: the next key follows
        }
        if (word != kCtrlC) {
            keyboard_push(word);
            return;
        }
        interrupt();  // back here only when the program's trap took it: the next key follows
    }
    (state.exhausted ? state.exhausted : default_exhausted)();
}

std::time_t default_clock() {
    std::tm start{};
    start.tm_year = 90;
    start.tm_mon = 2;
    start.tm_mday = 1;
    start.tm_hour = 10;
    start.tm_isdst = -1;
    return std::mktime(&start);
}

std::string make_capture_file() {
    return make_temp_file("kestle-printer");
}

}  // namespace

void headless_set_exhausted_handler(void (*handler)()) {
    state.exhausted = handler;
}

void headless_set_interrupted_handler(void (*handler)()) {
    state.interrupted = handler;
}

void headless_forget_parent() {
    state.capture_path.clear();
    state.exhausted = nullptr;
    state.interrupted = nullptr;
}

void headless_start(const HeadlessOptions& options) {
    headless_stop();
    MachineConfig config = options.machine;
    if (config.printer.empty()) {
        state.capture_path = make_capture_file();
        config.printer = state.capture_path;
    }
    if (options.host_clock) {
        clock_use_host();
    } else {
        clock_set(options.clock ? options.clock : default_clock());
    }
    set_backend(Backend{});
    machine_reset(config);
    video_set_display_size(options.display_columns, options.display_rows);
    state.script.clear();
    state.console.clear();
    state.beeps = 0;
    state.snapshots.clear();
    state.title.clear();
    screen_taken.store(false, std::memory_order_relaxed);
    Backend hooks{};
    hooks.video_changed = on_video_changed;
    hooks.console_output = on_console_output;
    hooks.keyboard_idle = on_keyboard_idle;
    hooks.title_changed = on_title_changed;
    set_backend(hooks);
}

void headless_stop() {
    set_backend(Backend{});
    printer_close();
    if (!state.capture_path.empty()) {
        unlink(state.capture_path.c_str());
        state.capture_path.clear();
    }
}

void headless_keys(const std::string& script) {
    std::vector<HeadlessScriptItem> items;
    std::string error;
    if (headless_parse_script(script, &items, &error) != 0) {
        std::fprintf(stderr, "headless: %s\n", error.c_str());
        std::abort();
    }
    state.script.insert(state.script.end(), items.begin(), items.end());
}

int headless_keys_left() {
    return static_cast<int>(state.script.size());
}

void headless_discard_keys() {
    state.script.clear();
}

HeadlessScreen headless_screen() {
    VideoView view;
    video_view(&view);
    HeadlessScreen screen;
    screen.columns = view.columns;
    screen.rows = view.rows;
    static const char kHex[] = "0123456789ABCDEF";
    for (int row = 0; row < view.rows; ++row) {
        std::string bytes;
        std::string attributes;
        for (int col = 0; col < view.columns; ++col) {
            uint16_t cell = view.cells[static_cast<size_t>(row * view.columns + col)];
            uint8_t character = static_cast<uint8_t>(cell);
            bytes += character == 0 ? ' ' : static_cast<char>(character);  // a 0 cell shows a blank
            attributes += kHex[cell >> 12];
            attributes += kHex[(cell >> 8) & 0xF];
        }
        screen.text.push_back(cp437_to_utf8(bytes));
        screen.attributes.push_back(attributes);
    }
    screen.cursor_col = view.cursor_col;
    screen.cursor_row = view.cursor_row;
    screen.cursor_visible = view.cursor_visible;
    screen.title = state.title;
    return screen;
}

std::vector<std::string> headless_screen_text() {
    return headless_screen().text;
}

std::vector<std::string> headless_screen_attributes() {
    return headless_screen().attributes;
}

int headless_attribute(int col, int row) {
    VideoView view;
    video_view(&view);
    if (col < 0 || row < 0 || col >= view.columns || row >= view.rows) return -1;
    return view.cells[static_cast<size_t>(row * view.columns + col)] >> 8;
}

bool headless_find(const std::string& utf8, int* col, int* row) {
    HeadlessScreen screen = headless_screen();
    for (int r = 0; r < screen.rows; ++r) {
        size_t at = screen.text[static_cast<size_t>(r)].find(utf8);
        if (at == std::string::npos) continue;
        // Columns count cells, not bytes.
        const std::string& line = screen.text[static_cast<size_t>(r)];
        int cells = 0;
        for (size_t i = 0; i < at; ++i) {
            if ((static_cast<uint8_t>(line[i]) & 0xC0) != 0x80) ++cells;
        }
        if (col) *col = cells;
        if (row) *row = r;
        return true;
    }
    return false;
}

std::string headless_format(const HeadlessScreen& screen) {
    std::string out = "+" + std::string(static_cast<size_t>(screen.columns), '-') + "+\n";
    for (const std::string& line : screen.text) out += "|" + line + "|\n";
    out += "+" + std::string(static_cast<size_t>(screen.columns), '-') + "+\n";
    out += "cursor " + std::to_string(screen.cursor_col) + "," + std::to_string(screen.cursor_row) +
           (screen.cursor_visible ? " shown\n" : " hidden\n");
    return out;
}

const std::string& headless_console() {
    return state.console;
}

int headless_beeps() {
    return state.beeps;
}

std::string headless_printer() {
    if (state.capture_path.empty()) return "";
    std::ifstream in(state.capture_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::vector<HeadlessScreen>& headless_snapshots() {
    return state.snapshots;
}
