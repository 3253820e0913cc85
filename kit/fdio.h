// Whole reads and writes on a file descriptor, and its record locks: every byte written through
// interrupted and short writes, or false with errno saying why (EIO for a write that took
// nothing); every byte read up to the file's end; one lock of a byte range.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace kit {

bool write_whole(int fd, const void* data, std::size_t n);
bool pwrite_whole(int fd, const void* data, std::size_t n, off_t at);

// Reads n bytes at offset at through interrupted and short reads, fewer only at the file's end:
// the count read, or -1 with errno set.
long pread_whole(int fd, void* data, std::size_t n, off_t at);

// A record lock of type (F_RDLCK or F_WRLCK) on [start, start + len) (len 0: to the end), not
// waiting unless wait: the open file's own lock where the system has them (closing another
// descriptor of the same file cannot drop it, and two opens in one process exclude each other
// as two nodes do), the process's otherwise. 0, or the errno of the failure. A wait is not
// tried again after EINTR: the interruption is its bound, or a signal to act on.
int lock_range(int fd, short type, off_t start, off_t len, bool wait = false);

}  // namespace kit
