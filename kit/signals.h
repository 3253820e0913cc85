// Signals of the door's process: caught into flags that the kernel acts on, with a pipe that
// wakes any poll the door is blocked in.
#pragma once

#include <signal.h>
#include <sys/time.h>

#include <array>

namespace kit {

// SIGHUP (carrier lost), SIGTERM and SIGINT (the process is asked to end) are caught, SIGPIPE
// is ignored so that a write to a vanished caller fails instead, and SIGXFSZ is ignored so that
// a write past the file-size limit a BBS set fails (EFBIG) and is reported as any failed write.
void signals_install();
// The part of it every tool needs: SIGPIPE and SIGXFSZ ignored.
void ignore_write_signals();

// While one lives, a blocking system call (a lock waited for) is interrupted with EINTR every
// every_ms, and at once by a signal the door catches, instead of being restarted: the wait
// ends on a hang-up or when asked to end, and never outlasts its bound. A signal that comes
// just before the call blocks is acted on at the next interruption. One at a time per process.
class InterruptedWait {
public:
    explicit InterruptedWait(int every_ms);
    ~InterruptedWait();
    InterruptedWait(const InterruptedWait&) = delete;
    InterruptedWait& operator=(const InterruptedWait&) = delete;

private:
    std::array<struct sigaction, 4> saved_{};  // SIGALRM, SIGHUP, SIGTERM, SIGINT as they were
    itimerval saved_timer_{};
};
// The descriptor to poll for a caught signal; -1 before installation.
int signal_fd();
// The errorlevel a caught signal ends the session with (1 for SIGHUP, 6 for SIGTERM and
// SIGINT), 0 when none came.
int signal_exit_level();

}  // namespace kit
