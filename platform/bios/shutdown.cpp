/*
 * Signals and other threads only set atomic flags; the program's thread acts on them at
 * pc_safe_point, where it runs the shutdown routine, if any, and then exits. A depth counter for
 * the critical-error handler holds back both that exit and the idle routine. idle_done makes the
 * idle routine run once between keys taken. While a request is pending, a further caught signal
 * skips the safe point and ends the process at once.
 */
#include "platform/bios/shutdown.h"

#include <signal.h>

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<bool> requested{false};
std::atomic<int> requested_status{0};
std::atomic<int> critical_depth{0};
void (*shutdown_routine)(int) = nullptr;
void (*idle_routine)() = nullptr;
void (*emergency_routine)(int) = nullptr;
bool shutting_down = false;
bool idle_done = false;

// A repeat while a request is pending calls the emergency routine, then restores the default
// action and raises the signal again so the process ends by it. A first signal becomes status 128
// + the signal: 143 for SIGTERM (15).
void on_shutdown_signal(int signal_number) {
    if (requested.load()) {
        if (emergency_routine) emergency_routine(signal_number);
        signal(signal_number, SIG_DFL);
        raise(signal_number);
        return;
    }
    pc_request_shutdown(128 + signal_number);
}

}  // namespace

void pc_request_shutdown(int status) {
    bool expected = false;
    // Only the first call flips the flag, so the statuses of later calls are dropped.
    if (requested.compare_exchange_strong(expected, true)) requested_status.store(status);
}

bool pc_shutdown_requested() {
    return requested.load();
}

void pc_safe_point() {
    if (!requested.load() || critical_depth.load() > 0 || shutting_down) return;
    shutting_down = true;
    int status = requested_status.load();
    if (shutdown_routine) shutdown_routine(status);
    std::exit(status);
}

void pc_set_shutdown_routine(void (*routine)(int status)) {
    shutdown_routine = routine;
}

void pc_set_idle_routine(void (*routine)()) {
    idle_routine = routine;
    idle_done = false;
}

void pc_keyboard_idle() {
    if (idle_done || critical_depth.load() > 0) return;
    idle_done = true;
    if (idle_routine) idle_routine();
}

void pc_key_taken() {
    idle_done = false;
}

void pc_enter_critical() {
    ++critical_depth;
}

void pc_leave_critical() {
    --critical_depth;
}

bool pc_in_critical() {
    return critical_depth.load() > 0;
}

void pc_catch_shutdown_signals(void (*emergency)(int signal)) {
    emergency_routine = emergency;
    struct sigaction action = {};
    action.sa_handler = on_shutdown_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal_number : {SIGHUP, SIGTERM, SIGQUIT}) sigaction(signal_number, &action, nullptr);
}

void pc_shutdown_reset() {
    requested.store(false);
    requested_status.store(0);
    critical_depth.store(0);
    shutdown_routine = nullptr;
    idle_routine = nullptr;
    shutting_down = false;
    idle_done = false;
}
