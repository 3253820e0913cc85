// Raw terminals and non-blocking descriptors, put back as they were on the way out.
#include "kit/tty.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>

namespace {

// A copy of what each holder changed, for restore_all_held. A slot counts once its order is
// set, which happens after its contents are written, so a crash never reads half a slot.
struct Held {
    volatile sig_atomic_t order = 0;  // 0 free; later holds have higher numbers
    int fd = -1;
    bool terminal = false;
    termios modes{};
    int flags = 0;
};
std::array<Held, 8> held;
sig_atomic_t last_order = 0;

// A full table only means a crash would not put that descriptor back; the holder still does.
int hold(int fd, const termios* modes, int flags) {
    for (std::size_t i = 0; i < held.size(); ++i) {
        Held& h = held[i];
        if (h.order != 0) continue;
        h.fd = fd;
        h.terminal = modes != nullptr;
        if (modes) h.modes = *modes;
        h.flags = flags;
        std::atomic_signal_fence(std::memory_order_release);
        h.order = ++last_order;
        return static_cast<int>(i);
    }
    return -1;
}

void release(int& slot) {
    if (slot >= 0) held[static_cast<std::size_t>(slot)].order = 0;
    slot = -1;
}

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

bool is_controlling_terminal(int fd) { return fd >= 0 && tcgetsid(fd) >= 0; }

bool same_terminal(int a, int b) {
    if (!is_tty(a) || !is_tty(b)) return false;
    if (is_controlling_terminal(a) && is_controlling_terminal(b)) return true;
    struct stat sa {}, sb {};
    if (fstat(a, &sa) != 0 || fstat(b, &sb) != 0) return false;
    return S_ISCHR(sa.st_mode) && S_ISCHR(sb.st_mode) && sa.st_rdev == sb.st_rdev;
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
    slot_ = hold(fd, &saved_, 0);
    return true;
}

void RawMode::restore() {
    if (fd_ < 0) return;
    release(slot_);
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
    slot_ = hold(fd, nullptr, flags);
    return true;
}

void NonBlocking::restore() {
    if (fd_ < 0) return;
    release(slot_);
    fcntl(fd_, F_SETFL, saved_);
    fd_ = -1;
}

void restore_all_held() {
    // Last held first: fd 0 and 1 may share one file description, and the later hold saved
    // what the earlier one had already changed.
    for (;;) {
        Held* last = nullptr;
        for (Held& h : held)
            if (h.order != 0 && (last == nullptr || h.order > last->order)) last = &h;
        if (last == nullptr) return;
        if (last->terminal)
            tcsetattr(last->fd, TCSANOW, &last->modes);
        else
            fcntl(last->fd, F_SETFL, last->flags);
        last->order = 0;
    }
}

}  // namespace kit
