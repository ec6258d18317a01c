/*
 * Runs one thread that owns the terminal through curses, woken by the doorbell pipe. Other threads
 * only set atomic flags (dirty_, urgent_, resized_, bells_, title_changed_) and ring; run() reads
 * and clears them. It first carries out any posted request, then takes the screen, draws frames or
 * beeps. take() starts curses and draws a whole frame, and frame() reads the emulated view for
 * draw(), which sends only cells that differ from the shadow. The handover mutex is held while
 * taking or giving back the screen and while writing the title, so that output serialised through
 * handover() does not interleave with them.
 */
#include "platform/terminal/display.h"

#include <curses.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/bios/cp437.h"
#include "platform/terminal/screen_mapping.h"
#include "platform/terminal/tty.h"

namespace {

// Each colour is offset by one so that -1 becomes 0, and the background stays below 512: fg 3 on
// bg 4 gives 4*512+5 = 2053, and pair_for recovers the background as 2053 % 512 = 5.
int pair_key(short fg, short bg) {
    return (fg + 1) * 512 + (bg + 1);
}

// A terminfo string, or "" when the terminal has none.
std::string capability(const char* name) {
    char* value = tigetstr(name);
    // curses returns null for an absent or cancelled capability and (char*)-1 for a name that is
    // not a string capability; both become "".
    if (value == nullptr || value == reinterpret_cast<char*>(-1)) return "";
    return value;
}

// Compares everything but cells and cursor. When any of these differ, draw() repaints every cell,
// because the same cell bytes may now look different.
bool same_look(const VideoView& a, const VideoView& b) {
    return a.mode == b.mode && a.columns == b.columns && a.rows == b.rows && a.colour == b.colour &&
           a.blink == b.blink && a.enabled == b.enabled && std::equal(a.palette, a.palette + 16, b.palette);
}

}  // namespace

bool Display::start(FILE* out, FILE* in, const char* term) {
    // A second start() while the thread runs does nothing and reports success.
    if (thread_.joinable()) return true;
    if (!doorbell_.open()) return false;
    out_ = out;
    in_ = in;
    term_ = term ? term : "";
    usable_ = true;
    state_ = State::Waiting;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Display::stop() {
    if (!thread_.joinable()) return;
    doorbell_.ask(STOP);
    thread_.join();
}

void Display::video_changed() {
    // The relaxed check keeps the release store to once. The exchange rings only on the
    // false-to-true edge, so a burst of changes writes one byte until frame() clears dirty_.
    if (!claimed_.load(std::memory_order_relaxed)) claimed_.store(true, std::memory_order_release);
    if (!dirty_.exchange(true)) doorbell_.ring();
}

void Display::keyboard_idle() {
    // Rings only when a change is still waiting. urgent_ makes run() use a zero timeout instead of
    // waiting out kFrameInterval.
    if (dirty_.load()) {
        urgent_.store(true);
        doorbell_.ring();
    }
}

void Display::bell() {
    bells_.fetch_add(1);
    doorbell_.ring();
}

void Display::resized() {
    resized_.store(true);
    doorbell_.ring();
}

void Display::set_title(const std::string& text) {
    {
        std::lock_guard<std::mutex> hold(title_mutex_);
        title_.clear();
        // The comparison is on the unsigned byte, so UTF-8 bytes of 80h and above pass unchanged.
        for (char c : text) title_ += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
    title_changed_.store(true);
    doorbell_.ring();
}

bool Display::titles_supported(const char* term) {
    if (term == nullptr) return false;
    static const char* const kFamilies[] = {"xterm", "rxvt",    "screen",  "tmux",      "vte",
                                            "gnome", "konsole", "kitty",   "alacritty", "foot",
                                            "st-",   "putty",   "wezterm", "iterm"};
    std::string type = term;
    for (const char* family : kFamilies)
        if (type.compare(0, std::strlen(family), family) == 0) return true;
    return type == "st";
}

void Display::show_title() {
    std::string text;
    {
        std::lock_guard<std::mutex> hold(title_mutex_);
        text = title_;
    }
    // An empty term_ means start() was given null, and $TERM is read instead.
    const char* term = term_.empty() ? std::getenv("TERM") : term_.c_str();
    // Titles go to terminals only, and only once there is one to show.
    if (!titles_supported(term) || !isatty(fileno(out_)) || (text.empty() && !title_saved_)) return;
    std::lock_guard<std::mutex> handing(handover_);
    std::string out;
    // CSI 22;0 t pushes the terminal's own title, only before the first title that is set.
    if (!title_saved_) out += "\x1b[22;0t";
    title_saved_ = true;
    out += "\x1b]2;" + text + "\x07";
    std::fwrite(out.data(), 1, out.size(), out_);
    std::fflush(out_);
}

void Display::restore_title() {
    if (!title_saved_) return;
    title_saved_ = false;
    std::lock_guard<std::mutex> handing(handover_);
    // CSI 23;0 t pops the title pushed by show_title().
    std::fputs("\x1b[23;0t", out_);
    std::fflush(out_);
}

void Display::suspend() {
    if (thread_.joinable()) doorbell_.ask(SUSPEND);
}

void Display::resume() {
    if (thread_.joinable()) doorbell_.ask(RESUME);
}

void Display::run() {
    for (;;) {
        // -1 sleeps until rung. When a change waits, the wait lasts until kFrameInterval after the
        // last frame: with a frame 3 ms ago, the timeout is 5 ms. Rounding up keeps poll from
        // waking early and finding the frame not yet due.
        int timeout = -1;
        if (state_ == State::Shown && (dirty_.load() || urgent_.load())) {
            auto due = last_frame_ + kFrameInterval;
            auto now = std::chrono::steady_clock::now();
            timeout = urgent_.load() || now >= due
                          ? 0
                          : static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
        }
        pollfd wait{doorbell_.fd(), POLLIN, 0};
        // A timeout returns 0 and falls through, so the frame checks below still run.
        if (poll(&wait, 1, timeout) > 0) doorbell_.drain();
        // Requests come first, so a suspend takes effect before anything is drawn in this pass.
        if (handle_request()) return;
        // While suspended the flag is not consumed, so the title goes out after resume.
        if (state_ != State::Suspended && title_changed_.exchange(false)) show_title();
        if (resized_.exchange(false) && state_ == State::Shown) resize();
        // After a resume from a taken screen, claimed_ and dirty_ are false, so a new
        // video_changed() is needed before the screen is taken again.
        if (state_ == State::Waiting && usable_ && claimed_.load() && dirty_.load()) take();
        if (state_ != State::Shown) {
            // Bells rung while the screen is not taken are discarded.
            bells_.store(0);
            continue;
        }
        if ((dirty_.load() || urgent_.load()) &&
            (urgent_.load() || std::chrono::steady_clock::now() >= last_frame_ + kFrameInterval)) {
            frame();
        }
        // Several bells between passes become one beep.
        if (bells_.exchange(0) > 0) beep();
    }
}

// Returns true only for STOP, which ends run(). With no request, take_request() gives 0 and done()
// is not called. Otherwise done() releases the thread waiting in ask().
bool Display::handle_request() {
    int request = doorbell_.take_request();
    switch (request) {
        case SUSPEND:
            shown_before_suspend_ = state_ == State::Shown;
            if (shown_before_suspend_) give_back();
            state_ = State::Suspended;
            break;
        case RESUME:
            // The screen is taken again at the program's next change to it, not
            // now: what the child printed, and the program's own console output
            // until then ("Press any key ..."), stay in view on the normal screen.
            if (state_ != State::Suspended) break;
            state_ = State::Waiting;
            if (shown_before_suspend_) {
                // Clearing these keeps a change made before the suspend from taking the screen
                // back at once.
                claimed_.store(false);
                dirty_.store(false);
            }
            break;
        case STOP:
            if (state_ == State::Shown) give_back();
            restore_title();
            if (screen_ != nullptr) {
                delscreen(screen_);
                screen_ = nullptr;
            }
            // Waiting lets a later start() take the screen again through a fresh newterm().
            state_ = State::Waiting;
            break;
        default:
            return false;
    }
    doorbell_.done();
    return request == STOP;
}

void Display::take() {
    std::lock_guard<std::mutex> handing(handover_);
    // Flushes plain output still buffered on out_ before curses writes to it.
    std::fflush(out_);
    if (screen_ == nullptr) {
        // screen_ is kept across suspend and resume; newterm runs only on the first take, and
        // after a failure usable_ stops further attempts.
        screen_ = newterm(term_.empty() ? nullptr : term_.c_str(), out_, in_);
        if (screen_ == nullptr) {
            usable_.store(false);  // this terminal cannot show the screen: console output stays plain
            return;
        }
    }
    set_term(screen_);
    raw();
    noecho();
    nonl();
    // The pair table is rebuilt from 1 on every take; pair 0 is never allocated. Pair numbers are
    // short, hence the cap at 32767.
    colours_ = 0;
    colour_pairs_ = 0;
    if (has_colors() && start_color() == OK) {
        colours_ = COLORS;
        colour_pairs_ = std::min(COLOR_PAIRS, 32767);
    }
    pairs_.clear();
    next_pair_ = 1;
    std::string exit_alternate = capability("rmcup");
    // With rmcup, endwin leaves the alternate screen; without it, give_back() clears the screen
    // itself.
    alternate_screen_ = !exit_alternate.empty();
    leave_ = capability("sgr0") + capability("cnorm") + exit_alternate;
    tty_set_leave_sequence(leave_.c_str());
    state_ = State::Shown;
    // An empty shadow and a cursor state of -1 make the first frame whole and set the cursor's
    // visibility.
    shadow_.clear();
    shown_cursor_ = -1;
    frame();
}

void Display::give_back() {
    std::lock_guard<std::mutex> handing(handover_);
    VideoView view;
    // The view is read before leaving curses, so the printed text is what was last on the emulated
    // screen.
    video_view(&view);
    endwin();
    if (!alternate_screen_) {
        // No alternate screen to leave: clear what was drawn, as the
        // program's own mode reset would have.
        std::string clear = capability("sgr0") + capability("clear");
        if (!clear.empty()) putp(clear.c_str());
    }
    tty_set_leave_sequence(nullptr);
    std::fflush(out_);
    std::string text = text_up_to_cursor(view);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
    // Written on the display thread; suspend() and stop() wait in ask() until this is done.
    left_text_ = text;
}

void Display::resize() {
    winsize size{};
    // A failed ioctl or a zero size leaves curses' size as it was. Either way, clearok and the
    // empty shadow repaint everything, because what the terminal kept after the resize is unknown.
    if (ioctl(fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        resizeterm(size.ws_row, size.ws_col);
    }
    clearok(curscr, TRUE);
    shadow_.clear();
    frame();
}

void Display::frame() {
    // Cleared before reading the view, so a change made while drawing sets dirty_ again and leads
    // to another frame.
    dirty_.store(false);
    urgent_.store(false);
    VideoView view;
    video_view(&view);
    draw(view);
    last_frame_ = std::chrono::steady_clock::now();
}

short Display::pair_for(short fg, short bg, attr_t* attributes) {
    // Below 8 colours, pair 0 is used and only attributes mark cells.
    if (colours_ < 8) return 0;
    auto found = pairs_.find(pair_key(fg, bg));
    if (found != pairs_.end()) return found->second;
    if (next_pair_ < colour_pairs_) {
        short pair = next_pair_++;
        init_pair(pair, fg, bg);
        pairs_.emplace(pair_key(fg, bg), pair);
        return pair;
    }
    // Out of colour pairs (an 8-colour terminal has 63 for 64 pairs): the
    // swapped pair in reverse video, else one with the same background.
    found = pairs_.find(pair_key(bg, fg));
    if (found != pairs_.end()) {
        *attributes |= A_REVERSE;
        return found->second;
    }
    for (const auto& [key, pair] : pairs_) {
        // key % 512 is the background plus one, as packed by pair_key.
        if (key % 512 == bg + 1) return pair;
    }
    return 0;
}

void Display::draw(const VideoView& view) {
    // Rows and columns are clipped to the terminal, so a view larger than the terminal shows only
    // its top left.
    bool whole = shadow_.empty() || !same_look(view, shown_);
    int rows = std::min(view.rows, LINES);
    int columns = std::min(view.columns, COLS);
    size_t cells = static_cast<size_t>(std::max(view.columns, 0)) * std::max(view.rows, 0);
    // Cells are drawn only when the view holds at least rows*columns of them; otherwise only the
    // black margin is drawn.
    bool text = view.columns > 0 && view.rows > 0 && view.cells.size() >= cells;
    if (!text) rows = columns = 0;

    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < columns; ++col) {
            // The index uses the view's width, not the clipped one: an 80-column view on a
            // 60-column terminal puts row 2, column 5 at 2*80+5 = 165.
            size_t i = static_cast<size_t>(row) * view.columns + col;
            uint16_t cell = view.cells[i];
            if (!whole && shadow_[i] == cell) continue;
            CellStyle style = cell_style(static_cast<uint8_t>(cell >> 8), view, colours_);
            // The low byte is the CP437 character and the high byte the attribute passed to
            // cell_style.
            wchar_t glyph[2] = {style.blank ? L' ' : static_cast<wchar_t>(cp437_to_unicode(cell & 0xFF)), 0};
            attr_t attributes = (style.bold ? A_BOLD : 0) | (style.blink ? A_BLINK : 0) |
                                (style.underline ? A_UNDERLINE : 0) | (style.reverse ? A_REVERSE : 0);
            // A blank cell is drawn in its background colour on that background.
            short pair = pair_for(style.blank ? style.bg : style.fg, style.bg, &attributes);
            cchar_t shown;
            setcchar(&shown, glyph, attributes, pair, nullptr);
            mvwadd_wch(stdscr, row, col, &shown);
        }
    }
    if (whole) {
        // Beyond the emulated screen the terminal is black.
        CellStyle black = cell_style(0x00, view, colours_);
        wchar_t blank[2] = {L' ', 0};
        cchar_t shown;
        attr_t attributes = 0;
        short pair = pair_for(black.bg, black.bg, &attributes);
        setcchar(&shown, blank, attributes, pair, nullptr);
        for (int row = 0; row < LINES; ++row) {
            // Rows inside the text get only their right margin: an 80x25 view on a 100x30 terminal
            // fills columns 80-99 of rows 0-24, then all of rows 25-29.
            for (int col = row < rows ? columns : 0; col < COLS; ++col) mvwadd_wch(stdscr, row, col, &shown);
        }
    }
    if (text) {
        shadow_.assign(view.cells.begin(), view.cells.begin() + static_cast<std::ptrdiff_t>(cells));
    } else {
        shadow_.assign(1, 0);  // not empty: the next frame is whole only if the look changes
    }
    shown_ = view;
    // Only the look is compared later, so the cells are not kept.
    shown_.cells.clear();

    int cursor = text ? cursor_visibility(view) : 0;
    // A cursor outside the terminal is hidden rather than moved there.
    if (cursor != 0 && (view.cursor_row >= LINES || view.cursor_col >= COLS)) cursor = 0;
    if (cursor != 0) {
        // leaveok FALSE makes curses leave the physical cursor at the wmove position; TRUE lets it
        // stay wherever drawing ended.
        leaveok(stdscr, FALSE);
        wmove(stdscr, view.cursor_row, view.cursor_col);
    } else {
        leaveok(stdscr, TRUE);
    }
    if (cursor != shown_cursor_) {
        // Very visible (2) falls back to normal (1) where the terminal lacks it. shown_cursor_
        // records the value asked for, so a failed call is not retried every frame.
        if (curs_set(cursor) == ERR && cursor == 2) curs_set(1);
        shown_cursor_ = cursor;
    }
    // doupdate sends only what differs from curses' idea of the terminal.
    wnoutrefresh(stdscr);
    doupdate();
}
