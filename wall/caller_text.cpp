// A caller's own text in both interfaces: the highest character a typed line takes, and a
// sender or typed line shown back as it stands.
#include <algorithm>
#include <array>
#include <cstddef>

#include "door/doorkit.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

unsigned char highest_typed(unsigned char highest) {
    // A local session's caller is the sysop at the console, a UTF-8 terminal like that caller's.
    const bool utf8_keys = od_control.od_caller_charset == CHARSET_UTF8 || od_control.baud == 0;
    return utf8_keys ? 255 : highest;
}

void show_caller_text(const char* text, std::size_t size) {
    // od_printf would read back-quotes and at signs in the text as colour codes.
    std::array<char, LINE_SIZE> out{};
    const std::size_t n = std::min(field_text(text, size).size(), out.size() - 1);
    for (std::size_t i = 0; i < n; ++i) out[i] = shown_char(text[i]);
    out[n] = '\0';
    if (n > 0) od_disp_str(out.data());
}
