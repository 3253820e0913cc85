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

// Set while an InterruptedWait lives; pending once something came that the wait must end for.
volatile sig_atomic_t waiting = 0;
volatile sig_atomic_t pending = 0;

// What came may have come just before the wait's call blocked, and interrupted nothing: a tick
// a few milliseconds on interrupts it, and another after that while the wait lives.
void tick_soon() {
    const itimerval soon{{0, 0}, {0, 3000}};
    setitimer(ITIMER_REAL, &soon, nullptr);
}

extern "C" void on_interval(int) {
    const int saved = errno;
    if (waiting && pending) tick_soon();
    errno = saved;
}

extern "C" void on_input(int) {
    const int saved = errno;
    pending = 1;
    if (waiting) tick_soon();
    errno = saved;
}

constexpr std::array<int, 5> WAIT_SIGNALS{SIGALRM, SIGIO, SIGHUP, SIGTERM, SIGINT};
constexpr std::size_t FIRST_CAUGHT = 2;  // WAIT_SIGNALS from here on: the door's own

extern "C" void on_signal(int sig) {
    int saved = errno;
    if (sig == SIGHUP) got_hangup = 1;
    else got_end = 1;
    pending = 1;
    if (waiting) tick_soon();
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

InterruptedWait::InterruptedWait(int ms, int watch_fd) {
    for (std::size_t i = 0; i < WAIT_SIGNALS.size(); ++i) sigaction(WAIT_SIGNALS[i], nullptr, &saved_[i]);
    pending = 0;
    waiting = 1;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the call returns EINTR
    sa.sa_handler = on_interval;
    sigaction(SIGALRM, &sa, nullptr);
    sa.sa_handler = on_input;
    sigaction(SIGIO, &sa, nullptr);
    sa.sa_handler = on_signal;
    for (std::size_t i = FIRST_CAUGHT; i < WAIT_SIGNALS.size(); ++i)
        if (saved_[i].sa_handler == on_signal) sigaction(WAIT_SIGNALS[i], &sa, nullptr);
    // The line signals input and its hang-up (SIGIO) to this process while the wait lives.
    if (watch_fd >= 0 && (saved_flags_ = fcntl(watch_fd, F_GETFL)) >= 0) {
        watch_fd_ = watch_fd;
        saved_owner_ = fcntl(watch_fd, F_GETOWN);
        fcntl(watch_fd, F_SETOWN, getpid());
        fcntl(watch_fd, F_SETFL, saved_flags_ | O_ASYNC);
    }
    // Again after as long, should the first tick come between two calls of the wait (then
    // interrupting neither): the wait ends after 2 * ms at the latest.
    const timeval every{ms / 1000, static_cast<suseconds_t>(ms % 1000) * 1000};
    const itimerval bound{every, every};
    setitimer(ITIMER_REAL, &bound, &saved_timer_);
}

InterruptedWait::~InterruptedWait() {
    // The line and the timer stop first: a signal still on its way is taken by its handler as
    // these calls return, before the handlers are put back.
    if (watch_fd_ >= 0) {
        fcntl(watch_fd_, F_SETFL, saved_flags_);
        fcntl(watch_fd_, F_SETOWN, saved_owner_);
    }
    waiting = 0;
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
