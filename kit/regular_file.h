// The one way the door and its tools open a file in the wall's directory (the wall, its
// journal, its logs, data files beside it, display and configuration files): the open cannot
// block, whatever lies at the name (a FIFO, a device, a socket), and only a regular file is
// kept. Anyone who may write that directory can put anything there.
#pragma once

#include <sys/types.h>

#include <cstdio>

namespace kit {

// Opens path with flags (O_RDONLY, O_WRONLY or O_RDWR, and O_CREAT, O_EXCL, O_TRUNC,
// O_APPEND, O_NOFOLLOW as wanted; mode for a file made), adding O_NONBLOCK, O_NOCTTY and
// O_CLOEXEC. The descriptor of a regular file, or -1 with err set: the system's reason, EISDIR
// for a directory and ENXIO for anything else that is not a regular file (closed again,
// nothing read from it or written to it). An interrupted open is tried again.
int open_regular(const char* path, int flags, int& err, mode_t mode = 0666);

// The same open for reading, as a stream (a drop file the BBS left, which a FIFO at its name
// would otherwise hold at start-up for ever); null with errno set where open_regular fails.
std::FILE* read_regular(const char* path);

}  // namespace kit
