// The display thread: the one thread that talks to the terminal's screen
// (through curses). It shows the emulated display's video memory and cursor.
//
// Invariants:
//   1. Only the display thread calls curses. Other threads only raise
//      flags and wake it through a pipe (video_changed, bell, resized are
//      async-signal-safe and lock-free) or hand it a request and wait for it
//      (suspend, resume, stop).
//   2. The screen is taken (curses started, the alternate screen entered)
//      at the first video change after start(), not before: until then the
//      program's console output goes to the normal screen as plain text.
//      claimed() says whether that first change has happened.
//   3. The shadow holds what the terminal shows of every cell; a frame sends
//      only the cells that differ from it. Anything that changes the look of
//      every cell (geometry, blink, palette, display on/off, a resize, a
//      return from a child program) empties it, and the next frame is whole.
//   4. Frames are at least kFrameInterval apart, so a burst of writes to
//      video memory becomes one frame.
//   5. Giving the screen back (suspend, stop) leaves curses and prints on
//      the normal screen the emulated screen's text up to the cursor.
//   6. The title (set_title) goes out as OSC 2 only to terminals known to
//      take it (titles_supported), never while a child program has the
//      terminal; the terminal's own title is saved (XTWINOPS 22) before the
//      first and put back (23) at stop().
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/bios/video.h"
#include "platform/terminal/doorbell.h"

struct screen;
typedef struct screen SCREEN;

class Display {
  public:
    static constexpr std::chrono::milliseconds kFrameInterval{8};

    Display() = default;
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display() { stop(); }

    // Starts the display thread for the terminal on `out` and `in` (of type
    // `term`, null for $TERM). Returns false when the wake-up pipe cannot be
    // made. Nothing is written to the terminal yet.
    bool start(FILE* out, FILE* in, const char* term = nullptr);
    // Gives the screen back if it was taken and ends the thread.
    void stop();

    // Video memory, the cursor or the display state changed (any thread).
    void video_changed();
    // The program waits for a key: show the last changes without delay.
    void keyboard_idle();
    // Rings the terminal's bell (while the screen is taken).
    void bell();
    // The terminal's size changed (from the SIGWINCH handler).
    void resized();
    // Shows `text` as the terminal's title (any thread); control characters
    // in it are shown as '?'.
    void set_title(const std::string& text);
    // True for terminal types that take a title by OSC 2: the xterm family
    // and those that follow it (rxvt, screen, tmux, VTE, kitty, ...), not
    // the Linux console.
    static bool titles_supported(const char* term);

    // Gives the screen back to a child program and waits until it is done;
    // after resume() the screen is taken again (and every cell redrawn) at
    // the next change to video memory, so that the child's output stays in
    // view until the program draws again.
    void suspend();
    void resume();

    bool claimed() const { return claimed_.load(std::memory_order_acquire) && usable_.load(); }
    // The text printed on the normal screen when the screen was last given
    // back (read it after suspend() or stop()).
    const std::string& left_text() const { return left_text_; }
    // Serialises plain console output with taking and giving back the screen.
    std::mutex& handover() { return handover_; }

  private:
    enum Request { SUSPEND = 1, RESUME, STOP };
    enum class State { Waiting, Shown, Suspended };

    void run();
    bool handle_request();
    void take();
    void give_back();
    void frame();
    void resize();
    void draw(const VideoView& view);
    // The colour pair of fg on bg; may add A_REVERSE to *attributes.
    short pair_for(short fg, short bg, unsigned int* attributes);  // attr_t

    FILE* out_ = nullptr;
    FILE* in_ = nullptr;
    std::string term_;
    Doorbell doorbell_;
    std::thread thread_;

    std::atomic<bool> dirty_{false};
    std::atomic<bool> urgent_{false};
    std::atomic<bool> resized_{false};
    std::atomic<bool> claimed_{false};
    std::atomic<int> bells_{0};
    std::atomic<bool> usable_{true};  // false once curses refused the terminal

    std::mutex handover_;
    std::mutex title_mutex_;
    std::string title_;  // under title_mutex_
    std::atomic<bool> title_changed_{false};

    // Display thread only.
    State state_ = State::Waiting;
    bool shown_before_suspend_ = false;
    SCREEN* screen_ = nullptr;
    int colours_ = 0;
    int colour_pairs_ = 0;
    bool alternate_screen_ = false;
    bool title_saved_ = false;  // the terminal's own title was saved before ours
    void show_title();
    void restore_title();
    std::string leave_;  // what the fatal-signal handler writes to leave the screen
    std::string left_text_;
    std::unordered_map<int, short> pairs_;
    short next_pair_ = 1;
    std::vector<uint16_t> shadow_;
    VideoView shown_{};  // the view the shadow belongs to (cells unused)
    int shown_cursor_ = -1;
    std::chrono::steady_clock::time_point last_frame_{};
};
