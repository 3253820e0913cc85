// The QUIPWALL kludge's encoding.
#include "ftn/quip_kludge.h"

#include <array>
#include <cstring>

#include "ftn/pipe_codes.h"
#include "kit/text_field.h"

namespace ftn {

namespace {

// Writes a wall post as one line of blank-separated fields and reads such a line back. Both sides
// take the fields in the same fixed order, so a change to one needs the same change to the other.
// Encoding leaves no blank inside a text, which is what lets blanks part the fields. Reading fills
// a local post, and the caller's is written only once the whole line is accepted.
constexpr const char* HEX = "0123456789ABCDEF";

void encode(std::string_view text, std::string& out) {
    out.push_back(' ');
    if (text.empty()) {
        out.push_back('-');
        return;
    }
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A text that is one dash is escaped because a bare dash means an empty text; "a-b" keeps
        // its dash. "5% up" goes out as 5%25%20up.
        if (c <= 32 || c >= 127 || c == '%' || (c == '-' && text.size() == 1)) {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 15]);
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool decode(std::string_view token, std::string& out) {
    out.clear();
    if (token == "-") return true;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            out.push_back(token[i]);
            continue;
        }
        // Both digits must lie inside the token: %41 gives A, while a token ending in %4 is
        // refused.
        if (i + 2 >= token.size()) return false;
        const int hi = hex_value(token[i + 1]);
        const int lo = hex_value(token[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    return true;
}

// The next blank-separated token of value, moved past.
std::string_view next_token(std::string_view& value) {
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    const std::size_t end = value.find(' ');
    const std::string_view token = value.substr(0, end);
    value.remove_prefix(end == std::string_view::npos ? value.size() : end);
    return token;
}

std::string without_controls(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // Taken as unsigned so that bytes from 128 up are kept; as negative chars they would fall
        // below 32 and be dropped.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c != 127) out.push_back(ch);
    }
    return out;
}

bool parse_colour(std::string_view token, std::int16_t& colour) {
    // Two digits at most keep v to 99. A number out of range is replaced, not refused: 0 and 16
    // give 7, while 123 or x fails the whole line.
    if (token.empty() || token.size() > 2) return false;
    int v = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    colour = static_cast<std::int16_t>(v >= 1 && v <= 15 ? v : 7);
    return true;
}

}  // namespace

std::string format_quip_kludge(const WallPost& post) {
    std::string out(QUIPWALL_KLUDGE);
    out.append(": 1 ");
    const int colour = post.colour >= 1 && post.colour <= 15 ? post.colour : 7;
    out.append(std::to_string(colour));
    out.push_back(' ');
    out.push_back(static_cast<char>(post.signed_as));
    encode({post.from, strnlen(post.from, POST_FROM)}, out);
    encode({post.line1, strnlen(post.line1, POST_LINE)}, out);
    encode({post.line2, strnlen(post.line2, POST_LINE)}, out);
    return out;
}

bool parse_quip_kludge(std::string_view value, WallPost& out) {
    if (next_token(value) != "1") return false;
    WallPost post;
    if (!parse_colour(next_token(value), post.colour)) return false;
    const std::string_view sign = next_token(value);
    if (sign.size() != 1) return false;
    switch (sign[0]) {
    case 'A': post.signed_as = Signed::anonymous; break;
    case 'R': post.signed_as = Signed::real_name; break;
    case 'H': post.signed_as = Signed::handle; break;
    default: post.signed_as = Signed::unknown; break;
    }
    std::array<std::string, 3> texts;
    for (std::string& text : texts) {
        const std::string_view token = next_token(value);
        // An empty token means the line ran out of fields, since an empty text is still written as
        // a dash.
        if (token.empty() || !decode(token, text)) return false;
    }
    if (!next_token(value).empty()) return false;
    // The sender is shown as it stands (a bar of it forms no code), so only controls go.
    kit::copy_to_field(post.from, without_controls(texts[0]));
    // Controls must go before the bars are judged: |%014| decodes with a byte 1 inside it, and
    // dropping that byte afterwards would leave the code |4| unchecked.
    keep_stored(without_controls(texts[1]), post.line1, POST_LINE, POST_CHARACTERS);
    keep_stored(without_controls(texts[2]), post.line2, POST_LINE, POST_CHARACTERS);
    out = post;
    return true;
}

}  // namespace ftn
