// A stored message line as every view reads it: the colour-code reader, printLine for a
// full-screen caller and the ASCII view's code removal. Whatever the line holds, no control
// byte of it reaches the caller: only the door's own codes do.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // Two fields as the record holds them; a line that fills its field has no terminator.
    std::array<char, LINE_SIZE> line1{}, line2{};
    const std::size_t body = size - 2;
    const std::size_t cut = std::min<std::size_t>(data[1] * 2u, body);
    std::memcpy(line1.data(), data + 2, std::min(cut, line1.size()));
    std::memcpy(line2.data(), data + 2 + cut, std::min(body - cut, line2.size()));
    line1.back() = line2.back() = '\0';

    const fuzz::Session::Terminal terminal = fuzz::terminal_of(data[0]);
    fuzz::Session session(terminal);
    for (std::size_t i = 0; i < line1.size(); ++i) {
        int value = -1;
        const int length = stored_code_length(line1.data(), static_cast<int>(i), &value);
        fuzz::require(length == 0 || length == 3 || length == 4, "a code is 3 or 4 bytes");
        if (length > 0)
            fuzz::require(i + static_cast<std::size_t>(length) <= std::strlen(line1.data()),
                          "a code never reaches past the line's end");
        if (line1[i] == '\0') break;
    }
    if (terminal == fuzz::Session::Terminal::ascii) {
        show_line_ascii(line1.data());
        show_line_ascii(line2.data());
    } else {
        row = 8;
        printLine(line1.data(), line2.data(), data[0] >> 4);
    }
    fuzz::check_only_door_codes(session.sent(), terminal);
    return 0;
}
