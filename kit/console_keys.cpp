// The sysop's keys on the console: a terminal's escape sequences turned into the PC's extended
// keys (0 and a scan code), Alt plus a letter into the sysop's commands, other bytes into keys.
#include <cstddef>

#include "kit/console.h"

namespace kit {

namespace {

constexpr unsigned char kEsc = 0x1B;

// PC scan codes of the extended keys.
constexpr unsigned char kUp = 72, kDown = 80, kLeft = 75, kRight = 77, kHome = 71, kEnd = 79,
                        kInsert = 82, kDelete = 83, kPgUp = 73, kPgDn = 81, kF1 = 59;

struct FinalKey {
    unsigned char final;  // of CSI or SS3 ("ESC O") sequences
    unsigned char scan;
};

constexpr FinalKey kFinals[] = {
    {'A', kUp},      {'B', kDown},    {'C', kRight},   {'D', kLeft},
    {'H', kHome},    {'F', kEnd},     {'P', kF1},      {'Q', kF1 + 1},
    {'R', kF1 + 2},  {'S', kF1 + 3},
};

struct TildeKey {
    int number;  // of "CSI number ~"
    unsigned char scan;
};

constexpr TildeKey kTildes[] = {
    {1, kHome},      {2, kInsert},    {3, kDelete},    {4, kEnd},       {5, kPgUp},
    {6, kPgDn},      {7, kHome},      {8, kEnd},       {11, kF1},       {12, kF1 + 1},
    {13, kF1 + 2},   {14, kF1 + 3},   {15, kF1 + 4},   {17, kF1 + 5},   {18, kF1 + 6},
    {19, kF1 + 7},   {20, kF1 + 8},   {21, kF1 + 9},
};

// The Linux console's F1-F5: "ESC [ [ A" to "ESC [ [ E".
constexpr unsigned char kLinuxF[] = {'A', 'B', 'C', 'D', 'E'};

struct AltKey {
    unsigned char letter;  // lower case; upper case is taken too
    ConsoleEvent::Kind kind;
};

constexpr AltKey kAltKeys[] = {
    {'h', ConsoleEvent::hangup},      {'l', ConsoleEvent::lockout},
    {'d', ConsoleEvent::drop_to_bbs}, {'+', ConsoleEvent::more_time},
    {'-', ConsoleEvent::less_time},
};

// One parsed escape sequence: what it means, or that it means nothing we know.
struct Decoded {
    bool known = false;
    ConsoleEvent event{ConsoleEvent::key, 0};
};

Decoded extended(unsigned char scan, bool alt) {
    Decoded d;
    d.known = true;
    if (alt && scan == kUp)
        d.event = {ConsoleEvent::more_time, 0};
    else if (alt && scan == kDown)
        d.event = {ConsoleEvent::less_time, 0};
    else
        d.event = {ConsoleEvent::extended, scan};
    return d;
}

// Parses the CSI or SS3 sequence that starts at buf[i] (just after ESC, at '[' or 'O').
// Sets i past it. An unfinished sequence takes the rest of the read.
Decoded parse_sequence(const unsigned char* buf, std::size_t n, std::size_t& i, bool alt) {
    const unsigned char intro = buf[i++];
    if (intro == '[' && i < n && buf[i] == '[') {
        ++i;
        if (i >= n) return {};
        const unsigned char f = buf[i++];
        for (std::size_t k = 0; k < sizeof kLinuxF; ++k)
            if (kLinuxF[k] == f) return extended(static_cast<unsigned char>(kF1 + k), alt);
        return {};
    }
    int params[2] = {0, 0};
    int idx = 0;
    while (i < n && buf[i] >= 0x30 && buf[i] <= 0x3F) {
        const unsigned char b = buf[i++];
        if (b == ';') {
            ++idx;
        } else if (b >= '0' && b <= '9' && idx < 2 && params[idx] < 1000) {
            params[idx] = params[idx] * 10 + (b - '0');
        }
    }
    while (i < n && buf[i] >= 0x20 && buf[i] <= 0x2F) ++i;
    if (i >= n) return {};
    const unsigned char final = buf[i++];
    // xterm reports modifiers as a second parameter: 1 + (shift 1, alt 2, ctrl 4).
    const bool modified_alt = params[1] > 1 && ((params[1] - 1) & 2) != 0;
    const bool with_alt = alt || modified_alt;
    if (final == '~') {
        for (const TildeKey& t : kTildes)
            if (t.number == params[0]) return extended(t.scan, with_alt);
        return {};
    }
    for (const FinalKey& f : kFinals)
        if (f.final == final) return extended(f.scan, with_alt);
    return {};
}

bool is_sequence_start(const unsigned char* buf, std::size_t n, std::size_t i) {
    return i + 1 < n && buf[i] == kEsc && (buf[i + 1] == '[' || buf[i + 1] == 'O');
}

}  // namespace

std::size_t console_decode(const unsigned char* buf, std::size_t n, ConsoleEvent* out,
                           std::size_t cap) {
    std::size_t stored = 0;
    auto put = [&](ConsoleEvent e) {
        if (stored < cap) out[stored++] = e;
    };
    std::size_t i = 0;
    while (i < n && stored < cap) {
        const unsigned char b = buf[i];
        if (b != kEsc) {
            ++i;
            if (b == 0x7F)
                put({ConsoleEvent::key, 8});  // a terminal's Backspace: the door's backspace
            else if (b != 0)
                put({ConsoleEvent::key, b});
            continue;
        }
        if (i + 1 >= n) {  // ESC alone: the Escape key
            put({ConsoleEvent::key, kEsc});
            ++i;
            continue;
        }
        if (is_sequence_start(buf, n, i)) {
            ++i;
            const Decoded d = parse_sequence(buf, n, i, false);
            if (d.known) put(d.event);
            continue;
        }
        // ESC and a cursor sequence: Alt held with the key.
        if (is_sequence_start(buf, n, i + 1)) {
            i += 2;
            const Decoded d = parse_sequence(buf, n, i, true);
            if (d.known) put(d.event);
            continue;
        }
        const unsigned char next = buf[i + 1];
        const unsigned char lower =
            next >= 'A' && next <= 'Z' ? static_cast<unsigned char>(next + ('a' - 'A')) : next;
        bool command = false;
        for (const AltKey& a : kAltKeys)
            if (a.letter == lower) {
                put({a.kind, 0});
                command = true;
                break;
            }
        if (command) {
            i += 2;
            continue;
        }
        // ESC followed by anything else was typed as the Escape key and then that key.
        put({ConsoleEvent::key, kEsc});
        ++i;
    }
    return stored;
}

}  // namespace kit
