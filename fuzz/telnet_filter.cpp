// The telnet input filter on any byte stream from a caller: fed at once and fed in pieces of
// sizes the input chooses, it must keep the same bytes, never grow what it was given, and keep
// its answers within their buffer; the same bytes sent the other way are encoded whole.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_door.h"
#include "kit/telnet.h"

namespace {

std::string filtered(const unsigned char* in, std::size_t n, std::size_t piece) {
    kit::Telnet t;
    t.start();
    std::string out;
    std::vector<unsigned char> buf(n + 1);
    for (std::size_t at = 0; at < n;) {
        const std::size_t k = std::min(piece, n - at);
        const std::size_t got = t.filter(in + at, k, buf.data());
        fuzz::require(got <= k, "the filter never gives more bytes than it took");
        out.append(reinterpret_cast<const char*>(buf.data()), got);
        fuzz::require(t.reply_count() <= 384, "the answers fit their buffer");
        t.drop_replies(t.reply_count());
        at += k;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + data[0] % 16;
    const std::string whole = filtered(data + 1, size - 1, size);
    const std::string pieces = filtered(data + 1, size - 1, piece);
    fuzz::require(whole == pieces, "the filter keeps its state across reads");

    // The way out: every byte taken, the wire form within its buffer.
    kit::Telnet t;
    t.start();
    std::vector<unsigned char> wire(2 * size + 2);
    std::size_t used = 0, total = 0, stored = 0;
    while (total < size - 1) {
        stored += t.encode(data + 1 + total, size - 1 - total, wire.data() + stored,
                           wire.size() - stored, used);
        fuzz::require(used > 0, "encoding moves on");
        total += used;
    }
    fuzz::require(stored <= wire.size(), "encoding stays in its buffer");
    return 0;
}
