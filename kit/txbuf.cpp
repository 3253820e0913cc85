// The transmit buffer and the line in use: bytes for the caller are gathered and handed to the
// line in whole buffers (when full, before every wait for input, at the end), never one
// system call per byte. A caller on a UTF-8 terminal gets them translated on the way in. A
// buffer handed over while more is coming ends on a whole character or code; the rest of it
// waits for the bytes that complete it.
#include <array>
#include <cstring>

#include "kit/clock.h"
#include "kit/control.h"
#include "kit/kernel_inner.h"
#include "kit/line.h"
#include "kit/terminal.h"
#include "kit/utf8.h"
#include "kit/write_ends.h"

namespace {
constexpr std::size_t tx_max = 65536;
std::array<unsigned char, tx_max> tx_buf{};
std::size_t tx_used = 0;
// While a flush hands bytes to the line, the line may wait for a slow reader and run the
// kernel, whose own output is appended behind the bytes being written.
bool tx_writing = false;
std::size_t tx_inflight = 0;
std::uint64_t tx_since = 0;  // when the oldest byte waiting was queued
std::uint64_t tx_handed = 0;  // buffers handed to the line
std::uint64_t tx_taken = 0;   // bytes taken by tx_send
std::unique_ptr<kit::Line> current_line;
kit::Utf8Out utf8_out;  // the caller's stream so far, for a UTF-8 caller

std::size_t tx_capacity() {
    unsigned size = od_control.od_com_tx_buf;
    if (size == 0) return 1024;
    return size < tx_max ? size : tx_max;
}

struct Writing {
    Writing() { tx_writing = true; }
    ~Writing() {
        tx_writing = false;
        tx_inflight = 0;
    }
};

void flush(bool all);

void queue(const unsigned char* buf, std::size_t n) {
    while (n > 0) {
        // During a flush the buffer cannot be emptied; the kernel's few notices still fit.
        std::size_t cap = tx_writing ? tx_max : tx_capacity();
        if (tx_used >= cap) {
            if (tx_writing) return;
            flush(false);
            if (tx_used >= cap) tx_used = 0;
            continue;
        }
        std::size_t k = cap - tx_used < n ? cap - tx_used : n;
        if (tx_used == 0) tx_since = kit::now_ms();
        std::memcpy(tx_buf.data() + tx_used, buf, k);
        tx_used += k;
        buf += k;
        n -= k;
        if (tx_used == cap && !tx_writing) flush(false);
    }
}

// Hands the buffer to the line: all of it, or (more to come) up to its last whole character or
// code, unless that leaves the buffer full.
void flush(bool all) {
    if (tx_writing || tx_used == 0) return;
    if (!current_line) {
        tx_used = 0;
        return;
    }
    Writing writing;
    while (tx_used > 0) {
        std::size_t k = all ? tx_used : kit::whole_part(tx_buf.data(), tx_used);
        if (k == 0) {
            if (tx_used < tx_capacity()) break;
            k = tx_used;
        }
        tx_inflight = k;
        ++tx_handed;
        if (!current_line || !current_line->write(tx_buf.data(), tx_inflight)) {
            tx_used = 0;  // the caller is gone; the kernel notices the lost carrier
            break;
        }
        std::memmove(tx_buf.data(), tx_buf.data() + tx_inflight, tx_used - tx_inflight);
        tx_used -= tx_inflight;
        if (tx_used > 0) tx_since = kit::now_ms();
    }
}
}  // namespace

namespace kit {

void line_install(std::unique_ptr<Line> line) {
    tx_used = 0;
    utf8_out.reset();
    current_line = std::move(line);
}

Line* line_current() { return current_line.get(); }

void tx_send(const unsigned char* buf, std::size_t n) {
    tx_taken += n;
    if (od_control.od_caller_charset != CHARSET_UTF8) {
        queue(buf, n);
        return;
    }
    std::array<unsigned char, 256> wire;
    while (n > 0 || utf8_out.pending()) {
        std::size_t used = 0;
        const std::size_t k = utf8_out.encode(buf, n, wire.data(), wire.size(), used, kit::caller_terminal());
        queue(wire.data(), k);
        buf += used;
        n -= used;
    }
}

void tx_send_byte(unsigned char c) { tx_send(&c, 1); }

void tx_flush() { flush(true); }

void tx_flush_whole() { flush(false); }

void tx_purge() {
    tx_used = tx_writing ? tx_inflight : 0;
    if (current_line) current_line->purge_output();
}

bool tx_empty() { return tx_used == 0; }

std::uint64_t tx_queued_since() { return tx_used ? tx_since : 0; }

std::uint64_t tx_writes() { return tx_handed; }

std::uint64_t tx_total() { return tx_taken; }

// Line::write returns once the descriptor has taken every byte, so a flush is a drain. Inside
// a flush that is waiting for a slow reader (od_exit from the kernel, the caller's time used
// up during a display file), the rest of the part in flight is given up, and what the kernel
// queued behind it (its notice of why the session ends) goes out on its own; the line's queue
// is short, so it arrives within about a second.
void tx_drain() {
    if (!tx_writing) {
        tx_flush();
        return;
    }
    const std::size_t from = tx_inflight;
    const std::size_t n = tx_used - from;
    if (current_line) current_line->purge_output();
    if (n > 0 && current_line) current_line->write(tx_buf.data() + from, n);
    tx_used = from;
}

}  // namespace kit
