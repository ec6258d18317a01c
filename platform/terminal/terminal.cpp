#include "platform/terminal/terminal.h"

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/bios/backend.h"
#include "platform/bios/pc.h"
#include "platform/bios/shutdown.h"
#include "platform/bios/timer.h"
#include "platform/bios/video.h"
#include "platform/dos/dos.h"
#include "platform/terminal/display.h"
#include "platform/terminal/key_input.h"
#include "platform/terminal/screen_mapping.h"
#include "platform/terminal/tty.h"

namespace {

constexpr int kNeededColumns = 80;
constexpr int kNeededRows = 25;

struct Terminal {
    Display display;
    KeyInput input;
    bool running = false;
    bool exit_hooks = false;
    std::string problem;  // why no text mode is usable, printed when the terminal is given back
    bool report_problem = true;
    std::atomic<bool> at_line_start{true};
};

Terminal& terminal() {
    static Terminal instance;
    return instance;
}

void on_video_changed() {
    terminal().display.video_changed();
}

void on_console_output(const char* text, size_t length) {
    Terminal& t = terminal();
    if (t.display.claimed()) {
        for (size_t i = 0; i < length; ++i) {
            if (text[i] == 7) {
                t.display.bell();
            } else {
                video_teletype(static_cast<uint8_t>(text[i]));
            }
        }
        return;
    }
    if (length == 1 && text[0] == 7) {  // the Ctrl-C trap beeps from the signal handler: no locks here
        ssize_t ignored = write(STDOUT_FILENO, "\a", 1);
        (void)ignored;
        return;
    }
    std::lock_guard<std::mutex> handing(t.display.handover());
    std::string shown = host_console_text(text, length);
    std::fwrite(shown.data(), 1, shown.size(), stdout);
    std::fflush(stdout);
    if (!shown.empty()) t.at_line_start = shown.back() == '\n';
}

void on_keyboard_idle(bool will_wait) {
    if (will_wait) terminal().display.keyboard_idle();
}

// The terminal has gone (closed, hung up): the program is asked to end, as
// for SIGHUP.
void on_input_closed() {
    pc_request_shutdown(128 + SIGHUP);
}

void on_suspend() {
    Terminal& t = terminal();
    t.input.pause();
    t.display.suspend();
    std::fflush(stdout);
    tty_restore();
}

void on_resume() {
    Terminal& t = terminal();
    tty_set_key_mode();
    t.display.resume();
    t.input.resume();
}

void on_title_changed(const char* text) {
    terminal().display.set_title(text);
}

void on_resize() {
    terminal().display.resized();
}

// Cells need Unicode glyphs: a terminal that is not set up for UTF-8 gets it
// anyway, since nearly every terminal today speaks it. Only the character
// type changes; numbers and texts keep the "C" rules.
void choose_utf8() {
    std::setlocale(LC_CTYPE, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// Tells the BIOS what the terminal can show; returns why that is no usable
// text mode ("" when it is).
std::string measure_terminal() {
    // 1 x 1: no text mode fits (0 x 0 would mean that every mode fits).
    if (!isatty(STDOUT_FILENO)) {
        video_set_display_size(1, 1);
        return "Kestle needs a terminal of at least 80 x 25; its output is not a terminal.";
    }
    if (!tty_type_known()) {
        video_set_display_size(1, 1);
        const char* type = std::getenv("TERM");
        return std::string("Kestle cannot use a terminal of type '") + (type ? type : "") +
               "'; set TERM to the terminal's type.";
    }
    winsize size{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
        // A terminal that does not tell its size is taken to be the usual one.
        video_set_display_size(kNeededColumns, kNeededRows);
        return "";
    }
    video_set_display_size(size.ws_col, size.ws_row);
    if (size.ws_col >= kNeededColumns && size.ws_row >= kNeededRows) return "";
    return "Kestle needs a terminal of at least " + std::to_string(kNeededColumns) + " x " +
           std::to_string(kNeededRows) + "; this one is " + std::to_string(size.ws_col) + " x " +
           std::to_string(size.ws_row) + ".";
}

int start(bool shows_screen) {
    Terminal& t = terminal();
    if (t.running) return 0;
    choose_utf8();
    machine_reset(machine_config_from_environment());
    t.problem = measure_terminal();
    t.report_problem = shows_screen;
    t.at_line_start = true;

    tty_save(STDIN_FILENO);
    tty_set_key_mode();
    tty_install_signal_handlers(on_resize);
    pc_catch_shutdown_signals(tty_give_back_and_die);

    // The helper threads block the asynchronous signals: SIGINT (Ctrl-C) and
    // SIGWINCH reach the program's own thread.
    sigset_t old_mask;
    block_async_signals(&old_mask);
    timer_start();
    bool started =
        t.display.start(stdout, stdin) && t.input.start(STDIN_FILENO, deliver_key, on_input_closed);
    restore_signal_mask(old_mask);

    Backend hooks{};
    hooks.console_output = on_console_output;
    if (started) {
        hooks.keyboard_idle = on_keyboard_idle;
        hooks.suspend = on_suspend;
        hooks.resume = on_resume;
        hooks.title_changed = on_title_changed;
        if (t.problem.empty()) hooks.video_changed = on_video_changed;
    }
    set_backend(hooks);
    t.running = true;
    if (!t.exit_hooks) {
        t.exit_hooks = true;
        std::atexit(terminal_stop);
    }
    return started ? 0 : -1;
}

}  // namespace

int terminal_start() {
    return start(true);
}

int terminal_start_console() {
    return start(false);
}

void terminal_stop() {
    Terminal& t = terminal();
    if (!t.running) return;
    t.running = false;
    timer_stop();
    t.input.stop();
    t.display.stop();
    set_backend(Backend{});
    std::fflush(stdout);
    tty_restore();
    tty_remove_signal_handlers();
    if (t.report_problem && !t.problem.empty()) {
        std::string line = (t.at_line_start ? "" : "\n") + t.problem + "\n";
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
}
