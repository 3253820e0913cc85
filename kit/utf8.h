// A caller on a UTF-8 terminal: the door's stream in the PC character set put into UTF-8 on its
// way to the line (characters translated, the codes the terminal acts on left alone), and the
// caller's UTF-8 typing put back into the PC character set, one key for each character.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "kit/terminal.h"

namespace kit {

// The PC character set's byte for the UTF-8 character seq[0..n), for the bytes 128 to 255;
// 0 when the set has no such character. Characters that would come back as control codes
// (the PC's pictures of 1 to 31 and 127) are not taken.
unsigned char utf8_to_cp437(const unsigned char* seq, std::size_t n);

// The outgoing stream. A state machine over the bytes, kept between calls, tells characters
// from codes: the bytes of an escape sequence and AVATAR's command and argument bytes pass
// unchanged, while the same byte value elsewhere is a character.
class Utf8Out {
public:
    // The most bytes one byte of input gives (a form feed to an ANSI caller: ESC[2J ESC[H).
    static constexpr std::size_t max_per_byte = 7;

    // Puts in[0..n) into out (cap >= max_per_byte). Sets used to the input bytes taken and
    // returns the bytes stored. An AVATAR repeat of a character that needs translating is
    // sent as that many copies, which may leave copies to come: call again while pending().
    std::size_t encode(const unsigned char* in, std::size_t n, unsigned char* out,
                       std::size_t cap, std::size_t& used, Terminal emulation);
    bool pending() const { return repeat_left_ > 0; }
    void reset() { *this = Utf8Out{}; }

private:
    enum class State : std::uint8_t {
        text,
        escape,        // after ESC
        csi,           // after ESC [: parameters and intermediates up to the final byte
        intermediate,  // after ESC and an intermediate byte
        avt_command,   // after ^V: the command byte
        avt_args,      // the command's argument bytes
        avt_pattern,   // ^V^Y: the pattern's length comes next
        repeat_char,   // ^Y: the character comes next
        repeat_count,  // ^Y c: the count comes next
    };
    std::size_t step(unsigned char c, unsigned char* out, Terminal emulation);

    State state_ = State::text;
    unsigned args_left_ = 0;
    unsigned char repeat_char_ = 0;
    unsigned repeat_left_ = 0;
};

// The incoming stream: a character of several bytes is one key, the PC character set's byte
// for it, or nothing when the set has none; a character cut short by another byte leaves
// nothing and that byte counts as itself. State is kept between reads.
class Utf8Keys {
public:
    // Stores the keys of in[0..n) in out, which needs room for n bytes and may be in itself.
    // Returns the number of keys.
    std::size_t decode(const unsigned char* in, std::size_t n, unsigned char* out);
    void reset() { need_ = 0; }

private:
    std::array<unsigned char, 4> seq_{};
    std::uint8_t have_ = 0;
    std::uint8_t need_ = 0;  // bytes of the character under way, 0 for none
};

}  // namespace kit
