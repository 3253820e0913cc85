// The serial tty line: raw at the caller's rate, carrier from the DCD modem line, hang-up by
// dropping DTR.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "kit/clock.h"
#include "kit/line_kinds.h"

namespace kit {

int open_serial_device(const char* path) {
    int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    if (!is_tty(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The modem lines are watched by the kit itself, so the tty ignores them (CLOCAL): a dropped
// DCD must end the session through the kernel, not stall reads.
SerialLine::SerialLine(int fd, bool owned, std::uint32_t baud) : FdLine(fd, fd), owned_(owned) {
    raw_.enter(fd, baud, true);
    int bits = 0;
    modem_lines_ = ioctl(fd, TIOCMGET, &bits) == 0;
}

SerialLine::~SerialLine() {
    raw_.restore();
    if (owned_) close_fds();
}

bool SerialLine::carrier() {
    if (lost_) return false;
    int bits = 0;
    // Where the modem lines cannot be read (a pseudo-terminal), carrier stays until end of
    // input or hang-up.
    if (ioctl(in_, TIOCMGET, &bits) != 0) return true;
    if (!(bits & TIOCM_CAR)) lost_ = true;
    return !lost_;
}

void SerialLine::hangup() {
    int dtr = TIOCM_DTR;
    if (in_ >= 0 && ioctl(in_, TIOCMBIC, &dtr) == 0) {
        std::uint64_t until = now_ms() + 5000;
        int bits = 0;
        while (now_ms() < until && ioctl(in_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR))
            poll(nullptr, 0, 50);
        ioctl(in_, TIOCMBIS, &dtr);  // ready for the BBS's next call
    }
    lost_ = true;
}

}  // namespace kit
