// Remote text into the PC set. UTF-8 goes through the kit's own table of the PC set's
// characters, the one a UTF-8 caller's typing goes through, so that an é from the network and
// one typed on the door end as the same byte.
#include "ftn/remote_text.h"

#include "kit/utf8.h"

namespace ftn {

namespace {

constexpr unsigned char ESC = 27;

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
        if (x != y) return false;
    }
    return true;
}

// The length of the UTF-8 sequence whose lead byte is c, 0 for a byte that leads none.
std::size_t utf8_length(unsigned char c) {
    if (c >= 0xC2 && c <= 0xDF) return 2;
    if (c >= 0xE0 && c <= 0xEF) return 3;
    if (c >= 0xF0 && c <= 0xF4) return 4;
    return 0;
}

// Past an escape sequence that begins at s[i] (ESC): CSI parameters and intermediates up to
// the final byte, or the one byte after a lone ESC.
std::size_t skip_escape(std::string_view s, std::size_t i) {
    ++i;
    if (i >= s.size()) return i;
    if (s[i] != '[') return i + 1;
    ++i;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i++]);
        if (c >= 0x40 && c <= 0x7E) break;
        if (c < 0x20 || c > 0x7E) break;  // not a sequence after all: stop at the oddity
    }
    return i;
}

}  // namespace

Charset charset_of(std::string_view chrs) {
    const std::string_view name = chrs.substr(0, chrs.find(' '));
    if (name.empty() || equal_nocase(name, "CP437") || equal_nocase(name, "IBMPC") ||
        equal_nocase(name, "PC-8"))
        return Charset::cp437;
    if (equal_nocase(name, "UTF-8") || equal_nocase(name, "UTF8")) return Charset::utf8;
    if (equal_nocase(name, "LATIN-1") || equal_nocase(name, "ISO-8859-1")) return Charset::latin1;
    if (equal_nocase(name, "ASCII")) return Charset::cp437;
    return Charset::unknown;
}

std::string to_pc_text(std::string_view s, Charset set) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ESC) {
            i = skip_escape(s, i);
            continue;
        }
        if (c == '\t') {
            out.push_back(' ');
            ++i;
            continue;
        }
        if (c < 32 || c == 127) {
            ++i;
            continue;
        }
        if (c < 128) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        switch (set) {
        case Charset::cp437:
            out.push_back(static_cast<char>(c));
            ++i;
            break;
        case Charset::unknown:
            ++i;
            break;
        case Charset::latin1: {
            const unsigned char seq[2] = {static_cast<unsigned char>(0xC0 | c >> 6),
                                          static_cast<unsigned char>(0x80 | (c & 0x3F))};
            if (const unsigned char pc = kit::utf8_to_cp437(seq, 2)) out.push_back(static_cast<char>(pc));
            ++i;
            break;
        }
        case Charset::utf8: {
            const std::size_t n = utf8_length(c);
            bool whole = n > 0 && i + n <= s.size();
            for (std::size_t k = 1; whole && k < n; ++k)
                whole = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
            if (!whole) {
                ++i;  // a stray byte: nothing, and the next byte is read as itself
                break;
            }
            const unsigned char pc =
                kit::utf8_to_cp437(reinterpret_cast<const unsigned char*>(s.data() + i), n);
            if (pc != 0) out.push_back(static_cast<char>(pc));
            i += n;
            break;
        }
        }
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out.erase(0, first);
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

std::int64_t written_utc(std::int64_t local, bool has_zone, int zone_minutes, std::int64_t now) {
    const std::int64_t utc = has_zone ? local - static_cast<std::int64_t>(zone_minutes) * 60 : local;
    return utc > now ? now : utc;
}

}  // namespace ftn
