// The sysop's keys on the console: a terminal's escape sequences turned into the PC's extended
// keys (0 and a scan code), Alt plus a letter into the sysop's commands, the terminal's UTF-8
// characters into keys of the PC character set.
#include <cstddef>

#include "kit/console.h"
#include "kit/keyseq.h"

namespace kit {

namespace {

struct AltKey {
    unsigned char letter;  // lower case; upper case is taken too
    ConsoleEvent::Kind kind;
};

constexpr AltKey ALT_KEYS[] = {
    {'h', ConsoleEvent::hangup},      {'l', ConsoleEvent::lockout},
    {'d', ConsoleEvent::drop_to_bbs}, {'+', ConsoleEvent::more_time},
    {'-', ConsoleEvent::less_time},
};

bool alt_command(unsigned char next, ConsoleEvent& event) {
    const unsigned char lower =
        next >= 'A' && next <= 'Z' ? static_cast<unsigned char>(next + ('a' - 'A')) : next;
    for (const AltKey& a : ALT_KEYS)
        if (a.letter == lower) {
            event = {a.kind, 0};
            return true;
        }
    return false;
}

enum class Parsed { key, dropped, none };

// Parses the key sequence whose ESC is buf[i], with Alt held when another ESC came before it.
// A known key goes into event; an unknown, broken or unfinished sequence is dropped. Sets i
// past what the sequence used; none (i unchanged) when no sequence starts there.
Parsed parse_sequence(const unsigned char* buf, std::size_t n, std::size_t& i, bool alt,
                      ConsoleEvent& event) {
    KeySequence seq;
    for (std::size_t j = i + 1; j < n; ++j) {
        switch (seq.feed(buf[j])) {
        case KeySequence::Step::more: continue;
        case KeySequence::Step::alone: return Parsed::none;
        case KeySequence::Step::broken: i = j; return Parsed::dropped;
        case KeySequence::Step::key: {
            i = j + 1;
            const unsigned char scan = seq.scan(alt);
            if (scan == SCAN_UNKNOWN) return Parsed::dropped;
            if (scan == SCAN_ALT_UP) event = {ConsoleEvent::more_time, 0};
            else if (scan == SCAN_ALT_DOWN) event = {ConsoleEvent::less_time, 0};
            else event = {ConsoleEvent::extended, scan};
            return Parsed::key;
        }
        }
    }
    if (!seq.started()) return Parsed::none;
    i = n;  // an unfinished sequence takes the rest of the read
    return Parsed::dropped;
}

}  // namespace

std::size_t console_decode(const unsigned char* buf, std::size_t n, ConsoleEvent* out,
                           std::size_t cap, Utf8Keys& chars) {
    std::size_t stored = 0;
    auto put = [&](ConsoleEvent e) {
        if (stored < cap) out[stored++] = e;
    };
    std::size_t i = 0;
    while (i < n && stored < cap) {
        const unsigned char b = buf[i];
        if (b != KEY_ESC) {
            ++i;
            unsigned char c = 0;
            if (chars.decode(&b, 1, &c) == 0) continue;  // within a character, or one not kept
            if (c == 0x7F)
                put({ConsoleEvent::key, 8});  // a terminal's Backspace: the door's backspace
            else if (c != 0)
                put({ConsoleEvent::key, c});
            continue;
        }
        // An ESC cuts a character short. The bytes a sequence or an Alt key takes after it are
        // all ASCII, which leave the decoder as the ESC does, so it need not see them.
        chars.reset();
        ConsoleEvent event{ConsoleEvent::key, KEY_ESC};
        // A key sequence, or ESC and one (Alt held with the key).
        Parsed p = parse_sequence(buf, n, i, false, event);
        if (p == Parsed::none && i + 1 < n && buf[i + 1] == KEY_ESC) {
            std::size_t k = i + 1;
            p = parse_sequence(buf, n, k, true, event);
            if (p != Parsed::none) i = k;
        }
        if (p == Parsed::key) put(event);
        if (p != Parsed::none) continue;
        if (i + 1 < n && alt_command(buf[i + 1], event)) {
            put(event);
            i += 2;
            continue;
        }
        // ESC alone, or followed by anything else: the Escape key, then that key.
        put({ConsoleEvent::key, KEY_ESC});
        ++i;
    }
    return stored;
}

}  // namespace kit
