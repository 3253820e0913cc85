// Raw terminals and non-blocking descriptors, put back as they were on the way out.
#include "kit/tty.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The termios speed constant for a line rate; B0 when there is none, which keeps the speed.
speed_t speed_for(std::uint32_t baud) {
    struct Rate {
        std::uint32_t baud;
        speed_t code;
    };
    static constexpr Rate rates[] = {
        {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
        {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
        {57600, B57600},   {115200, B115200}, {230400, B230400}, {460800, B460800},
    };
    for (const Rate& r : rates)
        if (r.baud == baud) return r.code;
    return B0;
}

}  // namespace

namespace kit {

bool is_tty(int fd) { return fd >= 0 && isatty(fd) == 1; }

bool is_socket(int fd) {
    if (fd < 0) return false;
    int type = 0;
    socklen_t len = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0;
}

bool RawMode::enter(int fd, std::uint32_t baud, bool ignore_modem_lines) {
    restore();
    termios t{};
    if (fd < 0 || tcgetattr(fd, &t) != 0) return false;
    saved_ = t;
    cfmakeraw(&t);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    t.c_cflag |= CREAD;
    if (ignore_modem_lines) t.c_cflag |= CLOCAL;
    speed_t speed = speed_for(baud);
    if (speed != B0) {
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
    }
    if (tcsetattr(fd, TCSANOW, &t) != 0) return false;
    fd_ = fd;
    return true;
}

void RawMode::restore() {
    if (fd_ < 0) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    fd_ = -1;
}

bool NonBlocking::enter(int fd) {
    restore();
    int flags = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (flags < 0) return false;
    if (!(flags & O_NONBLOCK) && fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
    fd_ = fd;
    saved_ = flags;
    return true;
}

void NonBlocking::restore() {
    if (fd_ < 0) return;
    fcntl(fd_, F_SETFL, saved_);
    fd_ = -1;
}

}  // namespace kit
