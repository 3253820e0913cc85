// Caught signals: flags set by the handler, a self-pipe to wake the kernel's poll.
#include "kit/signals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {
volatile sig_atomic_t got_hangup = 0;
volatile sig_atomic_t got_end = 0;
int wake_pipe[2] = {-1, -1};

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
    struct sigaction ign {};
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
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
