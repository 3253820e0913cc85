// Whole writes to a file descriptor.
#include "kit/fdio.h"

#include <unistd.h>

#include <cerrno>

namespace kit {

namespace {

// at < 0: at the descriptor's own position (pipes, devices); otherwise at that offset.
bool write_from(int fd, const char* p, std::size_t n, off_t at) {
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = at < 0 ? ::write(fd, p + done, n - done)
                                 : ::pwrite(fd, p + done, n - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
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

}  // namespace kit
