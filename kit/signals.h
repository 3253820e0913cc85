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

// While one lives, a blocking system call (a lock waited for) of this single-threaded process
// is interrupted with EINTR, instead of being restarted or going on: after ms (or, should that
// tick fall between two of the wait's calls, ms later), at once when a
// signal the door catches comes, and when watch_fd (the caller's line, -1 for none) has input
// or is hung up. The caller then acts on what came (the kernel reads the line) and may wait
// again. Something that came just before the call blocked interrupts it a few milliseconds
// later. One at a time per process.
class InterruptedWait {
public:
    InterruptedWait(int ms, int watch_fd);
    ~InterruptedWait();
    InterruptedWait(const InterruptedWait&) = delete;
    InterruptedWait& operator=(const InterruptedWait&) = delete;

private:
    std::array<struct sigaction, 5> saved_{};  // SIGALRM, SIGIO, SIGHUP, SIGTERM, SIGINT
    itimerval saved_timer_{};
    int watch_fd_ = -1;
    int saved_flags_ = -1, saved_owner_ = 0;
};
// The descriptor to poll for a caught signal; -1 before installation.
int signal_fd();
// The errorlevel a caught signal ends the session with (1 for SIGHUP, 6 for SIGTERM and
// SIGINT), 0 when none came.
int signal_exit_level();

}  // namespace kit
