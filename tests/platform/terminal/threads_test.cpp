// The terminal's threads with the emulated PC: the display thread drawing
// video memory while other threads write it, and the input thread turning
// bytes into keystrokes. Also run under ThreadSanitizer (./test).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/bios/backend.h"
#include "platform/bios/keyboard.h"
#include "platform/bios/pc.h"
#include "platform/headless/temp_dir.h"
#include "platform/terminal/display.h"
#include "platform/terminal/key_input.h"

namespace {

using Clock = std::chrono::steady_clock;

Display* shown_display = nullptr;
void notify_display() {
    if (shown_display) shown_display->video_changed();
}

void put_text(int col, int row, uint8_t attribute, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        poke16(0xB800, static_cast<uint16_t>((row * 80 + col + static_cast<int>(i)) * 2),
               static_cast<uint16_t>(attribute << 8 | static_cast<uint8_t>(text[i])));
    }
}

void set_cursor(int col, int row) {
    Registers r{};
    r.ah = 0x02;
    r.dh = static_cast<uint8_t>(row);
    r.dl = static_cast<uint8_t>(col);
    pc_interrupt(0x10, r);
}

// A display drawing into a file, as a terminal of type xterm-256color that
// is 80 x 25, on a fresh machine whose video changes reach it.
class DisplayToFile : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("LINES", "25", 1);
        setenv("COLUMNS", "80", 1);
        machine_reset(MachineConfig{});
        out_ = std::fopen((dir_ / "terminal").c_str(), "w+");
        in_ = std::fopen("/dev/null", "r");
        ASSERT_TRUE(out_ && in_);
        shown_display = &display_;
        Backend hooks{};
        hooks.video_changed = notify_display;
        set_backend(hooks);
        ASSERT_TRUE(display_.start(out_, in_, "xterm-256color"));
    }
    void TearDown() override {
        display_.stop();
        set_backend(Backend{});
        shown_display = nullptr;
        std::fclose(out_);
        std::fclose(in_);
    }
    std::string output() { return dir_.read("terminal"); }
    // Polls the terminal's output until it holds `text` after `from`.
    bool wait_for_output(const std::string& text, size_t from = 0, int timeout_ms = 5000) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            std::string all = output();
            if (all.size() > from && all.find(text, from) != std::string::npos) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    TempDir dir_;
    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    Display display_;
};

TEST_F(DisplayToFile, TakesTheScreenAtTheFirstChangeAndDrawsWhileOthersWrite) {
    std::fflush(out_);
    EXPECT_EQ(output(), "");  // nothing is written before the program changes the display
    EXPECT_FALSE(display_.claimed());

    std::atomic<bool> running{true};
    std::thread tick([&] {  // a clock in the bottom row, as the tick hook writes it
        for (int n = 0; running.load(); ++n) {
            put_text(70, 24, 0x1E, std::to_string(n % 100000));
            std::this_thread::yield();
        }
    });
    std::thread program([] {
        for (int round = 0; round < 20; ++round) {
            for (int i = 0; i < 80 * 20; ++i) {
                poke16(0xB800, static_cast<uint16_t>(i * 2),
                       static_cast<uint16_t>(0x1700 | ('A' + (i + round) % 26)));
            }
        }
        put_text(10, 3, 0x4E, "FINISHED");
    });
    program.join();
    running = false;
    tick.join();
    EXPECT_TRUE(display_.claimed());
    // A frame may show part of a text being written; the red background
    // shows that the last text written was drawn.
    ASSERT_TRUE(wait_for_output("48;5;124"));
    std::string shown = output();
    EXPECT_NE(shown.find("\x1b[?1049h"), std::string::npos);  // the alternate screen
    EXPECT_NE(shown.find("38;5;227"), std::string::npos);     // yellow

    set_cursor(18, 3);
    display_.stop();
    std::string all = output();
    size_t left = all.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos);
    // On the normal screen: the rows up to the cursor, as DOS leaves them.
    std::string text = all.substr(all.find_first_not_of("\x1b[?1049l\x1b[23;0;0t\r", left));
    size_t last_row = text.rfind('\n');
    ASSERT_NE(last_row, std::string::npos);
    EXPECT_EQ(text.substr(last_row + 1).substr(10), "FINISHED");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST_F(DisplayToFile, SendsOnlyTheCellsThatChanged) {
    put_text(0, 0, 0x1F, "Z");
    ASSERT_TRUE(wait_for_output("Z"));
    size_t before = output().size();
    put_text(40, 20, 0x1F, "Q");
    ASSERT_TRUE(wait_for_output("Q", before));
    std::string sent = output().substr(before);
    // A cursor move, the colours and one character; no other cell again.
    EXPECT_EQ(sent.find("Z"), std::string::npos);
    EXPECT_LT(sent.size(), 100u) << testing::PrintToString(sent);
}

TEST_F(DisplayToFile, SuspendGivesTheScreenBackAndTheNextChangeAfterResumeRedrawsEverything) {
    Registers clear{};
    clear.ax = 0x0003;
    pc_interrupt(0x10, clear);
    put_text(0, 1, 0x0F, "Type 'EXIT' to return");
    set_cursor(0, 2);
    ASSERT_TRUE(wait_for_output("\x1b[?1049h"));

    display_.suspend();
    std::string given_back = output();
    EXPECT_EQ(given_back.substr(given_back.size() - 23), "\nType 'EXIT' to return\n");
    put_text(0, 5, 0x0F, "written meanwhile");  // a child program runs: nothing is drawn
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(output().size(), given_back.size());

    display_.resume();  // the child's output stays in view until the program draws again
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(output().size(), given_back.size());
    // One change: the text written whole, then announced (written a cell at a
    // time, a frame may fall between its cells and split it in the output).
    shown_display = nullptr;
    put_text(0, 6, 0x0F, "drawn after");
    shown_display = &display_;
    notify_display();
    ASSERT_TRUE(wait_for_output("drawn after", given_back.size()));
    std::string after = output().substr(given_back.size());
    EXPECT_NE(after.find("written meanwhile"), std::string::npos);
    EXPECT_NE(after.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(after.find("Type 'EXIT' to return"), std::string::npos);  // the whole screen again
}

// --- the input thread ---

class InputFromPipe : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_reset(MachineConfig{});
        ASSERT_EQ(pipe(fds_), 0);
        ASSERT_TRUE(input_.start(fds_[0]));
    }
    void TearDown() override {
        input_.stop();
        close(fds_[0]);
        close(fds_[1]);
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    uint16_t next_key() { return keyboard_wait(5000) ? keyboard_read() : 0; }

    int fds_[2] = {-1, -1};
    KeyInput input_;
};

TEST_F(InputFromPipe, DecodedKeysReachTheKeyboardBuffer) {
    type("\x1b[Aa\x1b[21~");
    EXPECT_EQ(next_key(), 0x4800);
    EXPECT_EQ(next_key(), 0x1E61);
    EXPECT_EQ(next_key(), 0x4400);
}

TEST_F(InputFromPipe, APasteLongerThanTheBiosBufferArrivesWhole) {
    std::string pasted;
    for (int i = 0; i < 40; ++i) pasted += static_cast<char>('a' + i % 26);
    type(pasted + "\x1b[11~");                                   // and F1 behind it
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the program is busy meanwhile
    for (char c : pasted) EXPECT_EQ(next_key() & 0xFF, static_cast<uint8_t>(c));
    EXPECT_EQ(next_key(), 0x3B00);
}

TEST_F(InputFromPipe, LoneEscArrivesAfterTheEscapeTimeout) {
    auto start = Clock::now();
    type("\x1b");
    EXPECT_EQ(next_key(), 0x011B);
    auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GE(waited, KeyDecoder::kEscapeTimeoutMs - 1);
    EXPECT_LT(waited, 1000);
}

std::atomic<int> interrupts{0};
void count_interrupt(int) {
    interrupts.fetch_add(1);
}

TEST_F(InputFromPipe, CtrlCRaisesSigintInsteadOfAKey) {
    struct sigaction trap {
    }, previous{};
    trap.sa_handler = count_interrupt;
    sigemptyset(&trap.sa_mask);
    sigaction(SIGINT, &trap, &previous);
    interrupts = 0;
    type(
        "\x03"
        "b");
    EXPECT_EQ(next_key(), 0x3062);  // the key after Ctrl-C
    auto deadline = Clock::now() + std::chrono::seconds(5);
    while (interrupts.load() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(interrupts.load(), 1);
    uint16_t key;
    EXPECT_FALSE(keyboard_peek(&key));
    sigaction(SIGINT, &previous, nullptr);
}

TEST_F(InputFromPipe, PausedInputLeavesTheBytesToAChildProgram) {
    input_.pause();
    type("dir\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time for a reader that should not be there
    char child[16] = {};
    int flags = fcntl(fds_[0], F_GETFL);
    fcntl(fds_[0], F_SETFL, flags | O_NONBLOCK);
    EXPECT_EQ(read(fds_[0], child, sizeof child), 4);
    fcntl(fds_[0], F_SETFL, flags);
    EXPECT_EQ(std::string(child), "dir\r");
    uint16_t key;
    EXPECT_FALSE(keyboard_peek(&key));

    input_.resume();
    type("x");
    EXPECT_EQ(next_key(), 0x2D78);
}

}  // namespace
