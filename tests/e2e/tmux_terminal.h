// A real terminal for end-to-end tests: a private tmux server (its own
// socket in a temporary directory) runs one program in a pseudo-terminal of
// a given size; the test sends it the exact bytes a terminal sends for keys
// and reads the screen back, text and colours, polling (never sleeping for a
// fixed time where a condition can be waited for).
//
//     TmuxTerminal terminal(80, 25);
//     ASSERT_TRUE(terminal.start({program}, {"TERM=linux"}));
//     ASSERT_TRUE(terminal.wait_for_text("Main menu"));
//     terminal.send_bytes("\x1b[21~");                 // F10
//     EXPECT_EQ(terminal.wait_exit(), 0);
//     EXPECT_NE(terminal.transcript().find("Please remember"), std::string::npos);
//
// The pane stays after the program ends (remain-on-exit), so the screen it
// leaves can be read. Everything runs without a terminal or standard input
// of the test's own (as in CI).
//
// A session of many steps waits with ASSERT_SHOWS, written in the test's own
// body: a step that does not come ends the test at once, with what it waited
// for and the screen it saw, instead of waiting out every later step (an
// ASSERT inside a lambda or helper returns from that helper only).
#pragma once

#include <functional>
#include <string>
#include <vector>

// One cell as tmux shows it. Colours: -1 the terminal's default, 0-255 the
// palette number (SGR 30-37 are 0-7, 90-97 are 8-15, 38;5;n is n).
struct TerminalCell {
    std::string glyph = " ";  // UTF-8
    int fg = -1, bg = -1;
    bool bold = false, blink = false, underline = false, reverse = false;
};

struct TerminalScreen {
    std::vector<std::string> rows;                 // text of each row, trailing blanks cut
    std::vector<std::vector<TerminalCell>> cells;  // filled by screen(true) only

    bool contains(const std::string& text) const;
    std::string row(int row) const {
        return row >= 0 && row < static_cast<int>(rows.size()) ? rows[row] : "";
    }
    const TerminalCell& cell(int col, int row) const { return cells.at(row).at(col); }
    std::string text() const;  // the rows joined with newlines
};

struct TerminalCursor {
    int col = -1, row = -1;
    bool visible = false;
};

class TmuxTerminal {
  public:
    TmuxTerminal(int columns, int rows);
    ~TmuxTerminal();
    TmuxTerminal(const TmuxTerminal&) = delete;
    TmuxTerminal& operator=(const TmuxTerminal&) = delete;

    // Runs the command (no shell) with the VAR=value settings added to the
    // environment (LANG=C.UTF-8 unless given). False when tmux cannot start.
    bool start(const std::vector<std::string>& command, const std::vector<std::string>& environment = {});

    // Sends bytes as the terminal's keyboard would (one write).
    void send_bytes(const std::string& bytes);
    void resize(int columns, int rows);

    TerminalScreen screen(bool with_colours = false);
    // Everything the terminal showed, scrolled-off lines first, blank lines
    // at the end and tmux's own "Pane is dead" line left out.
    std::string transcript();
    TerminalCursor cursor();
    bool alternate_screen();
    // Result of a tmux format on the pane ("#{cursor_x}").
    std::string query(const std::string& format);

    // Polls the screen until done() holds; false at the time-out.
    bool wait_until(const std::function<bool(const TerminalScreen&)>& done, int timeout_ms = 5000,
                    bool with_colours = false);
    bool wait_for_text(const std::string& text, int timeout_ms = 5000);
    // Waits for the program to end: its exit status (128 + the signal's
    // number when a signal ended it), or -1 at the time-out.
    int wait_exit(int timeout_ms = 5000);

    // A directory for the test's files, removed with the terminal.
    const std::string& directory() const { return directory_; }

  private:
    std::string tmux(const std::vector<std::string>& arguments, int* status = nullptr);

    int columns_, rows_;
    std::string directory_;
    std::string socket_;
    bool started_ = false;
};

// Parses the output of "capture-pane -p -e" (SGR escapes and UTF-8 text)
// into cells, `columns` wide.
std::vector<std::vector<TerminalCell>> parse_capture(const std::string& capture, int columns);

// One step of a session: waits until `wanted` is on the terminal's screen and,
// when it does not come, ends the test with the text and the screen seen.
#define ASSERT_SHOWS(session, wanted)                                                               \
    ASSERT_TRUE((session).wait_for_text(wanted)) << "waited for: " << (wanted) << "\nthe screen:\n" \
                                                 << (session).screen().text()
