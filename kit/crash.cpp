// The crash handler: puts back what the kit changed with async-signal-safe calls only, then
// hands the signal to the disposition it replaced.
#include "kit/crash.h"

#include <signal.h>

#include <array>
#include <cstddef>

#include "kit/console.h"
#include "kit/tty.h"

namespace {

constexpr std::array<int, 5> crash_signals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
std::array<struct sigaction, crash_signals.size()> previous{};
volatile sig_atomic_t restored = 0;

// A stack of its own, so that a stack overflow can still be handled. Used only when nothing
// else (a sanitizer's runtime) has set one up.
alignas(16) std::array<char, 64 * 1024> crash_stack;

int index_of(int sig) {
    for (std::size_t i = 0; i < crash_signals.size(); ++i)
        if (crash_signals[i] == sig) return static_cast<int>(i);
    return -1;
}

extern "C" void on_crash(int sig, siginfo_t* info, void*) {
    if (!restored) {
        restored = 1;
        kit::console_reset_after_crash();
        kit::restore_all_held();
    }
    struct sigaction before {};
    if (const int i = index_of(sig); i >= 0) before = previous[static_cast<std::size_t>(i)];
    // An ignored crash signal would let the process run on in a broken state.
    if (!(before.sa_flags & SA_SIGINFO) && before.sa_handler == SIG_IGN) before.sa_handler = SIG_DFL;
    sigaction(sig, &before, nullptr);
    // A signal sent by a process (abort, kill) is sent once more: it stays blocked until this
    // handler returns and then meets the disposition just put back. A fault needs nothing: the
    // faulting instruction runs again on return and faults again.
    if (info == nullptr || info->si_code <= 0) raise(sig);
}

}  // namespace

namespace kit {

void crash_handlers_install() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t own{};
        own.ss_sp = crash_stack.data();
        own.ss_size = crash_stack.size();
        sigaltstack(&own, nullptr);
    }
    struct sigaction sa {};
    sa.sa_sigaction = on_crash;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    for (std::size_t i = 0; i < crash_signals.size(); ++i) {
        struct sigaction now {};
        sigaction(crash_signals[i], nullptr, &now);
        if ((now.sa_flags & SA_SIGINFO) && now.sa_sigaction == on_crash) continue;
        sigaction(crash_signals[i], &sa, &previous[i]);
    }
}

}  // namespace kit
