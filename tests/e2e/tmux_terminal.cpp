/*
 * Drives a private tmux server through its command line: every command goes through tmux(), which
 * adds the UTF-8 flag, the socket and the config file in the temporary directory, and run() spawns
 * that without a shell and collects its standard output. The constructor makes the directory and
 * config, and kill-server is only sent at destruction when start() succeeded. The other methods
 * either send keys or read the pane back: screens come as plain text lines and, on request, a
 * second time with SGR escapes that parse_capture turns into coloured cells. Waiting polls at
 * kPollInterval, on the screen in wait_until and on the exit-status file that start's shell writes
 * in wait_exit.
 */
#include "tests/e2e/tmux_terminal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/headless/temp_dir.h"

// Passed to posix_spawnp so each tmux client inherits the test process's environment.
extern char** environ;

namespace {

// Pause between polls in both wait_until and wait_exit.
constexpr std::chrono::milliseconds kPollInterval{20};

// Runs a program (no shell), returns its standard output; *status its exit status.
std::string run(const std::vector<std::string>& argv, int* status) {
    // out[0] is the read end kept by the parent, out[1] the write end that becomes the child's
    // standard output; standard error is not redirected and stays the test's own.
    int out[2];
    if (pipe(out) != 0) {
        if (status) *status = -1;
        return "";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so the child never waits on a terminal the test may not have.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // Both pipe ends are closed in the child after the dup2, so the only writer left is its
    // standard output.
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    int failed = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent drops its write end before reading, otherwise read would never see end of file
    // after the child exits.
    close(out[1]);
    std::string output;
    if (failed == 0) {
        char buffer[4096];
        ssize_t got;
        // Output is drained before waitpid, so a child writing more than the pipe holds cannot
        // block forever.
        while ((got = read(out[0], buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(got));
    }
    close(out[0]);
    int wstatus = 0;
    if (failed == 0) waitpid(pid, &wstatus, 0);
    // -1 when the spawn failed or the child did not exit normally, for example when a signal ended
    // it.
    if (status) *status = failed == 0 && WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return output;
}

// Length of a UTF-8 sequence from its lead byte: 0xC3 >> 5 is 0x6 giving 2, 0xE2 >> 4 is 0xE
// giving 3, 0xF0 >> 3 is 0x1E giving 4; continuation and invalid bytes count as one byte each.
size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

// Applies one SGR parameter list to the pen in order, so later values override earlier ones:
// "1;31" sets bold then foreground 1.
void apply_sgr(const std::string& parameters, TerminalCell* pen) {
    std::vector<int> values;
    std::stringstream in(parameters);
    std::string item;
    while (std::getline(in, item, ';')) values.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
    // A bare ESC[m carries no parameters and means a full reset.
    if (values.empty()) values.push_back(0);
    for (size_t i = 0; i < values.size(); ++i) {
        int v = values[i];
        // Reset restores default colours and attributes but leaves the pen's glyph alone, since
        // parse_capture replaces it per cell.
        if (v == 0) {
            TerminalCell blank;
            pen->fg = blank.fg;
            pen->bg = blank.bg;
            pen->bold = pen->blink = pen->underline = pen->reverse = false;
        } else if (v == 1) {
            pen->bold = true;
        } else if (v == 22) {
            pen->bold = false;
        } else if (v == 4) {
            pen->underline = true;
        } else if (v == 24) {
            pen->underline = false;
        } else if (v == 5) {
            pen->blink = true;
        } else if (v == 25) {
            pen->blink = false;
        } else if (v == 7) {
            pen->reverse = true;
        } else if (v == 27) {
            pen->reverse = false;
        } else if (v >= 30 && v <= 37) {
            pen->fg = v - 30;
        } else if (v >= 40 && v <= 47) {
            pen->bg = v - 40;
        } else if (v >= 90 && v <= 97) {
            pen->fg = v - 90 + 8;
        } else if (v >= 100 && v <= 107) {
            pen->bg = v - 100 + 8;
        } else if (v == 39) {
            pen->fg = -1;
        } else if (v == 49) {
            pen->bg = -1;
        } else if ((v == 38 || v == 48) && i + 2 < values.size() && values[i + 1] == 5) {
            (v == 38 ? pen->fg : pen->bg) = values[i + 2];
            // Skips the 5 and the palette number: "38;5;208" sets fg to 208.
            i += 2;
        } else if ((v == 38 || v == 48) && i + 4 < values.size() && values[i + 1] == 2) {
            // A 38 or 48 without enough following values matches neither branch and is ignored.
            i += 4;  // direct RGB: not used by the programs under test
        }
    }
}

}  // namespace

// The pen persists across newlines, so a colour set on one row carries into the next until an SGR
// changes it.
std::vector<std::vector<TerminalCell>> parse_capture(const std::string& capture, int columns) {
    std::vector<std::vector<TerminalCell>> rows;
    std::vector<TerminalCell> row;
    TerminalCell pen;
    // Pads short rows with default cells and cuts long ones to exactly `columns`.
    auto end_row = [&] {
        TerminalCell blank;
        row.resize(static_cast<size_t>(columns), blank);
        rows.push_back(row);
        row.clear();
    };
    for (size_t i = 0; i < capture.size();) {
        unsigned char c = static_cast<unsigned char>(capture[i]);
        if (c == 0x1B && i + 1 < capture.size() && capture[i + 1] == '[') {
            size_t end = i + 2;
            while (end < capture.size() && !(capture[end] >= 0x40 && capture[end] <= 0x7E)) ++end;
            if (end < capture.size() && capture[end] == 'm')
                apply_sgr(capture.substr(i + 2, end - i - 2), &pen);
            // An unterminated escape leaves end at the capture size, so i passes the end and the
            // loop stops.
            i = end + 1;
        } else if (c == '\n') {
            end_row();
            ++i;
        } else {
            // Each UTF-8 sequence becomes one cell: "\xC3\xA9" is a single cell with a two-byte
            // glyph.
            size_t length = utf8_length(c);
            TerminalCell cell = pen;
            cell.glyph = capture.substr(i, length);
            row.push_back(cell);
            i += length;
        }
    }
    // A last line without a newline still becomes a row; an empty capture yields no rows.
    if (!row.empty()) end_row();
    return rows;
}

bool TerminalScreen::contains(const std::string& text) const {
    return this->text().find(text) != std::string::npos;
}

std::string TerminalScreen::text() const {
    std::string all;
    for (const std::string& r : rows) all += r + "\n";
    return all;
}

TmuxTerminal::TmuxTerminal(int columns, int rows) : columns_(columns), rows_(rows) {
    directory_ = make_temp_directory("kestle-tty");
    socket_ = directory_ + "/tmux.socket";
    std::FILE* config = std::fopen((directory_ + "/tmux.conf").c_str(), "w");
    if (config) {
        // remain-on-exit keeps the dead pane readable, status off keeps the status line from
        // taking a row of the pane.
        std::fputs("set -g remain-on-exit on\nset -g status off\nset -gw scroll-on-clear off\n", config);
        std::fclose(config);
    }
}

TmuxTerminal::~TmuxTerminal() {
    // kill-server only when start() succeeded; the directory is removed either way, with errors
    // swallowed so the destructor cannot throw.
    if (started_) tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
}

std::string TmuxTerminal::tmux(const std::vector<std::string>& arguments, int* status) {
    // -u makes tmux treat the terminal as UTF-8; -S and -f keep every call on this instance's own
    // server and config.
    std::vector<std::string> argv = {"tmux", "-u", "-S", socket_, "-f", directory_ + "/tmux.conf"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run(argv, status);
}

bool TmuxTerminal::start(const std::vector<std::string>& command,
                         const std::vector<std::string>& environment) {
    std::vector<std::string> arguments = {
        "new-session", "-d", "-x",  std::to_string(columns_), "-y", std::to_string(rows_),
        "env",         "-u", "TMUX"};
    bool has_lang = false;
    for (const std::string& setting : environment) has_lang |= setting.rfind("LANG=", 0) == 0;
    // The default LANG goes first and only when no setting starts with "LANG=".
    if (!has_lang) arguments.push_back("LANG=C.UTF-8");
    arguments.insert(arguments.end(), environment.begin(), environment.end());
    // The command runs under a shell that leaves its exit status in a file:
    // tmux itself does not always fill in the status of a dead pane.
    arguments.insert(arguments.end(), {"sh", "-c", "\"$@\"; echo $? > \"$0\"", directory_ + "/exit-status"});
    arguments.insert(arguments.end(), command.begin(), command.end());
    int status = 0;
    tmux(arguments, &status);
    // Success is tmux's exit status for new-session; a failed spawn reports -1 and also leaves
    // started_ false.
    started_ = status == 0;
    return started_;
}

void TmuxTerminal::send_bytes(const std::string& bytes) {
    std::vector<std::string> arguments = {"send-keys", "-H"};
    for (unsigned char c : bytes) {
        char hex[4];
        // Each byte becomes two hex digits for send-keys -H: ESC [ becomes "1b" "5b".
        std::snprintf(hex, sizeof hex, "%02x", c);
        arguments.push_back(hex);
    }
    tmux(arguments);
}

void TmuxTerminal::resize(int columns, int rows) {
    // Kept so later coloured captures are parsed at the new width.
    columns_ = columns;
    rows_ = rows;
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
}

TerminalScreen TmuxTerminal::screen(bool with_colours) {
    TerminalScreen screen;
    // Plain capture without escapes; trailing blanks are cut per row.
    std::string text = tmux({"capture-pane", "-p"});
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        screen.rows.push_back(line);
    }
    // A second capture with escapes (-e) and trailing spaces kept (-N) fills the cells, parsed at
    // the current column count.
    if (with_colours) screen.cells = parse_capture(tmux({"capture-pane", "-p", "-e", "-N"}), columns_);
    return screen;
}

std::string TmuxTerminal::transcript() {
    // -S - and -E - take the whole history, scrolled-off lines included.
    std::string text = tmux({"capture-pane", "-p", "-S", "-", "-E", "-"});
    std::string kept;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Pane is dead", 0) == 0) continue;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        kept += line + "\n";
    }
    while (kept.size() >= 2 && kept.compare(kept.size() - 2, 2, "\n\n") == 0) kept.pop_back();
    return kept;
}

std::string TmuxTerminal::query(const std::string& format) {
    std::string out = tmux({"display-message", "-p", format});
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

TerminalCursor TmuxTerminal::cursor() {
    TerminalCursor cursor;
    std::stringstream in(query("#{cursor_x} #{cursor_y} #{cursor_flag}"));
    int visible = 0;
    in >> cursor.col >> cursor.row >> visible;
    // Any non-zero cursor_flag counts as visible.
    cursor.visible = visible != 0;
    return cursor;
}

bool TmuxTerminal::alternate_screen() {
    // True only when tmux reports exactly "1".
    return query("#{alternate_on}") == "1";
}

bool TmuxTerminal::wait_until(const std::function<bool(const TerminalScreen&)>& done, int timeout_ms,
                              bool with_colours) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // done() is checked once before the deadline, so a zero time-out still looks at the screen
        // one time.
        if (done(screen(with_colours))) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

bool TmuxTerminal::wait_for_text(const std::string& text, int timeout_ms) {
    return wait_until([&](const TerminalScreen& s) { return s.contains(text); }, timeout_ms);
}

int TmuxTerminal::wait_exit(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // Reopened each poll; a missing or still empty file fails the read and the loop keeps
        // waiting.
        std::ifstream in(directory_ + "/exit-status");
        int status = -1;
        if (in >> status) return status;
        if (std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(kPollInterval);
    }
}
