// Where a write to the caller may end. The stream's bytes are looked at backwards from the
// cut: a few bytes tell whether it falls inside a character or a code, without any state.
#include "kit/write_ends.h"

#include "kit/avatar.h"

namespace kit {

namespace {

constexpr unsigned char ESC = 0x1B, IAC = 0xFF;
// How far back a code that the cut would split is looked for: longer than the escape and
// AVATAR codes the door sends (an AVATAR pattern's few bytes included).
constexpr std::size_t LOOK_BACK = 16;

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The bytes of a UTF-8 character that starts with c; 1 for a byte that starts none.
std::size_t utf8_length(unsigned char c) {
    if (c >= 0xF0 && c < 0xF8) return 4;
    if (c >= 0xE0 && c < 0xF0) return 3;
    if (c >= 0xC0 && c < 0xE0) return 2;
    return 1;
}

// Where the UTF-8 character that a cut at k splits begins; k when it splits none. The PC
// set's bytes that happen to look like a character's start are held back the same way, which
// costs them no more than going out with the next write.
std::size_t character_start(const unsigned char* buf, std::size_t k) {
    std::size_t i = k;
    while (i > 0 && k - i < 3 && continuation(buf[i - 1])) --i;
    if (i == 0) return k;
    const std::size_t lead = i - 1;
    return utf8_length(buf[lead]) > k - lead ? lead : k;
}

// A telnet line doubles a 0xFF in the data: an odd run at the cut is a pair cut in two.
std::size_t telnet_pair_start(const unsigned char* buf, std::size_t k) {
    std::size_t run = 0;
    while (run < k && buf[k - 1 - run] == IAC) ++run;
    return run % 2 == 1 ? k - 1 : k;
}

// Whether the escape code at buf[at] (ESC) is complete before k.
bool escape_complete(const unsigned char* buf, std::size_t at, std::size_t k) {
    std::size_t i = at + 1;
    if (i == k) return false;
    if (buf[i] == '[') {
        // Parameters and intermediates, then the final byte.
        for (++i; i < k; ++i)
            if (buf[i] < 0x20 || buf[i] >= 0x40) return true;
        return false;
    }
    // Intermediates, then the final byte.
    while (i < k && buf[i] >= 0x20 && buf[i] <= 0x2F) ++i;
    return i < k;
}

// Whether the AVATAR command at buf[at] (^V) has all its bytes before k.
bool avatar_complete(const unsigned char* buf, std::size_t at, std::size_t k) {
    if (at + 1 >= k) return false;
    const unsigned char code = buf[at + 1];
    if (code == AVT_PATTERN) return at + 2 < k && at + 4 + buf[at + 2] <= k;  // length, pattern, count
    return at + 2 + avatar_arguments(code) <= k;
}

// Where the last code begun within LOOK_BACK of k starts, when the cut at k splits it.
std::size_t code_start(const unsigned char* buf, std::size_t k) {
    const std::size_t from = k > LOOK_BACK ? k - LOOK_BACK : 0;
    for (std::size_t i = k; i > from; --i) {
        const std::size_t at = i - 1;
        if (buf[at] == ESC) return escape_complete(buf, at, k) ? k : at;
        if (buf[at] == AVT_COMMAND) return avatar_complete(buf, at, k) ? k : at;
        // ^Y, its character and its count.
        if (buf[at] == AVT_REPEAT && k - at < 3) return at;
    }
    return k;
}

}  // namespace

std::size_t whole_part(const unsigned char* buf, std::size_t n) {
    std::size_t k = n;
    // Each step moves the cut back to the start of what it split; a few always suffice, for
    // nothing the door sends nests deeper.
    for (int step = 0; step < 4 && k > 0; ++step) {
        std::size_t start = character_start(buf, k);
        if (start == k) start = telnet_pair_start(buf, k);
        if (start == k) start = code_start(buf, k);
        if (start == k) break;
        k = start;
    }
    return k;
}

}  // namespace kit
