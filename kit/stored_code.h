// The wall's stored colour codes (|4|, |12|: a bar, one or two characters, a bar) as every
// reader of a stored line finds them: the wall's views and exports through wall/stored_line.h,
// and the FTN codecs, which sit below the wall.
#pragma once

#include <cstddef>
#include <string_view>

namespace kit {

constexpr char CODE_BAR = '|';
constexpr int LONGEST_CODE = 4;  // |10| to |15|

// At text[at], a bar that begins a stored code: its length, 3 or 4 (any one or two characters
// between two bars); 0 when the bar is no code. Reads nothing past the end of text.
constexpr std::size_t stored_code_span(std::string_view text, std::size_t at) {
    if (at >= text.size() || text[at] != CODE_BAR) return 0;
    if (at + 2 < text.size() && text[at + 2] == CODE_BAR) return 3;
    if (at + 3 < text.size() && text[at + 3] == CODE_BAR) return 4;
    return 0;
}

}  // namespace kit
