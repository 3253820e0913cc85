// The telnet input filter on any byte stream from a caller: fed at once and fed in pieces of
// sizes the input chooses, it must give what a reference decoder written here from the telnet
// rules gives, never grow what it was given, and keep its answers within their buffer; the same
// bytes sent the other way are encoded whole, as the reference encodes them.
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

// The telnet rules, over the whole stream at once: first the commands are taken out, leaving
// the caller's data; then CR LF and CR NUL in that data are one CR.
//  - IAC IAC is a data byte 255; IAC WILL, WONT, DO or DONT and the option byte after it are
//    negotiation; IAC SB opens a subnegotiation that IAC SE closes (IAC IAC inside is one of its
//    bytes); IAC and any other byte is a command of two bytes.
//  - A subnegotiation of more than 256 bytes is broken: the byte past them ends it and is
//    dropped. An IAC inside that is followed by neither SE nor IAC ends it too, and what follows
//    the IAC is a command of its own.
std::string reference_decode(const unsigned char* in, std::size_t n) {
    using namespace kit::telnet;
    constexpr std::size_t SUBNEGOTIATION_MOST = 256;
    std::string data;
    std::size_t i = 0;
    while (i < n) {
        if (in[i] != IAC) {
            data.push_back(static_cast<char>(in[i++]));
            continue;
        }
        std::size_t command = i + 1;  // the byte after this IAC
        for (;;) {
            if (command >= n) {
                i = n;
                break;
            }
            const unsigned char c = in[command];
            if (c == IAC) {
                data.push_back(static_cast<char>(IAC));
                i = command + 1;
                break;
            }
            if (c == WILL || c == WONT || c == DO || c == DONT) {
                i = command + 2;  // the option byte, whatever it is
                break;
            }
            if (c != SB) {
                i = command + 1;
                break;
            }
            // A subnegotiation: find where it ends.
            std::size_t j = command + 1, length = 0;
            bool inner_command = false;
            while (j < n) {
                if (in[j] != IAC) {
                    ++j;
                    if (++length > SUBNEGOTIATION_MOST) break;
                    continue;
                }
                if (j + 1 >= n) {
                    j = n;
                    break;
                }
                if (in[j + 1] == SE) {
                    j += 2;
                    break;
                }
                if (in[j + 1] == IAC) {
                    j += 2;
                    if (++length > SUBNEGOTIATION_MOST) break;
                    continue;
                }
                inner_command = true;
                command = j + 1;
                break;
            }
            if (!inner_command) {
                i = j;
                break;
            }
        }
    }
    // A CR's LF or NUL goes; a CR that follows a CR is a CR of its own, whose LF or NUL goes too.
    std::string out;
    bool after_cr = false;
    for (const char c : data) {
        if (after_cr && (c == '\n' || c == '\0')) {
            after_cr = false;
            continue;
        }
        after_cr = c == '\r';
        out.push_back(c);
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
    fuzz::require(whole == reference_decode(data + 1, size - 1), "the filter gives what the telnet rules give");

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
    // Binary mode was never refused: only 0xFF is doubled.
    std::string doubled;
    for (std::size_t k = 1; k < size; ++k) {
        doubled.push_back(static_cast<char>(data[k]));
        if (data[k] == kit::telnet::IAC) doubled.push_back(static_cast<char>(kit::telnet::IAC));
    }
    fuzz::require(std::string(reinterpret_cast<const char*>(wire.data()), stored) == doubled,
                  "encoding doubles 0xFF and changes nothing else");
    return 0;
}
