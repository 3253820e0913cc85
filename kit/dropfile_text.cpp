// Reading text drop files line by line, and the value readers and bounded field setters that
// every format shares.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "kit/control.h"
#include "kit/dropfile_formats.h"
#include "kit/regular_file.h"
#include "kit/text_field.h"

namespace kit::drop {

namespace {

// Turns a file into trimmed lines and those lines into bounded od_control fields. read_text
// collects bytes and end_line closes each line; the format readers then pass single lines through
// the number and word readers to the setters. A value out of range is either clamped or ignored,
// depending on the setter. The caller's line has its own path: line_speed reports an unusable rate
// through line_unusable, and set_line stores the result.
bool blank(char c) { return c == ' ' || c == '\t'; }

long clamp(long value, long low, long high) { return value < low ? low : value > high ? high : value; }

// Ends the line being collected: trailing CR and blanks go.
void end_line(TextFile& text, std::size_t len) {
    // The index is not checked here, so callers must make sure count is below max_lines; len is at
    // most line_cap - 1, which leaves room for the terminator.
    char* line = text.lines[text.count].data();
    while (len > 0 && (line[len - 1] == '\r' || blank(line[len - 1]))) --len;
    line[len] = '\0';
    ++text.count;
}

}  // namespace

bool read_text(const char* path, TextFile& text) {
    text.count = 0;
    std::FILE* f = kit::read_regular(path);
    if (!f) return false;
    std::size_t len = 0;
    // Set by any byte since the last LF, even a dropped one: a last line without an LF is still
    // counted, while a file ending in LF gains no extra empty line.
    bool open_line = false;
    long bytes = 0;
    int c;
    while (text.count < TextFile::max_lines && bytes < TextFile::max_bytes && (c = std::fgetc(f)) != EOF) {
        ++bytes;
        if (c == 0x1A) break;
        if (c == '\n') {
            end_line(text, len);
            len = 0;
            open_line = false;
            continue;
        }
        open_line = true;
        // A byte beyond the line's room is dropped; the rest of the line is skipped that way.
        if (len + 1 < TextFile::line_cap) text.lines[text.count][len++] = static_cast<char>(c);
    }
    if (open_line && text.count < TextFile::max_lines) end_line(text, len);
    std::fclose(f);
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool istarts(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && ascii_iequal(s.substr(0, prefix.size()), prefix);
}

bool lead_number(std::string_view s, long& value) {
    s = trim(s);
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s.front() < '0' || s.front() > '9') return false;
    long v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        int digit = c - '0';
        // Tests before multiplying, as signed overflow is undefined. With a 32-bit long,
        // 2147483648 reaches v = 214748364 and digit 8; the limit is 2147483639 / 10 = 214748363,
        // so v becomes LONG_MAX and stays there for further digits.
        v = v > (LONG_MAX - digit) / 10 ? LONG_MAX : v * 10 + digit;
    }
    value = negative ? -v : v;
    return true;
}

bool is_integer(std::string_view s) {
    s = trim(s);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

long com_number(std::string_view s) {
    s = trim(s);
    if (!istarts(s, "COM")) return -1;
    s.remove_prefix(3);
    if (!s.empty() && s.back() == ':') s.remove_suffix(1);
    // is_integer would accept a sign, so "COM-1" is refused here first; "COM2:" gives 2.
    if (s.empty() || s.front() == '-' || s.front() == '+' || !is_integer(s)) return -1;
    long n = 0;
    lead_number(s, n);
    return n;
}

int true_false(std::string_view s) {
    s = trim(s);
    if (ascii_iequal(s, "TRUE")) return 1;
    if (ascii_iequal(s, "FALSE")) return 0;
    return -1;
}

void set_text(char* field, std::size_t cap, std::string_view s) { kit::copy_to_field(field, cap, trim(s)); }

void set_joined(char* field, std::size_t cap, std::string_view first, std::string_view last) {
    first = trim(first);
    last = trim(last);
    std::array<char, 2 * TextFile::line_cap> joined{};
    std::size_t n = 0;
    for (std::string_view part : {first, last}) {
        // Needs room for a blank, one character and the terminator. Two full lines still fit: 127
        // + 1 + 127 = 255 of the 256 bytes.
        if (part.empty() || n + 2 >= joined.size()) continue;
        if (n > 0) joined[n++] = ' ';
        std::size_t take = part.size() < joined.size() - 1 - n ? part.size() : joined.size() - 1 - n;
        std::memcpy(joined.data() + n, part.data(), take);
        n += take;
    }
    set_text(field, cap, std::string_view(joined.data(), n));
}

void set_count(std::uint16_t& field, std::string_view s) {
    long n = 0;
    // Out of range is ignored, not clamped: 70000 leaves the field unchanged.
    if (lead_number(s, n) && n >= 0 && n <= 65535) field = static_cast<std::uint16_t>(n);
}

void set_security(long value) { od_control.user_security = static_cast<std::uint16_t>(clamp(value, 0, 65535)); }

void set_minutes(long value) { od_control.user_timelimit = static_cast<int>(clamp(value, 0, 99999)); }

void set_screen_length(long value) {
    // 127 is the most a signed char holds; other values keep the length already set.
    if (value >= 1 && value <= 127) od_control.user_screen_length = static_cast<char>(value);
}

void set_node(long value) {
    if (value >= 1 && value <= 65535) od_control.od_node = static_cast<int>(value);
}

namespace {
// A file's text as a message shows it: printable ASCII only, cut short.
void shown_text(std::string_view text, char* out, std::size_t cap) {
    constexpr std::size_t most = 24;
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && n + 1 < cap; ++i) {
        // With the 32-byte buffer of line_unusable, 24 characters, three dots and the terminator
        // take 28.
        if (i == most) {
            for (int dot = 0; dot < 3 && n + 1 < cap; ++dot) out[n++] = '.';
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        out[n++] = c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    out[n] = '\0';
}
}  // namespace

void line_unusable(const TextFile& t, int n, const char* file, const char* wanted) {
    std::array<char, 160> why{};
    // line() gives an empty view for both a missing and a blank line; has() tells them apart for
    // the message.
    if (!t.has(n)) {
        std::snprintf(why.data(), why.size(), "%s ends before line %d, %s", file, n, wanted);
    } else {
        std::array<char, 32> text{};
        shown_text(trim(t.line(n)), text.data(), text.size());
        std::snprintf(why.data(), why.size(), "%s line %d is \"%s\", not %s", file, n, text.data(), wanted);
    }
    dropfile_line_refuse(why.data());
}

long line_speed(const TextFile& t, int n, const char* file, const char* local_hint) {
    long rate = 0;
    // A returned 0 can mean a local session or a refused value; only the second is reported.
    if (t.has(n) && lead_number(t.line(n), rate) && rate >= 0) return rate;
    std::array<char, 96> wanted{};
    std::snprintf(wanted.data(), wanted.size(), "the caller's line speed (%s)", local_hint);
    line_unusable(t, n, file, wanted.data());
    return 0;
}

void set_line(long baud, long com) {
    // COM1 becomes port 0 and COM256 port 255, the top of the 8-bit field; 0 and -1 leave the port
    // alone.
    if (com >= 1 && com <= 256) od_control.port = static_cast<std::uint8_t>(com - 1);
    // Within the field's 32 bits, compared as long long: where long is 32 bits wide, the
    // field's top is no long, and as one it would turn the limit into -1.
    od_control.baud = com == 0 ? 0 : static_cast<std::uint32_t>(std::clamp<long long>(baud, 0, 0xFFFFFFFFLL));
}

}  // namespace kit::drop
