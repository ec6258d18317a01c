// Whole programs on the headless machine, each in a child process.
//
// The child sends one report through a pipe and leaves with _exit, so no
// exit-time code of the parent's process (test framework, leak checker)
// runs twice. The report is sent when the program returns, when it calls
// exit() (an on_exit handler sees the status), or when it waits for a key
// with the script used up, and before a Ctrl-C ends a program that has no
// trap. A child that dies without a report (a signal, a crash) is reported
// from its wait status.
//
// Report layout (integers are 32-bit little-endian, a string is its length
// and its bytes, a screen is columns, rows, cursor column, row, visible,
// then `rows` text strings, `rows` attribute strings and the title):
//   "KHR1", end, exit status, keys left, beeps, console, printer,
//   final screen, snapshot count, snapshots
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/bios/shutdown.h"
#include "platform/headless/headless_internal.h"

namespace {

struct Writer {
    std::string out;
    void number(int64_t value) {
        auto v = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
    }
    void text(const std::string& s) {
        number(static_cast<int64_t>(s.size()));
        out += s;
    }
    void screen(const HeadlessScreen& s) {
        number(s.columns);
        number(s.rows);
        number(s.cursor_col);
        number(s.cursor_row);
        number(s.cursor_visible);
        for (const auto& line : s.text) text(line);
        for (const auto& line : s.attributes) text(line);
        text(s.title);
    }
};

struct Reader {
    const std::string& in;
    size_t at = 0;
    bool ok = true;
    int number() {
        if (at + 4 > in.size()) {
            ok = false;
            return 0;
        }
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(in[at++])} << (8 * i);
        return static_cast<int>(v);
    }
    std::string text() {
        int length = number();
        if (!ok || length < 0 || at + static_cast<size_t>(length) > in.size()) {
            ok = false;
            return "";
        }
        std::string s = in.substr(at, static_cast<size_t>(length));
        at += static_cast<size_t>(length);
        return s;
    }
    HeadlessScreen screen() {
        HeadlessScreen s;
        s.columns = number();
        s.rows = number();
        s.cursor_col = number();
        s.cursor_row = number();
        s.cursor_visible = number() != 0;
        if (s.rows < 0 || s.rows > 1000) ok = false;
        for (int r = 0; ok && r < s.rows; ++r) s.text.push_back(text());
        for (int r = 0; ok && r < s.rows; ++r) s.attributes.push_back(text());
        s.title = text();
        return s;
    }
};

int report_fd = -1;
pid_t reporter = -1;  // the child that reports; processes it forks do not
bool report_sent = false;

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

void send_report(HeadlessEnd end, int status) {
    if (report_sent || getpid() != reporter) return;
    report_sent = true;
    Writer w;
    w.out = "KHR1";
    w.number(static_cast<int>(end));
    w.number(status);
    w.number(headless_keys_left());
    w.number(headless_beeps());
    w.text(headless_console());
    w.text(headless_printer());
    w.screen(headless_screen());
    w.number(static_cast<int64_t>(headless_snapshots().size()));
    for (const auto& snapshot : headless_snapshots()) w.screen(snapshot);
    write_all(report_fd, w.out);
}

void leave_child(int status) {
    headless_stop();
    _exit(status);
}

void child_exhausted() {
    send_report(HeadlessEnd::WaitingForKey, 0);
    leave_child(0);
}

// The program had no Ctrl-C trap: report, then SIGINT ends the child.
void child_interrupted() {
    if (getpid() != reporter) return;
    send_report(HeadlessEnd::Interrupted, 0);
    headless_stop();
}

void child_exit_handler(int status, void*) {
    if (getpid() != reporter) return;
    send_report(HeadlessEnd::Exited, status);
    leave_child(status & 0xFF);
}

bool parse_report(const std::string& bytes, HeadlessRun* run) {
    if (bytes.compare(0, 4, "KHR1") != 0) return false;
    Reader r{bytes, 4};
    int end = r.number();
    run->exit_status = r.number();
    run->keys_left = r.number();
    run->beeps = r.number();
    run->console = r.text();
    run->printer = r.text();
    run->screen = r.screen();
    int snapshots = r.number();
    for (int i = 0; r.ok && i < snapshots; ++i) run->snapshots.push_back(r.screen());
    if (!r.ok || end < 0 || end > static_cast<int>(HeadlessEnd::Interrupted)) return false;
    run->end = static_cast<HeadlessEnd>(end);
    return true;
}

}  // namespace

HeadlessRun headless_run(const std::function<int()>& program, const std::string& script,
                         const HeadlessOptions& options) {
    HeadlessRun run;
    std::vector<HeadlessScriptItem> items;
    if (headless_parse_script(script, &items, &run.error) != 0) return run;

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        run.error = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        run.error = std::string("fork: ") + std::strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        close(fds[0]);
        report_fd = fds[1];
        reporter = getpid();
        headless_forget_parent();
        headless_start(options);
        headless_keys(script);
        headless_set_exhausted_handler(child_exhausted);
        headless_set_interrupted_handler(child_interrupted);
        // A fresh machine: Ctrl-C ends a program without a trap, whatever the
        // test's own process does with SIGINT.
        signal(SIGINT, SIG_DFL);
        // SIGHUP, SIGTERM and SIGQUIT ask the program to end, as on a terminal.
        pc_catch_shutdown_signals(nullptr);
        sigset_t interrupt;
        sigemptyset(&interrupt);
        sigaddset(&interrupt, SIGINT);
        sigprocmask(SIG_UNBLOCK, &interrupt, nullptr);
        on_exit(child_exit_handler, nullptr);
        int status = program();
        send_report(HeadlessEnd::Exited, status);
        leave_child(status & 0xFF);
    }

    close(fds[1]);
    std::string bytes;
    bool timed_out = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
    char buffer[65536];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd p{fds[0], POLLIN, 0};
        int wait_ms = static_cast<int>(left.count());
        if (options.watch) wait_ms = std::min(wait_ms, 5);
        int ready = poll(&p, 1, wait_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            if (options.watch && left.count() > 5) {
                options.watch(pid);
                continue;
            }
            timed_out = true;
            break;
        }
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    if (timed_out) kill(pid, SIGKILL);
    close(fds[0]);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }

    if (!timed_out && parse_report(bytes, &run)) {
        if (WIFSIGNALED(wait_status)) run.signal = WTERMSIG(wait_status);
        return run;
    }
    run.end = timed_out ? HeadlessEnd::TimedOut : HeadlessEnd::Crashed;
    if (timed_out) {
        run.error = "no end within " + std::to_string(options.timeout_ms) + " ms";
    } else if (WIFSIGNALED(wait_status)) {
        run.signal = WTERMSIG(wait_status);
        run.error = std::string("killed by signal ") + std::to_string(run.signal) + " (" +
                    strsignal(run.signal) + ")";
    } else {
        run.error = "ended without a report, exit status " + std::to_string(WEXITSTATUS(wait_status));
    }
    return run;
}
