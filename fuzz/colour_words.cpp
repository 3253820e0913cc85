// Colour words: od_colour_config on any text, and od_printf on any text with back-quoted words
// and the attribute code character, for each terminal. The input's first byte picks the
// terminal and whether the code character is in force.
#include <cstdint>
#include <string>

#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The text is the format: its own conversions would read arguments that are not there.
    std::string format;
    for (char c : text) {
        format += c;
        if (c == '%') format += '%';
    }
    fuzz::Session session(fuzz::terminal_of(data[0]));
    od_control.od_colour_delimiter = '`';
    od_control.od_colour_char = (data[0] & 4) ? '\x16' : '\0';

    colour_check_char = 0;
    (void)od_colour_config(text.c_str());
    fuzz::require(colour_end_pos >= text.c_str() && colour_end_pos <= text.c_str() + text.size(),
                  "a colour list's end lies within its text");
    od_printf("%s", format.c_str());  // as data: shown as it stands
    // Every percent sign is doubled above, so the format reads no argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
    od_printf(format.c_str());
#pragma GCC diagnostic pop
    fuzz::require(colour_check_char == 0, "the scan's stop character is put back");
    fuzz::require(od_control.od_cur_attrib >= -1 && od_control.od_cur_attrib <= 255,
                  "the remembered attribute is one byte or unknown");
    return 0;
}
