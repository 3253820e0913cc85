// Wall posts of a given length for the tests of posts that a tosser may cut (the first line
// filled before the second begins, a colour change every few characters, and among the text
// the characters the QUIPWALL kludge escapes: %, ~, _, blanks, PC letters), and what tells
// two readings of a post apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ftn/pipe_codes.h"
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

inline bool same_post(const ftn::WallPost& a, const ftn::WallPost& b) {
    return std::string(a.from) == b.from && std::string(a.line1) == b.line1 && std::string(a.line2) == b.line2 &&
           a.colour == b.colour && a.signed_as == b.signed_as;
}

// What a caller sees of a post: each character followed by its colour (as 'A' + colour), the
// second line going on in the colour the first ended in, a line's end as a newline; a bar of
// the text in either of its forms.
inline std::string shown(const ftn::WallPost& p) {
    std::string out;
    int colour = p.colour;
    for (const char* line : {p.line1, p.line2}) {
        const std::string_view s(line);
        for (std::size_t i = 0; i < s.size(); ++i) {
            int v = 0;
            if (const std::size_t length = ftn::stored_code_at(s, i, v)) {
                colour = v;
                i += length - 1;
                continue;
            }
            out += s[i] == '|' ? ftn::PLAIN_BAR : s[i];
            out += static_cast<char>('A' + colour);
        }
        out += '\n';
    }
    return out;
}

}  // namespace support
