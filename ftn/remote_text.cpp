// Remote text into the PC set. UTF-8 goes through the kit's own table of the PC set's
// characters, the one a UTF-8 caller's typing goes through, so that an é from the network and
// one typed on the door end as the same byte.
//
// Control functions are read as ECMA-48 (ISO 6429) delimits them, so that nothing of one is
// left to show as text:
// - ESC, intermediate bytes 0x20-0x2F, a final byte 0x30-0x7E (ESC c, ESC ( B, ESC 7).
// - CSI (ESC [) with parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, a final 0x40-0x7E; a
//   byte outside these ends it where it stands and is read on as itself.
// - The control strings OSC (ESC ]), DCS (ESC P), SOS (ESC X), PM (ESC ^) and APC (ESC _): up to
//   and with their ST (ESC \), or BEL (which terminals take as OSC's end), CAN or SUB (which
//   abort one); another ESC ends one before itself, and so does the end of the line.
// - The same in their 8-bit forms, C1 bytes 0x80-0x9F (0x9B CSI, 0x9D OSC, 0x90 DCS, 0x98 SOS,
//   0x9E PM, 0x9F APC, 0x9C ST, the rest single functions), but only in the sets where those
//   bytes are C1 controls: ISO 8859-1, and UTF-8 as U+0080-U+009F. In the DOS code pages the
//   same bytes are letters (CP437's Ç ü é, CP866's А-Я) and are decoded as letters; in ASCII
//   or an unknown set they are not known to be either, and each becomes a mark rather than
//   swallow the text after it.
#include "ftn/remote_text.h"

#include "ftn/pc_letters.h"
#include "kit/ascii_case.h"

namespace ftn {

namespace {

constexpr unsigned char ESC = 0x1B;
constexpr unsigned char BEL = 0x07;
constexpr unsigned char CAN = 0x18;
constexpr unsigned char SUB = 0x1A;

bool any_of(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view n : names)
        if (kit::ascii_iequal(name, n)) return true;
    return false;
}

bool c1_controls(Charset set) { return set == Charset::latin1 || set == Charset::utf8; }

// The C1 control at s[i] in set, as its 7-bit form's second byte (0x9B CSI as '['), with its
// length in bytes; 0 when there is none.
unsigned char c1_at(std::string_view s, std::size_t i, Charset set, std::size_t& length) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (set == Charset::latin1 && c >= 0x80 && c <= 0x9F) {
        length = 1;
        return static_cast<unsigned char>(c - 0x40);
    }
    if (set == Charset::utf8 && c == 0xC2 && i + 1 < s.size()) {
        const auto next = static_cast<unsigned char>(s[i + 1]);
        if (next >= 0x80 && next <= 0x9F) {
            length = 2;
            return static_cast<unsigned char>(next - 0x40);
        }
    }
    return 0;
}

bool string_introducer(unsigned char c) { return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_'; }

// Past a control string's body from s[i] to its end (see above).
std::size_t skip_string(std::string_view s, std::size_t i, Charset set) {
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == BEL || c == CAN || c == SUB) return i + 1;
        if (c == ESC) return i + 1 < s.size() && s[i + 1] == '\\' ? i + 2 : i;
        std::size_t length = 0;
        if (c1_controls(set) && c1_at(s, i, set, length) == '\\') return i + length;
        ++i;
    }
    return i;
}

// Past a CSI's parameters, intermediates and final byte from s[i].
std::size_t skip_csi(std::string_view s, std::size_t i) {
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x40 && c <= 0x7E) return i + 1;
        if (c < 0x20 || c > 0x3F) return i;
        ++i;
    }
    return i;
}

// Past the control function whose 7-bit form's second byte is second, its body from s[i].
std::size_t skip_after(std::string_view s, std::size_t i, unsigned char second, Charset set) {
    if (second == '[') return skip_csi(s, i);
    if (string_introducer(second)) return skip_string(s, i, set);
    return i;
}

// Past the escape sequence that begins at s[i] (ESC).
std::size_t skip_escape(std::string_view s, std::size_t i, Charset set) {
    ++i;
    if (i >= s.size()) return i;
    const auto second = static_cast<unsigned char>(s[i]);
    if (second == '[' || string_introducer(second)) return skip_after(s, i + 1, second, set);
    while (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x20 && static_cast<unsigned char>(s[i]) <= 0x2F) ++i;
    if (i < s.size() && static_cast<unsigned char>(s[i]) >= 0x30 && static_cast<unsigned char>(s[i]) <= 0x7E) return i + 1;
    return i;  // ESC before a control or a byte from 128 up: the ESC alone
}

// The UTF-8 character at s[i] and its length, or 0 for none valid (a stray or cut byte, an
// overlong form, a surrogate).
std::size_t utf8_at(std::string_view s, std::size_t i, char32_t& u) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        u = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        u = c & 0x07;
    } else {
        return 0;
    }
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        u = u << 6 | (b & 0x3F);
    }
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (u < least || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

Charset charset_of(std::string_view chrs) {
    while (!chrs.empty() && chrs.front() == ' ') chrs.remove_prefix(1);
    const std::string_view name = chrs.substr(0, chrs.find(' '));
    if (name.empty() || any_of(name, {"CP437", "IBMPC", "PC-8", "IBM437"})) return Charset::cp437;
    if (any_of(name, {"CP850", "IBM850"})) return Charset::cp850;
    if (any_of(name, {"CP865", "IBM865"})) return Charset::cp865;
    if (any_of(name, {"CP866", "IBM866", "+7_FIDO"})) return Charset::cp866;
    if (any_of(name, {"LATIN-1", "ISO-8859-1", "ISO8859-1", "LATIN1"})) return Charset::latin1;
    if (any_of(name, {"UTF-8", "UTF8"})) return Charset::utf8;
    if (any_of(name, {"ASCII", "US-ASCII"})) return Charset::ascii;
    return Charset::unknown;
}

std::string to_pc_text(std::string_view s, Charset set) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == ESC) {
            i = skip_escape(s, i, set);
            continue;
        }
        std::size_t length = 0;
        if (c1_controls(set)) {
            if (const unsigned char second = c1_at(s, i, set, length)) {
                i = skip_after(s, i + length, second, set);
                continue;
            }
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
        ++i;
        switch (set) {
        case Charset::cp437: out.push_back(static_cast<char>(c)); break;
        case Charset::cp850: append_pc(code_page_char(CodePage::cp850, c), out); break;
        case Charset::cp865: append_pc(code_page_char(CodePage::cp865, c), out); break;
        case Charset::cp866: append_pc(code_page_char(CodePage::cp866, c), out); break;
        case Charset::latin1: append_pc(c, out); break;
        case Charset::ascii:
        case Charset::unknown: out.push_back(PC_MARK); break;
        case Charset::utf8: {
            char32_t u = 0;
            if (const std::size_t n = utf8_at(s, i - 1, u)) {
                append_pc(u, out);
                i += n - 1;
            } else {
                // One mark for a character cut short (its lead and what came of it), one for
                // each stray byte; the byte that cut it is read as itself.
                out.push_back(PC_MARK);
                const std::size_t lead_of = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                for (std::size_t k = 1; k < lead_of && i < s.size() &&
                                        (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80;
                     ++k)
                    ++i;
            }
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
