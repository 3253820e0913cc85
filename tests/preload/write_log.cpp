// Loaded into the door by the end-to-end test of where writes to the caller end: every write
// and send on descriptor WRITE_LOG_FD that took bytes is recorded in the file WRITE_LOG as the
// count the kernel took, one a line; the calls themselves go to the C library as usual.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

void record(int fd, ssize_t taken) {
    static const char* fd_text = std::getenv("WRITE_LOG_FD");
    static const int line_fd = fd_text ? std::atoi(fd_text) : -1;
    if (taken <= 0 || fd != line_fd) return;
    static int log_fd = -2;
    if (log_fd == -2) {
        const char* path = std::getenv("WRITE_LOG");
        log_fd = path ? ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600) : -1;
    }
    if (log_fd < 0) return;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%zd\n", taken);
    // Straight to the kernel: the write below must not be recorded, nor call itself.
    if (n > 0) ::syscall(SYS_write, log_fd, text, static_cast<std::size_t>(n));
}

}  // namespace

extern "C" ssize_t send(int fd, const void* buf, std::size_t n, int flags) {
    using send_fn = ssize_t (*)(int, const void*, std::size_t, int);
    static const auto real = reinterpret_cast<send_fn>(::dlsym(RTLD_NEXT, "send"));
    const ssize_t taken = real(fd, buf, n, flags);
    record(fd, taken);
    return taken;
}

extern "C" ssize_t write(int fd, const void* buf, std::size_t n) {
    using write_fn = ssize_t (*)(int, const void*, std::size_t);
    static const auto real = reinterpret_cast<write_fn>(::dlsym(RTLD_NEXT, "write"));
    const ssize_t taken = real(fd, buf, n);
    record(fd, taken);
    return taken;
}
