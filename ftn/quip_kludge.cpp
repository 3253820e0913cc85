// The QUIPWALL kludge's encoding: version 2 in checked parts, version 1 in one line.
#include "ftn/quip_kludge.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "ftn/pipe_codes.h"
#include "kit/text_field.h"
#include "kit/crc32.h"

namespace ftn {

namespace {

// Turns a wall post into QUIPWALL kludge texts and back. For writing, the fields are escaped and
// joined, the joined text's length and CRC-32 go into the first part's header, and the whole is
// cut to line length; the single-line form is built apart with the same escaping. For reading,
// numbered parts are put in their places, joined and checked before a field is split off. Both
// parsers decode into a local post, pass the texts through keep_texts, and copy the post out only
// on success, so a refused kludge leaves the caller's post untouched.
constexpr const char* HEX = "0123456789ABCDEF";
constexpr char SEPARATOR = '~';  // between version 2's fields
// The most bytes of the joined parts a reader takes: three fields of the record, every byte
// escaped, are well under it.
constexpr std::size_t JOINED_MOST = 4096;
// The longest joined parts (the colour, the signature, four separators, the sender and two
// lines with every byte escaped) and the fewest bytes a part holds.
constexpr std::size_t JOINED_LONGEST = 2 + 1 + 4 + 3 * (POST_FROM - 1) + 2 * 3 * (POST_LINE - 1);
// 79 less the ^A and an 18-byte header with two-digit numbers leaves 60. The longest whole is 2206
// bytes, so 2206 / 60 + 2 = 38 parts: the 2 covers the division's remainder and the first part,
// whose length and CRC leave it less room.
constexpr std::size_t PIECE_LEAST = QUIP_LINE_MOST - 1 - std::string_view("QUIPWALL: 2 99/99 ").size();
static_assert(JOINED_LONGEST <= JOINED_MOST && JOINED_LONGEST / PIECE_LEAST + 2 <= QUIP_PARTS_MOST,
              "a post of the record's fields never needs more parts than a reader takes");

enum class Version { one, two };

void escape(unsigned char c, std::string& out) {
    out.push_back('%');
    out.push_back(HEX[c >> 4]);
    out.push_back(HEX[c & 15]);
}

// Appends to out, so the caller's separators and earlier fields stay. Version 1 puts its own blank
// before each text; version 2 leaves the separator to the caller. "a b" becomes " a%20b" in
// version 1 and "a_b" in version 2, and a text that is just "-" becomes %2D in version 1 so that
// it is not read back as empty.
void encode(std::string_view text, Version v, std::string& out) {
    if (v == Version::one) {
        out.push_back(' ');
        if (text.empty()) {
            out.push_back('-');
            return;
        }
    }
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (v == Version::two && c == ' ')
            out.push_back('_');
        else if (c < 32 || c >= 127 || c == '%' || (v == Version::one && c == ' ') ||
                 (v == Version::one && c == '-' && text.size() == 1) ||
                 (v == Version::two && (c == '_' || c == SEPARATOR)))
            escape(c, out);
        else
            out.push_back(static_cast<char>(c));
    }
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Undoes encode for one token. An escape may give any byte value, controls included, so the result
// has to go through keep_texts before it reaches a post. False on a cut or non-hex escape, with
// out then holding only what came before it.
bool decode(std::string_view token, Version v, std::string& out) {
    out.clear();
    if (v == Version::one && token == "-") return true;
    for (std::size_t i = 0; i < token.size(); ++i) {
        if (token[i] != '%') {
            out.push_back(v == Version::two && token[i] == '_' ? ' ' : token[i]);
            continue;
        }
        // Both digits must lie inside the token: "%41" passes with i + 2 = 2 against size 3, "%4"
        // is refused.
        if (i + 2 >= token.size()) return false;
        const int hi = hex_value(token[i + 1]);
        const int lo = hex_value(token[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<char>(hi << 4 | lo));
        i += 2;
    }
    return true;
}

// The next token of value ended by sep, moved past (blanks before it skipped).
std::string_view next_token(std::string_view& value, char sep = ' ') {
    // Only blanks are skipped in a run. With '~' two separators side by side must give an empty
    // token, since version 2 writes an empty text as nothing at all.
    if (sep == ' ')
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    const std::size_t end = value.find(sep);
    const std::string_view token = value.substr(0, end);
    // Without a separator the token is all that is left and value becomes empty, so a caller that
    // needs the separator to be there must look for it first.
    value.remove_prefix(end == std::string_view::npos ? value.size() : end + 1);
    return token;
}

// Run after decoding, because an escape such as %0D brings a control byte back. Bytes from 128 up
// stay: they are characters of the text.
std::string without_controls(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 32 && c != 127) out.push_back(ch);
    }
    return out;
}

// The limit on digits also keeps v from overflowing. v may be changed even when the result is
// false.
bool parse_number(std::string_view token, std::size_t digits, std::size_t& v) {
    if (token.empty() || token.size() > digits) return false;
    v = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::size_t>(c - '0');
    }
    return true;
}

bool parse_colour(std::string_view token, std::int16_t& colour) {
    std::size_t v = 0;
    if (!parse_number(token, 2, v)) return false;
    // A number out of range is no reason to refuse the post: 0 or 16 to 99 gives 7. Only an empty,
    // longer or non-digit token fails.
    colour = static_cast<std::int16_t>(v >= 1 && v <= 15 ? v : 7);
    return true;
}

char letter_of(Signed how) {
    switch (how) {
    case Signed::anonymous: return 'A';
    case Signed::real_name: return 'R';
    case Signed::handle: return 'H';
    case Signed::unknown: break;
    }
    return '-';
}

// A single character other than A, R or H reads as unknown instead of failing; just the token's
// length can refuse it.
bool parse_signed(std::string_view token, Signed& how) {
    if (token.size() != 1) return false;
    switch (token[0]) {
    case 'A': how = Signed::anonymous; break;
    case 'R': how = Signed::real_name; break;
    case 'H': how = Signed::handle; break;
    default: how = Signed::unknown; break;
    }
    return true;
}

int colour_of(const WallPost& post) { return post.colour >= 1 && post.colour <= 15 ? post.colour : 7; }

// strnlen stops at the field's end, so a field filled without a NUL is still read within its
// bounds.
std::string_view text_of(const char* field, std::size_t cap) { return {field, strnlen(field, cap)}; }

// The decoded texts made safe, as the wall keeps a post from another board.
void keep_texts(const std::array<std::string, 3>& texts, WallPost& post) {
    // The sender is shown as it stands (a bar of it forms no code), so only controls go.
    kit::copy_to_field(post.from, without_controls(texts[0]));
    keep_stored(without_controls(texts[1]), post.line1, POST_LINE, POST_CHARACTERS);
    keep_stored(without_controls(texts[2]), post.line2, POST_LINE, POST_CHARACTERS);
}

}  // namespace

std::string format_quip_line(const WallPost& post) {
    std::string out(QUIPWALL_KLUDGE);
    out.append(": 1 ").append(std::to_string(colour_of(post))).push_back(' ');
    out.push_back(letter_of(post.signed_as));
    // The sender and both lines need no separator here, since version 1's encode begins each with
    // a blank: "QUIPWALL: 1 7 A Bob Hi -" for a post with an empty second line.
    encode(text_of(post.from, POST_FROM), Version::one, out);
    encode(text_of(post.line1, POST_LINE), Version::one, out);
    encode(text_of(post.line2, POST_LINE), Version::one, out);
    return out;
}

namespace {

std::uint32_t crc_of(std::string_view s) { return kit::crc32(s.data(), s.size()); }

}  // namespace

// The CRC is taken over the escaped text, before cutting, so a reader can check the joined pieces
// without decoding them.
std::vector<std::string> format_quip_kludges(const WallPost& post) {
    std::string whole = std::to_string(colour_of(post));
    whole.push_back(SEPARATOR);
    whole.push_back(letter_of(post.signed_as));
    for (const std::string_view text :
         {text_of(post.from, POST_FROM), text_of(post.line1, POST_LINE), text_of(post.line2, POST_LINE)}) {
        whole.push_back(SEPARATOR);
        encode(text, Version::two, whole);
    }
    char check[24];
    std::snprintf(check, sizeof check, " %zu %08X", whole.size(), static_cast<unsigned>(crc_of(whole)));

    // Every header holds the parts' count, in two digits so that the room it leaves is known
    // before the count is; it is filled in once the parts are cut.
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < whole.size();) {
        std::string line(QUIPWALL_KLUDGE);
        line.append(": 2 ").append(std::to_string(lines.size() + 1)).append("/00");
        if (lines.empty()) line.append(check);
        line.push_back(' ');
        // With a three-digit length the first header takes 30 bytes and leaves 48 for its piece;
        // the second takes 17 and leaves 61.
        const std::size_t room = QUIP_LINE_MOST - 1 - line.size();  // 1: the ^A
        // append stops at the end of whole, so the last piece may be shorter than room; at then
        // passes the end and the loop stops.
        line.append(whole, at, room);
        at += room;
        lines.push_back(std::move(line));
    }
    char count[3];
    std::snprintf(count, sizeof count, "%02zu", lines.size());
    // The first '/' is the header's, as the piece comes after it. A piece may hold a '/' too,
    // since encode does not escape it.
    for (std::string& line : lines) line.replace(line.find('/') + 1, 2, count);
    std::string v1 = format_quip_line(post);
    if (v1.size() + 1 <= QUIP_LINE_MOST) lines.push_back(std::move(v1));
    return lines;
}

bool parse_quip_parts(const std::vector<std::string>& values, WallPost& out) {
    std::array<std::string_view, QUIP_PARTS_MOST> pieces{};
    std::size_t parts = 0;
    std::size_t length = 0;
    std::uint32_t crc = 0;
    bool first = false;
    for (const std::string& v : values) {
        std::string_view value = v;
        // Values of another version are passed over, not refused, so the version 1 line can stand
        // among the parts.
        if (next_token(value) != "2") continue;
        std::string_view numbers = next_token(value);
        std::size_t part = 0;
        std::size_t count = 0;
        if (!parse_number(next_token(numbers, '/'), 2, part) || !parse_number(numbers, 2, count)) return false;
        if (count == 0 || count > QUIP_PARTS_MOST || part == 0 || part > count) return false;
        // All parts must name the same count; a mixture of two posts' parts is refused here if
        // their counts differ, and otherwise left to the piece and CRC checks.
        if (parts != 0 && count != parts) return false;
        parts = count;
        if (part == 1) {
            if (!parse_number(next_token(value), 4, length)) return false;
            const std::string_view hex = next_token(value);
            if (hex.size() != 8) return false;
            crc = 0;
            for (const char c : hex) {
                const int h = hex_value(c);
                if (h < 0) return false;
                // Exactly eight digits of four bits each fill the 32 bits, so no digit is shifted
                // out.
                crc = crc << 4 | static_cast<std::uint32_t>(h);
            }
            first = true;
        }
        const std::string_view piece = next_token(value);
        // A piece holds no blank, as encode writes blanks as '_', so anything after it means the
        // line was changed.
        if (piece.empty() || !value.empty()) return false;
        // The same part arriving twice is accepted when its pieces are equal; two different pieces
        // for one number refuse the whole.
        if (!pieces[part - 1].empty() && pieces[part - 1] != piece) return false;
        pieces[part - 1] = piece;
    }
    // Without part 1 there is no length or CRC to check against. This also covers an empty list
    // and one with no version 2 value.
    if (!first) return false;
    std::string whole;
    for (std::size_t i = 0; i < parts; ++i) {
        // An empty slot is a part that never came. The size is tested before appending, so whole
        // never grows past JOINED_MOST.
        if (pieces[i].empty() || whole.size() + pieces[i].size() > JOINED_MOST) return false;
        whole.append(pieces[i]);
    }
    if (whole.size() != length || crc_of(whole) != crc) return false;

    std::string_view rest = whole;
    WallPost post;
    if (!parse_colour(next_token(rest, SEPARATOR), post.colour)) return false;
    if (!parse_signed(next_token(rest, SEPARATOR), post.signed_as)) return false;
    std::array<std::string, 3> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const bool last = i + 1 == texts.size();
        // The sender and the first line must each end in a separator, and the second line may hold
        // none, which makes exactly five fields. "7~A~Bob~Hi~" is complete with an empty second
        // line; "7~A~Bob~Hi" is refused.
        if (!last && rest.find(SEPARATOR) == std::string_view::npos) return false;
        const std::string_view token = last ? rest : next_token(rest, SEPARATOR);
        if (last && token.find(SEPARATOR) != std::string_view::npos) return false;
        if (!decode(token, Version::two, texts[i])) return false;
    }
    keep_texts(texts, post);
    out = post;
    return true;
}

bool parse_quip_kludge(std::string_view value, WallPost& out) {
    if (next_token(value) != "1") return false;
    WallPost post;
    if (!parse_colour(next_token(value), post.colour)) return false;
    if (!parse_signed(next_token(value), post.signed_as)) return false;
    std::array<std::string, 3> texts;
    for (std::string& text : texts) {
        const std::string_view token = next_token(value);
        // An empty token means a field is missing, because version 1 writes an empty text as "-".
        if (token.empty() || !decode(token, Version::one, text)) return false;
    }
    // A sixth field after the version refuses the value; blanks at the end do not.
    if (!next_token(value).empty()) return false;
    keep_texts(texts, post);
    out = post;
    return true;
}

}  // namespace ftn
