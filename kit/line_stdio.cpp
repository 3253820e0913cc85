// Lines on descriptors: standard I/O, and the reading and writing that the socket and serial
// lines share. Writes wait for a slow reader in the kernel's output wait, never per byte.
#include <errno.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include "kit/kernel_inner.h"
#include "kit/line_kinds.h"
#include "kit/write_ends.h"

namespace kit {

FdLine::FdLine(int in_fd, int out_fd) : in_(in_fd), out_(out_fd) {
    in_nb_.enter(in_);
    if (out_ != in_) out_nb_.enter(out_);
}

ReadResult FdLine::read_raw(unsigned char* buf, std::size_t cap, std::size_t& n) {
    n = 0;
    filled_ = false;
    if (lost_ || in_ < 0) return ReadResult::carrier_lost;
    ssize_t r = ::read(in_, buf, cap);
    if (r > 0) {
        n = static_cast<std::size_t>(r);
        filled_ = n == cap;
        return ReadResult::data;
    }
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return ReadResult::nothing;
    lost_ = true;  // end of input, or the other side went (EIO on a hung-up terminal)
    return ReadResult::carrier_lost;
}

bool FdLine::write_raw(const unsigned char* buf, std::size_t n) {
    while (n > 0) {
        if (lost_ || out_ < 0) return false;
        // A line that holds its queue short takes what it has room for, ending on a whole
        // character or code; the last part of buf ends where buf does.
        std::size_t k = n;
        const Room room = send_room(n);
        if (room.bytes < n) {
            k = room.bytes > 0 ? whole_part(buf, room.bytes) : 0;
            if (k == 0) {
                wait_for_room(room.wait_ms);
                continue;
            }
        }
        ssize_t w = socket_ ? ::send(out_, buf, k, MSG_NOSIGNAL) : ::write(out_, buf, k);
        if (w > 0) {
            sent_ += static_cast<std::uint64_t>(w);
            buf += w;
            n -= static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w == 0 || errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_for_output(out_)) return false;
            continue;
        }
        lost_ = true;  // EPIPE and the like: the caller is gone
        return false;
    }
    return true;
}

ReadResult FdLine::read(unsigned char* buf, std::size_t cap, std::size_t& n) {
    return read_raw(buf, cap, n);
}

bool FdLine::write(const unsigned char* buf, std::size_t n) { return write_raw(buf, n); }

void FdLine::purge_input() {
    if (is_tty(in_)) tcflush(in_, TCIFLUSH);
    // Through read(), so that a socket line keeps its telnet state; bounded against a flood.
    std::array<unsigned char, 256> junk{};
    std::size_t n = 0;
    for (int i = 0; i < 64 && read(junk.data(), junk.size(), n) == ReadResult::data; ++i) {
    }
}

void FdLine::purge_output() {
    if (out_ >= 0 && is_tty(out_)) tcflush(out_, TCOFLUSH);
}

void FdLine::close_fds() {
    // Last held, first put back: fd 0 and 1 may share one file description.
    out_nb_.restore();
    in_nb_.restore();
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0 && out_ != in_) ::close(out_);
    in_ = out_ = -1;
}

void FdLine::hangup() {
    close_fds();
    lost_ = true;
}

std::unique_ptr<Line> make_stdio_line() { return std::make_unique<FdLine>(0, 1); }

}  // namespace kit
