// Wall posts of a given length for the tests of posts that a tosser may cut: the first line
// filled before the second begins, a colour change every few characters, and among the text
// the characters the QUIPWALL kludge escapes (%, ~, _, blanks, PC letters).
#pragma once

#include <cstddef>
#include <string>

#include "ftn/post.h"
#include "kit/text_field.h"

namespace support {

inline ftn::WallPost long_post(std::size_t n) {
    static const std::string words = "Cut~me 100% _now_ caf\x82 or \xdbnever: the tosser keeps what it keeps! ";
    std::string lines[2];
    int colour = 1;
    for (std::size_t i = 0; i < n; ++i) {
        std::string& line = lines[i < ftn::POST_CHARACTERS ? 0 : 1];
        if (i % 9 == 4) {
            colour = colour % 15 + 1;
            line += "|" + std::to_string(colour) + "|";
        }
        // The layout carries no blank at either end of a line: none is put there.
        const char c = words[i % words.size()];
        const bool at_end = i == 0 || i + 1 == n || i + 1 == ftn::POST_CHARACTERS || i == ftn::POST_CHARACTERS;
        line += c == ' ' && at_end ? '.' : c;
    }
    ftn::WallPost p;
    kit::copy_to_field(p.from, n % 3 == 0 ? "ANONYMOUS" : "Quill Feathersworth");
    kit::copy_to_field(p.line1, lines[0]);
    kit::copy_to_field(p.line2, lines[1]);
    p.colour = static_cast<std::int16_t>(n % 15 + 1);
    p.signed_as = n % 3 == 0 ? ftn::Signed::anonymous : ftn::Signed::handle;
    return p;
}

}  // namespace support
