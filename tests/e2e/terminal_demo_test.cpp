// The terminal backend for real: the demo program in a pseudo-terminal,
// driven by the byte sequences xterm and the linux console send, its screen
// read back through tmux.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "platform/bios/cp437.h"
#include "platform/headless/temp_dir.h"
#include "tests/e2e/tmux_terminal.h"
#include "tests/support/floppy_image.h"

namespace {

const std::string kDemo = KESTLE_TERMINAL_DEMO;

// The 16 PC colours as xterm 256-colour numbers (exact RGB: cube and grey ramp).
constexpr int kXterm256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
// PC colour 0-7 as ANSI colour numbers.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

using floppy::read_file;

// The demo started in a shell that notes the terminal mode before and after.
class DemoTerminal {
  public:
    // F2 runs `child` (a shell command) as a child program.
    DemoTerminal(const std::string& term, int columns = 80, int rows = 25, const std::string& child = "true")
        : terminal_(columns, rows) {
        std::string d = terminal_.directory();
        // After the demo the shell says so and waits for Enter, so that the
        // terminal can be looked at as the demo left it.
        std::string script = "echo before the demo; stty -g > '" + d +
                             "/mode.before'; \"$0\"; status=$?; stty -g > '" + d +
                             "/mode.after'; echo \"demo status $status\"; read line; exit $status";
        std::vector<std::string> environment = {"TERM=" + term, "KESTLE_DEMO_CHILD=" + child};
        started_ = terminal_.start({"sh", "-c", script, kDemo}, environment);
    }
    bool started() const { return started_; }
    bool ready() { return terminal_.wait_for_text("keys 0000"); }
    // Waits until the demo has ended; its exit status, or -1.
    int ended() {
        if (!terminal_.wait_for_text("demo status")) return -1;
        std::string transcript = terminal_.transcript();
        return std::atoi(transcript.c_str() + transcript.rfind("demo status") + 12);
    }
    TmuxTerminal& terminal() { return terminal_; }

    // The demo's key counter and the last key it read.
    int keys_read() {
        std::string row = terminal_.screen().row(10);
        size_t at = row.find("keys ");
        return at == std::string::npos ? -1 : std::atoi(row.c_str() + at + 5);
    }
    std::string last_keys() {
        std::string row = terminal_.screen().row(11);
        size_t at = row.find("last ");
        return at == std::string::npos ? "" : row.substr(at + 5);
    }
    // Sends a key and waits until the demo has read `count` more keys.
    bool press(const std::string& bytes, int count = 1) {
        int before = keys_read();
        terminal_.send_bytes(bytes);
        return terminal_.wait_until([&](const TerminalScreen& s) {
            size_t at = s.row(10).find("keys ");
            return at != std::string::npos && std::atoi(s.row(10).c_str() + at + 5) >= before + count;
        });
    }
    std::string mode_before() { return read_file(terminal_.directory() + "/mode.before"); }
    std::string mode_after() { return read_file(terminal_.directory() + "/mode.after"); }

  private:
    TmuxTerminal terminal_;
    bool started_ = false;
};

class TerminalDemo : public ::testing::TestWithParam<std::string> {};

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDemo, ::testing::Values("xterm-256color", "linux"),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             return info.param == "linux" ? std::string("linux") : std::string("xterm256");
                         });

TEST_P(TerminalDemo, ShowsEveryCp437Glyph) {
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    TerminalScreen screen = demo.terminal().screen(true);
    for (int b = 0; b < 256; ++b) {
        std::string want = cp437_to_utf8(std::string(1, static_cast<char>(b)));
        if (want == " " || want == "\u00a0" || want == std::string(1, '\0'))
            continue;  // blanks show as blanks
        EXPECT_EQ(screen.cell(4 + 2 * (b % 32), 1 + b / 32).glyph, want) << "glyph " << hex4(b);
    }
}

TEST_P(TerminalDemo, ShowsTheColourCombinations) {
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    TerminalScreen screen = demo.terminal().screen(true);
    bool many_colours = GetParam() == "xterm-256color";
    for (int a = 0; a < 256; ++a) {
        int fg = a & 0x0F, bg = a >> 4;  // the demo switches blink off: bit 7 is a bright background
        TerminalCell cell = screen.cell(3 * (a % 16) + 1, 9 + a / 16);
        if (cell.reverse) std::swap(cell.fg, cell.bg);
        SCOPED_TRACE("attribute " + hex4(a));
        bool visible = fg != bg;
        if (many_colours) {
            EXPECT_EQ(cell.bg, kXterm256[bg]);
            if (visible) {
                EXPECT_EQ(cell.fg, kXterm256[fg]);
                EXPECT_FALSE(cell.bold);
            }
        } else {
            // 8 colours: bright foregrounds in bold, bright backgrounds as
            // their dark halves. Where both come out as one colour the
            // foreground is not checked: plain it is invisible, and bold
            // (bright on its own dark half) is the 64th pair of a terminal
            // that has 63.
            EXPECT_EQ(cell.bg, kAnsi[bg & 7]);
            visible = (fg & 7) != (bg & 7);
            if (visible) {
                EXPECT_EQ(cell.fg, kAnsi[fg & 7]);
                EXPECT_EQ(cell.bold, fg >= 8);
            }
        }
        if (visible) {
            EXPECT_EQ(cell.glyph, hex4(a).substr(2, 1));
        }
    }
}

TEST_P(TerminalDemo, CursorFollowsTheBiosShapeAndPosition) {
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    ASSERT_TRUE(demo.terminal().wait_for_text("cursor normal"));
    TerminalCursor cursor = demo.terminal().cursor();
    EXPECT_EQ(cursor.col, 61);
    EXPECT_EQ(cursor.row, 16);
    EXPECT_TRUE(cursor.visible);

    ASSERT_TRUE(demo.press("\x1bOP"));  // F1: block
    ASSERT_TRUE(demo.terminal().wait_for_text("cursor block"));
    EXPECT_TRUE(demo.terminal().cursor().visible);

    ASSERT_TRUE(demo.press("\x1bOP"));  // F1: hidden
    ASSERT_TRUE(demo.terminal().wait_for_text("cursor hidden"));
    EXPECT_TRUE(
        demo.terminal().wait_until([&](const TerminalScreen&) { return !demo.terminal().cursor().visible; }));

    ASSERT_TRUE(demo.press("\x1bOP"));  // F1: normal again, same place
    ASSERT_TRUE(
        demo.terminal().wait_until([&](const TerminalScreen&) { return demo.terminal().cursor().visible; }));
    cursor = demo.terminal().cursor();
    EXPECT_EQ(cursor.col, 61);
    EXPECT_EQ(cursor.row, 16);
}

struct KeyPress {
    const char* name;
    std::string bytes;
    int word;
};

TEST_P(TerminalDemo, EveryKeyArrivesAsItsBiosWord) {
    std::vector<KeyPress> keys = {
        {"a", "a", 0x1E61},
        {"Z", "Z", 0x2C5A},
        {"5", "5", 0x0635},
        {"Enter as CR", "\r", 0x1C0D},
        {"Enter as LF", "\n", 0x1C0D},
        {"Esc", "\x1b", 0x011B},
        {"Backspace 7F", "\x7f", 0x0E08},
        {"Backspace 08", "\x08", 0x0E08},
        {"Tab", "\t", 0x0F09},
        {"Shift-Tab", "\x1b[Z", 0x0F00},
        {"Ctrl-D", "\x04", 0x2004},
        {"Ctrl-P", "\x10", 0x1910},
        {"Ctrl-W", "\x17", 0x1117},
        {"Ctrl-Z", "\x1a", 0x2C1A},
        {"Ctrl-\\ does not quit", "\x1c", 0x2B1C},
        {"Ctrl-S does not stop output", "\x13", 0x1F13},
        {"Alt-H", "\x1bh", 0x2300},
        {"e acute", "\xc3\xa9", 0x0082},
        {"F1 SS3", "\x1bOP", 0x3B00},
        {"F2 SS3", "\x1bOQ", 0x3C00},
        {"F3 CSI", "\x1b[13~", 0x3D00},
        {"F4 CSI", "\x1b[14~", 0x3E00},
        {"F5", "\x1b[15~", 0x3F00},
        {"F6", "\x1b[17~", 0x4000},
        {"F7", "\x1b[18~", 0x4100},
        {"F8", "\x1b[19~", 0x4200},
        {"F9", "\x1b[20~", 0x4300},
        {"Home CSI H", "\x1b[H", 0x4700},
        {"Home SS3", "\x1bOH", 0x4700},
        {"Home CSI 1~", "\x1b[1~", 0x4700},
        {"Home CSI 7~", "\x1b[7~", 0x4700},
        {"End CSI F", "\x1b[F", 0x4F00},
        {"End CSI 4~", "\x1b[4~", 0x4F00},
        {"End CSI 8~", "\x1b[8~", 0x4F00},
        {"PgUp", "\x1b[5~", 0x4900},
        {"PgDn", "\x1b[6~", 0x5100},
        {"Ins", "\x1b[2~", 0x5200},
        {"Del", "\x1b[3~", 0x5300},
        {"Up", "\x1b[A", 0x4800},
        {"Down", "\x1b[B", 0x5000},
        {"Right", "\x1bOC", 0x4D00},
        {"Left", "\x1bOD", 0x4B00},
    };
    if (GetParam() == "linux") {
        keys.push_back({"F1 linux", "\x1b[[A", 0x3B00});
        keys.push_back({"F5 linux", "\x1b[[E", 0x3F00});
    }
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    for (const KeyPress& key : keys) {
        SCOPED_TRACE(key.name);
        ASSERT_TRUE(demo.press(key.bytes));
        EXPECT_EQ(demo.last_keys().substr(0, 4), hex4(key.word));
    }
    // Two keys in one read, and an unknown sequence that must not show up as letters.
    ASSERT_TRUE(demo.press("\x1b[99~\x1b[A\x1b[B", 2));
    EXPECT_EQ(demo.last_keys().substr(0, 9), "5000 4800");
    EXPECT_EQ(demo.keys_read(), static_cast<int>(keys.size()) + 2);
}

TEST_P(TerminalDemo, CtrlCRaisesSigintForTheProgramsTrap) {
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    demo.terminal().send_bytes("\x03");
    ASSERT_TRUE(demo.terminal().wait_for_text("ctrl-c 0001"));
    demo.terminal().send_bytes("\x03");
    ASSERT_TRUE(demo.terminal().wait_for_text("ctrl-c 0002"));
    EXPECT_EQ(demo.keys_read(), 0);  // a signal, not a key
}

TEST_P(TerminalDemo, GivesTheTerminalBackAsFoundWithTheClosingText) {
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    if (GetParam() == "xterm-256color") {
        EXPECT_TRUE(demo.terminal().alternate_screen());
    }
    demo.terminal().send_bytes("\x1b[21~");  // F10
    ASSERT_EQ(demo.ended(), 0);
    EXPECT_FALSE(demo.terminal().alternate_screen());
    EXPECT_TRUE(demo.terminal().cursor().visible);
    // The closing text comes after what was on the normal screen, as DOS
    // leaves it. Without an alternate screen (linux) the demo's screen was
    // drawn over the normal one and is cleared.
    std::string before = GetParam() == "linux" ? "" : "before the demo\n";
    EXPECT_EQ(demo.terminal().transcript(), before + "\nTerminal demo ended with key 4400.\ndemo status 0\n");
    EXPECT_FALSE(demo.mode_before().empty());
    EXPECT_EQ(demo.mode_after(), demo.mode_before());
    demo.terminal().send_bytes("\r");
    EXPECT_EQ(demo.terminal().wait_exit(), 0);
}

TEST_P(TerminalDemo, AChildProgramGetsTheTerminalAsFound) {
    TempDir files;
    std::string child =
        "stty -g > '" + files.path() + "/mode.child'; echo the child ran; read answer; echo \"got $answer\"";
    DemoTerminal demo(GetParam(), 80, 25, child);
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    demo.terminal().send_bytes("\x1bOQ");  // F2
    ASSERT_TRUE(demo.terminal().wait_for_text("the child ran"));
    EXPECT_FALSE(demo.terminal().alternate_screen());
    // The emulated screen's text up to the cursor came first, then the child, where the cursor was.
    std::string transcript = demo.terminal().transcript();
    EXPECT_NE(transcript.find("  Kestle terminal demo"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("type here>the child ran\n"), std::string::npos) << transcript;
    // The child reads the terminal itself, in the mode the terminal was found in.
    demo.terminal().send_bytes("yes\r");
    ASSERT_TRUE(demo.terminal().wait_for_text("child 0"));
    EXPECT_EQ(files.read("mode.child"), demo.mode_before());
    EXPECT_EQ(demo.keys_read(), 1);  // F2 only: "yes" went to the child
    ASSERT_TRUE(demo.press("k"));
    EXPECT_EQ(demo.last_keys().substr(0, 4), "256B");
    if (GetParam() == "xterm-256color") {
        EXPECT_TRUE(demo.terminal().alternate_screen());
    }
    EXPECT_EQ(demo.terminal().screen().row(0).find("  Kestle terminal demo"), 0u);
}

TEST_P(TerminalDemo, AFatalSignalStillGivesTheTerminalBack) {
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    std::string row = demo.terminal().screen().row(13);
    int pid = std::atoi(row.c_str() + row.find("pid ") + 4);
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    ASSERT_EQ(demo.ended(), 128 + SIGTERM);
    EXPECT_FALSE(demo.terminal().alternate_screen());
    EXPECT_TRUE(demo.terminal().cursor().visible);
    EXPECT_EQ(demo.mode_after(), demo.mode_before());
}

TEST_P(TerminalDemo, RedrawsAfterAResize) {
    DemoTerminal demo(GetParam());
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.ready());
    // Shrunk, the terminal loses what no longer fits; grown again, the demo
    // must draw it anew.
    demo.terminal().resize(60, 20);
    ASSERT_TRUE(demo.terminal().wait_until([](const TerminalScreen& s) { return s.rows.size() == 20; }));
    demo.terminal().resize(100, 30);
    ASSERT_TRUE(demo.terminal().wait_until([](const TerminalScreen& s) {
        return s.rows.size() == 30 && s.row(24).find(" F0 F1 F2") == 0 &&
               s.row(10).find("keys 0000") != std::string::npos;
    }));
    ASSERT_TRUE(demo.press("x"));
    TerminalScreen screen = demo.terminal().screen();
    EXPECT_EQ(screen.row(0).find("  Kestle terminal demo"), 0u);
    EXPECT_NE(screen.row(11).find("last 2D78"), std::string::npos);
    EXPECT_EQ(screen.row(27), "");  // beyond the emulated screen: nothing
}

TEST_P(TerminalDemo, TooSmallATerminalAbortsWithTheSizeNeeded) {
    DemoTerminal demo(GetParam(), 70, 20);
    ASSERT_TRUE(demo.started());
    ASSERT_EQ(demo.ended(), 0);
    EXPECT_FALSE(demo.terminal().alternate_screen());
    EXPECT_EQ(demo.terminal().transcript(),
              "before the demo\nError in setting video mode .. Aborting\n"
              "Kestle needs a terminal of at least 80 x 25; this one is 70 x 20.\ndemo status 0\n");
    EXPECT_EQ(demo.mode_after(), demo.mode_before());
}

}  // namespace
