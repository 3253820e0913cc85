// Key sequences recognised a byte at a time: ESC [ letter, ESC O letter, ESC [ number ~ and
// the Linux console's ESC [ [ letter, each with an xterm modifier parameter (ESC [ 1 ; 3 A is
// Alt-Up), named by the PC keyboard's scan codes.
#include "kit/keyseq.h"

#include <string>

namespace kit {

namespace {

// A key's PC scan codes: alone, with Shift, with Ctrl, with Alt.
struct Codes {
    unsigned char plain, shift, ctrl, alt;
};

enum KeyId { UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INSERT, DEL, BEGIN, BACKTAB, F1 };

constexpr Codes CODES[] = {
    {SCAN_UP, SCAN_UP, 141, SCAN_ALT_UP},
    {SCAN_DOWN, SCAN_DOWN, 145, SCAN_ALT_DOWN},
    {SCAN_LEFT, SCAN_LEFT, 115, 155},
    {SCAN_RIGHT, SCAN_RIGHT, 116, 157},
    {SCAN_HOME, SCAN_HOME, 119, 151},
    {SCAN_END, SCAN_END, 117, 159},
    {SCAN_PAGE_UP, SCAN_PAGE_UP, 132, 153},
    {SCAN_PAGE_DOWN, SCAN_PAGE_DOWN, 118, 161},
    {SCAN_INSERT, SCAN_INSERT, 146, 162},
    {SCAN_DELETE, SCAN_DELETE, 147, 163},
    {SCAN_BEGIN, SCAN_BEGIN, 143, SCAN_BEGIN},
    {SCAN_SHIFT_TAB, SCAN_SHIFT_TAB, SCAN_SHIFT_TAB, SCAN_SHIFT_TAB},
    {59, 84, 94, 104},    {60, 85, 95, 105},   {61, 86, 96, 106},   {62, 87, 97, 107},
    {63, 88, 98, 108},    {64, 89, 99, 109},   {65, 90, 100, 110},  {66, 91, 101, 111},
    {67, 92, 102, 112},   {68, 93, 103, 113},  {133, 135, 137, 139}, {134, 136, 138, 140},
};

struct Final {
    unsigned char byte;  // the last byte of ESC [ ... letter or ESC O letter
    int key;
};

// xterm and VT100 keys, and those of ANSI-BBS terminals (End as ESC [ K, Insert as ESC [ @,
// Page Up and Page Down as ESC [ V and ESC [ U).
constexpr Final FINALS[] = {
    {'A', UP},     {'B', DOWN},    {'C', RIGHT},  {'D', LEFT},   {'H', HOME},   {'F', END},
    {'E', BEGIN},  {'G', BEGIN},   {'P', F1},     {'Q', F1 + 1}, {'R', F1 + 2}, {'S', F1 + 3},
    {'Z', BACKTAB}, {'K', END},    {'@', INSERT}, {'V', PGUP},   {'U', PGDN},
};

struct Tilde {
    int number;  // of ESC [ number ~
    int key;
};

constexpr Tilde TILDES[] = {
    {1, HOME},     {2, INSERT},   {3, DEL},      {4, END},      {5, PGUP},     {6, PGDN},
    {7, HOME},     {8, END},      {11, F1},      {12, F1 + 1},  {13, F1 + 2},  {14, F1 + 3},
    {15, F1 + 4},  {17, F1 + 5},  {18, F1 + 6},  {19, F1 + 7},  {20, F1 + 8},  {21, F1 + 9},
    {23, F1 + 10}, {24, F1 + 11},
};

constexpr int MAX_MODIFIER = 16;  // xterm's 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8)
constexpr int NUMBER_CAP = 10000;

bool is_final(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

// The PC keyboard's rows of letters and their scan codes with Alt, left to right.
struct AltRow {
    const char* letters;
    unsigned char first;
};
constexpr AltRow kAltRows[] = {{"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
constexpr unsigned char ALT_1 = 120;  // Alt-1 to Alt-9, then Alt-0, Alt-- and Alt-=

}  // namespace

unsigned char alt_scan(unsigned char c) {
    if (c < 0x20 || c == 0x7F) return 0;
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    for (const AltRow& row : kAltRows)
        for (int i = 0; row.letters[i] != '\0'; ++i)
            if (row.letters[i] == c) return static_cast<unsigned char>(row.first + i);
    if (c >= '1' && c <= '9') return static_cast<unsigned char>(ALT_1 + (c - '1'));
    if (c == '0') return ALT_1 + 9;
    if (c == '-') return ALT_1 + 10;
    if (c == '=') return ALT_1 + 11;
    return SCAN_UNKNOWN;
}

bool is_alt_scan(unsigned char scan) {
    for (const AltRow& row : kAltRows) {
        const unsigned char last = static_cast<unsigned char>(row.first + std::char_traits<char>::length(row.letters) - 1);
        if (scan >= row.first && scan <= last) return true;
    }
    return scan >= ALT_1 && scan <= ALT_1 + 11;
}

KeySequence::Step KeySequence::feed(unsigned char b) {
    switch (state_) {
    case State::escape:
        if (b == '[') state_ = State::csi;
        else if (b == 'O') state_ = State::ss3;
        else return Step::alone;
        return Step::more;
    case State::linux_fkey:
        if (!is_final(b)) return Step::broken;
        key_ = b >= 'A' && b <= 'E' ? F1 + (b - 'A') : -1;
        return Step::key;
    case State::csi:
    case State::ss3:
        break;
    }
    const bool first = first_;
    first_ = false;
    if (first && state_ == State::csi && b == '[') {
        state_ = State::linux_fkey;
        return Step::more;
    }
    if (b >= '0' && b <= '9') {
        if (count_ == 0) count_ = 1;
        if (count_ <= 2 && params_[count_ - 1] < NUMBER_CAP)
            params_[count_ - 1] = params_[count_ - 1] * 10 + (b - '0');
        return Step::more;
    }
    if (b == ';') {
        count_ = count_ == 0 ? 2 : count_ + 1;
        return Step::more;
    }
    // Sub-parameters, private markers and intermediate bytes: a sequence, but of no key.
    if ((b >= 0x3A && b <= 0x3F) || (b >= 0x20 && b <= 0x2F)) {
        odd_ = true;
        return Step::more;
    }
    if (!is_final(b)) return Step::broken;
    finish(b);
    return Step::key;
}

void KeySequence::finish(unsigned char final) {
    key_ = -1;
    if (odd_ || count_ > 2) return;
    int modifier = params_[1];
    if (final == '~') {
        if (state_ != State::csi) return;
        for (const Tilde& t : TILDES)
            if (t.number == params_[0]) key_ = t.key;
    } else {
        // ESC [ 1 ; m letter (xterm), ESC O m letter (older xterm), or no parameter at all.
        if (state_ == State::ss3 && count_ == 1) modifier = params_[0];
        else if (params_[0] > 1) return;
        for (const Final& f : FINALS)
            if (f.byte == final) key_ = f.key;
    }
    if (modifier > MAX_MODIFIER) key_ = -1;
    else if (modifier > 1) modifiers_ = modifier - 1;
}

unsigned char KeySequence::scan(bool alt_held) const {
    if (key_ < 0) return SCAN_UNKNOWN;
    const Codes& c = CODES[key_];
    const int m = modifiers_ | (alt_held ? 2 : 0);
    if (m & (2 | 8)) return c.alt;  // Meta counts as Alt
    if (m & 4) return c.ctrl;
    if (m & 1) return c.shift;
    return c.plain;
}

}  // namespace kit
