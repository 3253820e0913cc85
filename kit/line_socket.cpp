// The telnet socket line: telnet commands taken out of the input and answered, 0xFF doubled on
// the way out, the answers sent between writes of data, never inside one.
#include "kit/line_kinds.h"

namespace kit {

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
