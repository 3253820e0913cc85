// Opening a file beside the wall on POSIX: O_NONBLOCK so that a FIFO without a writer or a
// device that waits for carrier cannot hold the open, then fstat before anything is read.
#include "kit/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kit {

int open_regular(const char* path, int flags, int& err, mode_t mode) {
    int fd;
    do {
        fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        err = errno;
        return -1;
    }
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    if (!stated || !S_ISREG(st.st_mode)) {
        err = !stated ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
        ::close(fd);
        return -1;
    }
    // Reads and writes of a regular file never wait on O_NONBLOCK; it is taken off all the
    // same, so that the descriptor behaves as a plain open's for everything done with it later.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    err = 0;
    return fd;
}

std::FILE* read_regular(const char* path) {
    int err = 0;
    const int fd = open_regular(path, O_RDONLY, err);
    if (fd < 0) {
        errno = err;
        return nullptr;
    }
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) ::close(fd);
    return f;
}

}  // namespace kit
