// ASCII letters without regard to case: the one compare of names, words and keywords that
// files, drop files and the network write in any case (no locale, bytes above 127 as they are).
#pragma once

#include <cstddef>
#include <string_view>

namespace kit {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

constexpr bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    return true;
}

}  // namespace kit
