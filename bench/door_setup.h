// The BBS directory the benchmarks run the door in: the example directory with a full wall and
// a DOOR32.SYS of the caller's kind, and the door's options on standard I/O pipes.
#pragma once

#include <sys/types.h>

#include <string>

#include "tests/harness/door_process.h"
#include "tests/harness/temp_dir.h"

namespace bench {

// The example BBS directory in dir, with a wall of eleven messages, the inactivity watch set
// out of the way and config_extra added to QUIPWALL.CFG; DOOR32.SYS names emulation 0 ASCII,
// 1 ANSI or 2 AVATAR, on standard I/O (socket_fd -1) or on the telnet socket at socket_fd, at
// bps.
bool prepare_bbs(harness::TempDir& dir, char emulation, const std::string& config_extra = "",
                 int socket_fd = -1, int bps = 38400);
// The door in dir on pipes, given DOOR32.SYS.
harness::DoorOptions door_options(const harness::TempDir& dir);
// A number from /proc/<pid>/<file>'s line that begins with key ("VmHWM:"), -1 when not there.
long proc_field(pid_t pid, const char* file, const char* key);

}  // namespace bench
