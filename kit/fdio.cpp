// Whole reads and writes on a file descriptor, and its record locks.
#include "kit/fdio.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace kit {

namespace {

// at < 0: at the descriptor's own position (pipes, devices); otherwise at that offset.
bool write_from(int fd, const char* p, std::size_t n, off_t at) {
    for (std::size_t done = 0; done < n;) {
        // pwrite leaves the descriptor's position alone, so the offset moves with done: with at
        // 100 and 30 of 50 bytes taken, the next call writes 20 bytes at 130.
        const ssize_t w = at < 0 ? ::write(fd, p + done, n - done)
                                 : ::pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            // A write that returns 0 sets no errno, and retrying it could loop forever, so it ends
            // here with an errno of its own.
            if (w == 0) errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

bool write_whole(int fd, const void* data, std::size_t n) {
    return write_from(fd, static_cast<const char*>(data), n, -1);
}

bool pwrite_whole(int fd, const void* data, std::size_t n, off_t at) {
    return write_from(fd, static_cast<const char*>(data), n, at);
}

long pread_whole(int fd, void* data, std::size_t n, off_t at) {
    char* p = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, p + got, n - got, at + static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return -1;
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

int lock_range(int fd, short type, off_t start, off_t len, bool wait) {
    // Zeroed because the open file's own locks require l_pid to be 0; with anything else fcntl
    // answers EINVAL.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    fl.l_len = len;
    auto set_lock = [&](int command) {
        int r;
        do {
            r = ::fcntl(fd, command, &fl);
        } while (r < 0 && errno == EINTR && !wait);
        return r;
    };
    int r = -1;
    bool tried = false;
#ifdef F_OFD_SETLK
    r = set_lock(wait ? F_OFD_SETLKW : F_OFD_SETLK);
    // EINVAL is taken to mean that the running kernel lacks these locks. Any other failure, such
    // as a conflicting lock, is the final answer: falling back then could grant a process lock
    // over a range another holder has.
    tried = !(r < 0 && errno == EINVAL);
#endif
    if (!tried) r = set_lock(wait ? F_SETLKW : F_SETLK);
    return r == 0 ? 0 : errno;
}

}  // namespace kit
