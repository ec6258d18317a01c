/*
 * Saves a terminal's mode, switches it to a raw one-byte-at-a-time key mode, and puts the saved
 * mode back on normal exits and from signal handlers. The fatal-signal handler and
 * tty_give_back_and_die share give_back_now, which first writes the stored leave sequence and then
 * restores the saved termios. Both read the shared state only through atomics, so they can run
 * inside a signal handler. tty_save must succeed before key mode or restore do anything. Handlers
 * are installed at most once and removed by putting back the actions saved at install time.
 */
#include "platform/terminal/tty.h"

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

int tty_fd = -1;
termios found_mode;
// Stored with release only after found_mode and tty_fd are filled, so a handler that reads true
// also sees the complete saved mode.
std::atomic<bool> mode_saved{false};

char leave_sequence[256];
// The signal handler reads only this many bytes of leave_sequence. It is 0 while the buffer is
// being rewritten.
std::atomic<int> leave_length{0};

void (*resize_hook)() = nullptr;

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
struct sigaction previous_fatal[sizeof kFatalSignals / sizeof kFatalSignals[0]];
struct sigaction previous_interrupt, previous_resize, previous_stop;
bool interrupt_installed = false;
bool handlers_installed = false;

// Loops because write may store fewer bytes than asked. Any error or zero-byte result, EINTR
// included, stops the loop without retrying.
void write_all(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t done = write(fd, bytes, length);
        if (done <= 0) return;
        bytes += done;
        length -= static_cast<size_t>(done);
    }
}

// The leave sequence goes out while the terminal is still in key mode, and only then is the found
// mode put back.
void give_back_now() {
    int length = leave_length.load(std::memory_order_acquire);
    if (length > 0) write_all(STDOUT_FILENO, leave_sequence, static_cast<size_t>(length));
    if (mode_saved.load(std::memory_order_acquire)) tcsetattr(tty_fd, TCSANOW, &found_mode);
}

// Installed with SA_NODEFER, so the signal re-raised inside this handler is delivered at once with
// the default action.
void on_fatal_signal(int signal_number) {
    int saved_errno = errno;
    give_back_now();
    // SA_RESETHAND made the action the default one: this ends the process.
    raise(signal_number);
    errno = saved_errno;
}

}  // namespace

// The disposition is reset here because this path is not tied to an SA_RESETHAND handler. Without
// the reset, raise could land in whatever handler is current.
void tty_give_back_and_die(int signal_number) {
    give_back_now();
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

namespace {

// errno is saved because the hook may change it under code that was interrupted between a call and
// its errno check.
void on_resize_signal(int) {
    int saved_errno = errno;
    if (resize_hook) resize_hook();
    errno = saved_errno;
}

}  // namespace

bool tty_save(int fd) {
    // On failure tty_fd and mode_saved keep their earlier values, so a mode saved before stays the
    // one restored.
    if (!isatty(fd) || tcgetattr(fd, &found_mode) != 0) return false;
    tty_fd = fd;
    mode_saved.store(true, std::memory_order_release);
    return true;
}

void tty_set_key_mode() {
    // Does nothing until tty_save has succeeded.
    if (!mode_saved.load()) return;
    termios mode = found_mode;
    // With ICRNL off Enter arrives as CR, and with IXON off Ctrl-S and Ctrl-Q reach the program as
    // bytes.
    mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    mode.c_cflag |= CS8;
    // A read blocks until at least one byte arrives, with no inter-byte timer.
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(tty_fd, TCSANOW, &mode);
}

void tty_restore() {
    if (mode_saved.load()) tcsetattr(tty_fd, TCSANOW, &found_mode);
}

void tty_set_leave_sequence(const char* sequence) {
    // The length drops to 0 before the copy, so a handler firing mid-copy writes nothing rather
    // than a mix of old and new bytes.
    leave_length.store(0, std::memory_order_release);
    if (!sequence) return;
    size_t length = std::strlen(sequence);
    // A sequence longer than 256 bytes is cut. No NUL is kept because the length is stored
    // separately.
    if (length > sizeof leave_sequence) length = sizeof leave_sequence;
    std::memcpy(leave_sequence, sequence, length);
    leave_length.store(static_cast<int>(length), std::memory_order_release);
}

void tty_install_signal_handlers(void (*on_resize)()) {
    // A second call returns early, so the saved previous actions are not overwritten with this
    // file's own handlers.
    if (handlers_installed) return;
    handlers_installed = true;
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND | SA_NODEFER;
    size_t i = 0;
    // previous_fatal is indexed in kFatalSignals order, and removal walks the same order.
    for (int signal_number : kFatalSignals) sigaction(signal_number, &fatal, &previous_fatal[i++]);

    // SIGINT is the program's Ctrl-C trap; until it sets one, Ctrl-C ends the
    // program as it would have, but with the terminal given back.
    sigaction(SIGINT, nullptr, &previous_interrupt);
    // Only a default SIGINT is taken over. An ignored or program-set SIGINT is left as found.
    interrupt_installed = previous_interrupt.sa_handler == SIG_DFL;
    if (interrupt_installed) sigaction(SIGINT, &fatal, nullptr);

    resize_hook = on_resize;
    struct sigaction resize {};
    resize.sa_handler = on_resize_signal;
    sigemptyset(&resize.sa_mask);
    // SA_RESTART resumes reads and other restartable calls interrupted by a resize.
    resize.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &resize, &previous_resize);

    // Keys never stop the program; a stop sent from outside would leave the
    // terminal in the keys mode, so it is ignored while the screen is ours.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGTSTP, &ignore, &previous_stop);
}

void tty_remove_signal_handlers() {
    if (!handlers_installed) return;
    handlers_installed = false;
    size_t i = 0;
    for (int signal_number : kFatalSignals) sigaction(signal_number, &previous_fatal[i++], nullptr);
    if (interrupt_installed) {
        struct sigaction current {};
        sigaction(SIGINT, nullptr, &current);
        // If the program has since installed its own SIGINT handler, that handler stays.
        if (current.sa_handler == on_fatal_signal) sigaction(SIGINT, &previous_interrupt, nullptr);
    }
    sigaction(SIGWINCH, &previous_resize, nullptr);
    sigaction(SIGTSTP, &previous_stop, nullptr);
    resize_hook = nullptr;
}

void block_async_signals(sigset_t* old) {
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGCHLD,
                              SIGALRM, SIGUSR1, SIGUSR2, SIGPIPE}) {
        sigaddset(&blocked, signal_number);
    }
    // Changes only the calling thread's mask. Threads it creates afterwards start with it.
    pthread_sigmask(SIG_BLOCK, &blocked, old);
}

void restore_signal_mask(const sigset_t& old) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// Last: <term.h> defines a macro for every capability name.
#include <curses.h>
#include <term.h>

TtyType tty_type() {
    int error = 0;
    // A null terminal name makes setupterm use $TERM. Any failure, such as an unknown type,
    // reports Unknown.
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) return TtyType::Unknown;
    // The screen is drawn cell by cell at addressed places.
    char name[] = "cup";
    const char* cup = tigetstr(name);
    // tigetstr gives null when the capability is absent and (char*)-1 when the name is not a
    // string capability. An empty string also counts as not addressable.
    bool addressable = cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
    // Frees the terminal entry setupterm loaded, so the probe keeps no curses state.
    del_curterm(cur_term);
    return addressable ? TtyType::Usable : TtyType::NoCursorAddressing;
}
