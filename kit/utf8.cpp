// The caller's UTF-8 line: the PC character set to UTF-8 on the way out, through the one glyph
// table the sysop's console uses, and UTF-8 keys back to the PC character set.
#include "kit/utf8.h"

#include <cstring>

#include "kit/avatar.h"
#include "kit/cp437.h"

namespace kit {

namespace {

constexpr unsigned char ESC = 0x1B, FF = 0x0C;
constexpr unsigned char ANSI_CLEAR_HOME[] = "\x1b[2J\x1b[H";

// The character's UTF-8 form. The console draws 0xFF as a plain blank; the caller gets the
// character it stands for, the no-break space, so that it comes back as 0xFF when typed.
const char* glyph(unsigned char c) { return c == 0xFF ? "\xC2\xA0" : cp437_utf8(c); }

std::size_t put_glyph(unsigned char c, unsigned char* out) {
    const char* g = glyph(c);
    const std::size_t n = std::strlen(g);
    std::memcpy(out, g, n);
    return n;
}

// Codes that terminals act on (NUL they ignore); every other byte below 32 is one of the PC's
// pictures, drawn as a character by a BBS terminal.
bool acted_on(unsigned char c) {
    return c == 0x00 || c == 0x07 || c == 0x08 || c == 0x09 || c == 0x0A || c == 0x0D;
}

// Whether the byte, shown as a character, has a UTF-8 form other than itself.
bool translated(unsigned char c) { return c >= 0x7F || (c < 0x20 && !acted_on(c)); }

}  // namespace

unsigned char utf8_to_cp437(const unsigned char* seq, std::size_t n) {
    for (unsigned c = 0x80; c <= 0xFF; ++c) {
        const char* g = glyph(static_cast<unsigned char>(c));
        if (std::strlen(g) == n && std::memcmp(g, seq, n) == 0) return static_cast<unsigned char>(c);
    }
    return 0;
}

// One byte of the door's stream; returns the bytes it gives.
std::size_t Utf8Out::step(unsigned char c, unsigned char* out, Terminal emulation) {
    for (;;) {
        switch (state_) {
        case State::text:
            if (c == ESC) {
                state_ = State::escape;
            } else if (emulation == Terminal::avatar && c == AVT_COMMAND) {
                state_ = State::avt_command;
            } else if (emulation == Terminal::avatar && c == AVT_REPEAT) {
                // Held back until its count shows how the repeated character must go out.
                state_ = State::repeat_char;
                return 0;
            } else if (c == FF) {
                // A modern terminal takes a form feed for a line feed; ANSI clears and homes.
                if (emulation != Terminal::ansi) break;
                std::memcpy(out, ANSI_CLEAR_HOME, sizeof ANSI_CLEAR_HOME - 1);
                return sizeof ANSI_CLEAR_HOME - 1;
            } else if (translated(c)) {
                return put_glyph(c, out);
            }
            break;
        case State::escape:
            if (c == '[') {
                state_ = State::csi;
            } else if (c >= 0x20 && c <= 0x2F) {
                state_ = State::intermediate;
            } else if (c >= 0x30 && c <= 0x7E) {
                state_ = State::text;
            } else {
                state_ = State::text;  // no sequence after all: the byte stands for itself
                continue;
            }
            break;
        case State::csi:
        case State::intermediate: {
            // Parameters (CSI only) and intermediates go on; a final byte ends the sequence.
            const unsigned char last_going_on = state_ == State::csi ? 0x3F : 0x2F;
            if (c < 0x20 || c > 0x7E) {
                state_ = State::text;  // a broken sequence: the byte stands for itself
                continue;
            }
            if (c > last_going_on) state_ = State::text;
            break;
        }
        case State::avt_command:
            if (c == AVT_PATTERN) {
                state_ = State::avt_pattern;
            } else {
                args_left_ = avatar_arguments(c);
                state_ = args_left_ > 0 ? State::avt_args : State::text;
            }
            break;
        case State::avt_pattern:
            args_left_ = c + 1u;  // the pattern, then its count
            state_ = State::avt_args;
            break;
        case State::avt_args:
            if (--args_left_ == 0) state_ = State::text;
            break;
        case State::repeat_char:
            repeat_char_ = c;
            state_ = State::repeat_count;
            return 0;
        case State::repeat_count:
            state_ = State::text;
            // ^Y draws every byte as its picture but the few controls it repeats: a picture
            // with a UTF-8 form is sent as that many copies of it, which any terminal draws
            // the same, rather than as a byte that is no character in UTF-8.
            if (translated(repeat_char_)) {
                repeat_left_ = c;
                return 0;
            }
            out[0] = AVT_REPEAT;
            out[1] = repeat_char_;
            out[2] = c;
            return 3;
        }
        out[0] = c;
        return 1;
    }
}

std::size_t Utf8Out::encode(const unsigned char* in, std::size_t n, unsigned char* out,
                            std::size_t cap, std::size_t& used, Terminal emulation) {
    std::size_t k = 0;
    std::size_t i = 0;
    for (;;) {
        while (repeat_left_ > 0 && cap - k >= max_per_byte) {
            k += put_glyph(repeat_char_, out + k);
            --repeat_left_;
        }
        if (repeat_left_ > 0 || i == n || cap - k < max_per_byte) break;
        k += step(in[i++], out + k, emulation);
    }
    used = i;
    return k;
}

std::size_t Utf8Keys::decode(const unsigned char* in, std::size_t n, unsigned char* out) {
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char c = in[i];
        if (need_ > 0) {
            if ((c & 0xC0) == 0x80) {
                seq_[have_++] = c;
                if (have_ == need_) {
                    need_ = 0;
                    if (unsigned char key = utf8_to_cp437(seq_.data(), have_)) out[k++] = key;
                }
                continue;
            }
            need_ = 0;  // cut short: what came of the character is dropped
        }
        if (c < 0x80) {
            out[k++] = c;
        } else if (c >= 0xC0 && c < 0xF8) {
            seq_[0] = c;
            have_ = 1;
            need_ = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        }
        // A continuation byte with no start, or a byte no character starts with: nothing.
    }
    return k;
}

}  // namespace kit
