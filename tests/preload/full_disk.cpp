// Loaded into the sysop's tool by the import's fault test: a disk that fills up. Writes to
// files (not to the standard streams) share a budget of QW_DISK_BYTES bytes; past it they
// fail with ENOSPC, the one that crosses it written in part, as a full file system does.
#include <dlfcn.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>

namespace {

long long budget() {
    static long long left = [] {
        const char* v = std::getenv("QW_DISK_BYTES");
        return v ? std::atoll(v) : -1;
    }();
    return left;
}
long long used = 0;

// How much of n may be written now; -1 with errno set when nothing may.
long long allowed(int fd, std::size_t n) {
    const long long b = budget();
    if (fd <= 2 || b < 0 || n == 0) return static_cast<long long>(n);
    if (used >= b) {
        errno = ENOSPC;
        return -1;
    }
    const long long room = b - used;
    return static_cast<long long>(n) < room ? static_cast<long long>(n) : room;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buf, std::size_t n) {
    static auto real = next<ssize_t (*)(int, const void*, std::size_t)>("write");
    const long long ok = allowed(fd, n);
    if (ok < 0) return -1;
    const ssize_t got = real(fd, buf, static_cast<std::size_t>(ok));
    if (got > 0 && fd > 2) used += got;
    return got;
}

extern "C" ssize_t pwrite(int fd, const void* buf, std::size_t n, off_t at) {
    static auto real = next<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite");
    const long long ok = allowed(fd, n);
    if (ok < 0) return -1;
    const ssize_t got = real(fd, buf, static_cast<std::size_t>(ok), at);
    if (got > 0 && fd > 2) used += got;
    return got;
}

extern "C" ssize_t pwrite64(int fd, const void* buf, std::size_t n, off_t at) { return pwrite(fd, buf, n, at); }

// The journal's gathered write: all of it when it fits, else nothing (the disk then full).
extern "C" ssize_t writev(int fd, const struct iovec* iov, int count) {
    static auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    std::size_t total = 0;
    for (int i = 0; i < count; ++i) total += iov[i].iov_len;
    const long long ok = allowed(fd, total);
    if (ok < 0) return -1;
    if (static_cast<std::size_t>(ok) < total) {
        used = budget();
        errno = ENOSPC;
        return -1;
    }
    const ssize_t got = real(fd, iov, count);
    if (got > 0 && fd > 2) used += got;
    return got;
}
