// The socket lines: the bound on what a socket line queues for the caller, and the telnet line:
// telnet commands taken out of the input and answered, 0xFF doubled on the way out, the answers
// sent between writes of data, never inside one.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include "kit/clock.h"
#include "kit/control.h"
#include "kit/kernel_inner.h"
#include "kit/line_kinds.h"
#include "kit/write_ends.h"

namespace kit {

namespace {
// The rate taken when the drop file gives none, as for a telnet caller.
constexpr std::uint32_t DEFAULT_BPS = 38400;
// Above this many bytes a second the kernel's own sizing is no longer than the bound would be.
constexpr std::uint32_t UNBOUNDED_BYTES_PER_SECOND = 1u << 21;
// A bound below this would cost a wait for every line of a screen on the slowest lines.
constexpr std::size_t LEAST_BOUND = 256;
// A write waits for room for at least this share of the bound (or all it has to send), so
// that a slow line gets its bytes in a few writes a second, not in a write per few bytes.
constexpr std::size_t LEAST_WRITE_SHARE = 4;
constexpr int LEAST_WAIT_MS = 5;
constexpr int MOST_WAIT_MS = 1000;
// The caller's speed is worked out again after this long of sending; a door that looked at
// the connection less often than LOOK_GAP_MS was not keeping it busy. (Its waits for room last
// at most a quarter of the bound's second.)
constexpr std::uint64_t MEASURE_MS = 1000;
constexpr std::uint64_t LOOK_GAP_MS = 400;

bool is_tcp(int fd) {
    int protocol = 0;
    socklen_t len = sizeof protocol;
    return ::getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) == 0 && protocol == IPPROTO_TCP;
}

// Bytes a TCP socket holds that the caller has not yet acknowledged (sent or not); -1 where
// the kernel cannot say.
long tcp_outstanding(int fd) {
    int queued = 0;
    return ::ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}
}  // namespace

RawSocketLine::RawSocketLine(int fd) : FdLine(fd, fd) {
    socket_ = true;
    const bool tcp = is_tcp(fd);
    // The caller types one key at a time: each goes out at once, not held for a fuller packet.
    const int one = 1;
    if (tcp) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const std::uint32_t bps = od_control.baud != 0 ? od_control.baud : DEFAULT_BPS;
    bytes_per_second_ = bps / 10;
    if (bytes_per_second_ >= UNBOUNDED_BYTES_PER_SECOND) return;
    if (!tcp) {
        // The kernel doubles the size asked for (for its own bookkeeping), and what it then
        // holds of the caller's bytes is about that doubled size: half a second's bytes are
        // asked for; it raises a size below its minimum (a few KiB) to that.
        const int size = static_cast<int>(bytes_per_second_ / 2);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        return;
    }
    // A send queue sized by the kernel alone grows to megabytes for a reader that keeps up at
    // all, and any size it is given counts its own bookkeeping as well: at modem speed tens of
    // KiB, seconds that Stop could no longer take back. What it holds is measured instead.
    most_bound_ = bytes_per_second_ > LEAST_BOUND ? bytes_per_second_ : LEAST_BOUND;
    // A drop file's rate above the usual telnet rate is often no line's: until the line has
    // shown its speed, a second of the usual rate, which a faster line soon shows it exceeds.
    const std::size_t usual = DEFAULT_BPS / 10;
    bound_ = most_bound_ < usual ? most_bound_ : usual;
    bytes_per_second_ = bound_;
}

void RawSocketLine::hangup() {
    if (in_ >= 0) ::shutdown(in_, SHUT_RDWR);
    close_fds();
    lost_ = true;
}

// The caller's speed is what the connection had acknowledged over a second or more in which
// the door kept it busy: it looked at the connection at least every LOOK_GAP_MS, each time with
// bytes to send. (A door that sends less than the line carries shows its own pace, which
// bounds the queue no tighter than the line would.) What the connection holds counts bytes
// that have arrived but whose acknowledgement is still on its way, so the bound is a quarter
// above the speed shown; never above the drop file's rate: a line that is faster holds less
// than a second of that anyway.
void RawSocketLine::measure(std::size_t held) {
    const std::uint64_t now = now_ms();
    // Bytes the BBS left queued before the door took the line are not the door's to count.
    const std::uint64_t acked = sent_ > held ? sent_ - held : 0;
    const bool kept_busy = looked_ && now - last_look_ < LOOK_GAP_MS && acked >= acked_then_;
    looked_ = true;
    last_look_ = now;
    if (!kept_busy) {
        busy_from_ = now;
        acked_then_ = acked;
        return;
    }
    // Over half the bound at least: the line's packets and their acknowledgements come in
    // bursts, and a short look may see none.
    if (now - busy_from_ < MEASURE_MS || acked - acked_then_ < bound_ / 2) return;
    const std::size_t speed = static_cast<std::size_t>((acked - acked_then_) * 1000 / (now - busy_from_));
    const std::size_t bound = speed + speed / 4;
    bound_ = bound < LEAST_BOUND ? LEAST_BOUND : bound < most_bound_ ? bound : most_bound_;
    bytes_per_second_ = speed > 0 ? speed : 1;
    busy_from_ = now;
    acked_then_ = acked;
}

// While the session ends its last bytes go out as the socket takes them, so that a reader
// that takes nothing is given up after the usual few seconds.
FdLine::Room RawSocketLine::send_room(std::size_t n) {
    if (bound_ == 0 || kernel_stopping()) return {n, 0};
    // The connection holds no more than it held at the last look and all sent since: while
    // that leaves room, an echo or a short screen costs no look.
    if (held_at_look_ + (sent_ - sent_at_look_) + n <= bound_) return {n, 0};
    const long outstanding = tcp_outstanding(out_);
    if (outstanding < 0) return {n, 0};
    const std::size_t held = static_cast<std::size_t>(outstanding);
    held_at_look_ = held;
    sent_at_look_ = sent_;
    measure(held);
    const std::size_t room = held < bound_ ? bound_ - held : 0;
    const std::size_t least_share = bound_ / LEAST_WRITE_SHARE;
    const std::size_t least = n < least_share ? n : least_share;
    if (room >= least) return {room, LEAST_WAIT_MS};
    // Until about enough has gone out at the caller's speed.
    const std::size_t ms = (least - room) * 1000 / bytes_per_second_;
    const int wait = ms < LEAST_WAIT_MS ? LEAST_WAIT_MS : ms > MOST_WAIT_MS ? MOST_WAIT_MS : static_cast<int>(ms);
    return {0, wait};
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
            // Every byte encodes to at most two; a part of buf that the wire buffer cannot
            // hold whole is cut on a whole character or code, and not between CR and LF
            // (which a line without binary mode would send as CR NUL LF).
            const std::size_t most = wire_.size() / 2;
            std::size_t take = n;
            if (n > most) {
                take = whole_part(buf, most);
                if (take > 1 && buf[take - 1] == '\r') --take;
                if (take == 0) take = most;
            }
            std::size_t used = 0;
            std::size_t k = tn_.encode(buf, take, wire_.data(), wire_.size(), used);
            if (!write_raw(wire_.data(), k)) return false;
            buf += used;
            n -= used;
        }
    }
    send_replies();
    return !lost_;
}

}  // namespace kit
