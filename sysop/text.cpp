// The wall's texts for the sysop: the PC character set to UTF-8 and back, and stored lines
// read as the full-screen wall shows them (colour codes taken out, or as runs of one attribute).
#include "kit/cp437.h"
#include "kit/utf8.h"
#include "sysop/sysop.h"
#include "wall/stored_line.h"

namespace sysop {
namespace {

// One UTF-8 character from s at i (moved past it); -1 when the bytes are not UTF-8.
long next_code_point(std::string_view s, std::size_t& i) {
    const auto b = static_cast<unsigned char>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return -1;
    long cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace

std::string utf8_of(std::string_view cp437) {
    std::string out;
    for (char c : cp437) out += kit::cp437_utf8(static_cast<unsigned char>(shown_char(c)));
    return out;
}

bool cp437_of(std::string_view utf8, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t start = i;
        const long cp = next_code_point(utf8, i);
        if (cp < 0) return false;
        if (cp >= 32 && cp < 127) {
            out += static_cast<char>(cp);
            continue;
        }
        // As the door takes a UTF-8 caller's typing: never a control byte or DEL.
        const unsigned char b =
            kit::utf8_to_cp437(reinterpret_cast<const unsigned char*>(utf8.data() + start), i - start);
        if (b == 0) return false;
        out += static_cast<char>(b);
    }
    return true;
}

std::string without_codes(const char* line) {
    Pen pen = message_pen(0);
    std::string out;
    for (const Run& run : runs_of(line, pen)) out += run.text;
    return out;
}

std::vector<Run> runs_of(const char* line, Pen& pen) {
    std::vector<Run> runs;
    walk_shown_line(
        line, [&](int value) { pen.colour = value; },
        [&](int, char shown) {
            // Each cell is drawn in the pen's colour; with none set, in what the terminal shows.
            if (pen.colour != -1) pen.shown = pen.colour & 0xFF;
            if (runs.empty() || runs.back().attr != pen.shown) runs.push_back({std::string(), pen.shown});
            runs.back().text += shown;
        });
    return runs;
}

}  // namespace sysop
