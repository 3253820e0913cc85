// The telnet socket line: telnet commands taken out of the input and answered, 0xFF doubled on
// the way out, the answers sent between writes of data, never inside one; and the bound on what
// any socket line queues for the caller.
#include <sys/socket.h>

#include "kit/line_kinds.h"

namespace kit {

namespace {
// The rate taken when the drop file gives none, as for a telnet caller.
constexpr std::uint32_t DEFAULT_BPS = 38400;
// Above this many bytes a second the kernel's own sizing is no longer than the bound would be.
constexpr std::uint32_t UNBOUNDED_BYTES_PER_SECOND = 1u << 21;
}  // namespace

// Left alone, the kernel grows a socket's send queue to megabytes for a reader that keeps up
// at all: at 38400 bps, minutes of a display file that Stop could no longer take back. The
// kernel doubles the size asked for (for its own bookkeeping), and what it then holds of the
// caller's bytes is about that doubled size, so half a second's bytes are asked for; it raises
// a size below its minimum (a few KiB) to that.
void bound_send_queue(int fd, std::uint32_t bps) {
    const std::uint32_t bytes_per_second = (bps != 0 ? bps : DEFAULT_BPS) / 10;
    if (bytes_per_second >= UNBOUNDED_BYTES_PER_SECOND) return;
    const int size = static_cast<int>(bytes_per_second / 2);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

namespace {
struct Busy {
    bool& flag;
    explicit Busy(bool& f) : flag(f) { flag = true; }
    ~Busy() { flag = false; }
};
}  // namespace

SocketLine::SocketLine(int fd) : RawSocketLine(fd) {
    tn_.start();
    send_replies();
}

void SocketLine::send_replies() {
    if (writing_ || lost_) return;
    Busy busy(writing_);
    // Answers queued while this write waits are appended behind it, so the part being sent
    // stays where it is.
    while (std::size_t k = tn_.reply_count()) {
        if (!write_raw(tn_.replies(), k)) return;
        tn_.drop_replies(k);
    }
}

ReadResult SocketLine::read(unsigned char* buf, std::size_t cap, std::size_t& n) {
    n = 0;
    std::size_t got = 0;
    ReadResult r = read_raw(raw_.data(), cap < raw_.size() ? cap : raw_.size(), got);
    if (r != ReadResult::data) return r;
    n = tn_.filter(raw_.data(), got, buf);
    send_replies();
    return n > 0 ? ReadResult::data : ReadResult::nothing;
}

bool SocketLine::write(const unsigned char* buf, std::size_t n) {
    send_replies();
    {
        Busy busy(writing_);
        while (n > 0) {
            std::size_t used = 0;
            std::size_t k = tn_.encode(buf, n, wire_.data(), wire_.size(), used);
            if (!write_raw(wire_.data(), k)) return false;
            buf += used;
            n -= used;
        }
    }
    send_replies();
    return !lost_;
}

}  // namespace kit
