// Caught signals: flags set by the handler, a self-pipe to wake the kernel's poll.
#include "kit/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>

namespace {
volatile sig_atomic_t got_hangup = 0;
volatile sig_atomic_t got_end = 0;
int wake_pipe[2] = {-1, -1};

extern "C" void on_interval(int) {}  // only there to interrupt a blocking call

constexpr std::array<int, 4> WAIT_SIGNALS{SIGALRM, SIGHUP, SIGTERM, SIGINT};

extern "C" void on_signal(int sig) {
    int saved = errno;
    if (sig == SIGHUP) got_hangup = 1;
    else got_end = 1;
    if (wake_pipe[1] >= 0) {
        char c = 0;
        if (write(wake_pipe[1], &c, 1) < 0) {
        }  // a full pipe already wakes the poll
    }
    errno = saved;
}
}  // namespace

namespace kit {

void signals_install() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    // Other parts' blocking calls go on; the poll of a wait still wakes through the pipe.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    ignore_write_signals();
}

void ignore_write_signals() {
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
    sigaction(SIGXFSZ, &ign, nullptr);
}

InterruptedWait::InterruptedWait(int every_ms) {
    for (std::size_t i = 0; i < WAIT_SIGNALS.size(); ++i) sigaction(WAIT_SIGNALS[i], nullptr, &saved_[i]);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the call returns EINTR
    sa.sa_handler = on_interval;
    sigaction(SIGALRM, &sa, nullptr);
    sa.sa_handler = on_signal;
    for (std::size_t i = 1; i < WAIT_SIGNALS.size(); ++i)
        if (saved_[i].sa_handler == on_signal) sigaction(WAIT_SIGNALS[i], &sa, nullptr);
    const timeval every{every_ms / 1000, static_cast<suseconds_t>(every_ms % 1000) * 1000};
    // Again and again, not once: an interruption that came before the call blocked is followed
    // by another.
    const itimerval timer{every, every};
    setitimer(ITIMER_REAL, &timer, &saved_timer_);
}

InterruptedWait::~InterruptedWait() {
    // The timer stops first: a tick still pending is taken by on_interval as this call returns.
    setitimer(ITIMER_REAL, &saved_timer_, nullptr);
    for (std::size_t i = 0; i < WAIT_SIGNALS.size(); ++i) sigaction(WAIT_SIGNALS[i], &saved_[i], nullptr);
}

int signal_fd() { return wake_pipe[0]; }

int signal_exit_level() {
    // The flags are set before the pipe is written: no flag, nothing to empty (and no read).
    if (!got_hangup && !got_end) return 0;
    if (wake_pipe[0] >= 0) {
        char junk[32];
        while (read(wake_pipe[0], junk, sizeof junk) > 0) {
        }
    }
    if (got_hangup) return 1;
    if (got_end) return 6;
    return 0;
}

}  // namespace kit
