// Signals of the door's process: caught into flags that the kernel acts on, with a pipe that
// wakes any poll the door is blocked in.
#pragma once

namespace kit {

// SIGHUP (carrier lost), SIGTERM and SIGINT (the process is asked to end) are caught, SIGPIPE
// is ignored so that a write to a vanished caller fails instead.
void signals_install();
// The descriptor to poll for a caught signal; -1 before installation.
int signal_fd();
// The errorlevel a caught signal ends the session with (1 for SIGHUP, 6 for SIGTERM and
// SIGINT), 0 when none came.
int signal_exit_level();

}  // namespace kit
