// The wall's own configuration keywords: MAXMESSAGES and NOPOST, those of the history and the
// posting limits, and the echomail ones, handed over by the kit's configuration reader for
// every keyword it does not know itself; and who NOPOST lets post.
#include "wall/settings.h"

#include <cstdint>
#include <cstdio>

#include "door/config.h"
#include "door/doorkit.h"
#include "kit/ascii_case.h"
#include "kit/decimal.h"
#include "kit/text_field.h"
#include "wall/history_settings.h"
#include "wall/net_settings.h"
#include "wall/quipwall.h"

namespace {

using Kind = KeywordKind;

template <std::size_t N>
bool take_whole(char (&field)[N], const KeywordValue& v) {
    kit::copy_to_field(field, v.text);
    return true;
}

template <std::size_t N>
bool add_to(std::array<std::array<char, N>, NET_REFUSED>& list, std::size_t& count, const KeywordValue& v) {
    if (count == list.size()) return false;
    kit::copy_to_field(list[count].data(), N, v.text);
    ++count;
    return true;
}

constexpr WallKeyword KEYWORDS[] = {
    {"MAXMESSAGES", Kind::count, 0, "0",
     [](const KeywordValue& v) {
         // The store only works with limits from 0 up; a negative one keeps no message.
         const std::int16_t limit = static_cast<std::int16_t>(v.number);
         maxMsgNum = limit > MAX_SLOTS ? static_cast<std::int16_t>(MAX_SLOTS) : limit < 0 ? std::int16_t{0} : limit;
         return true;
     }},
    {"NOPOST", Kind::count, 0, "0",
     [](const KeywordValue& v) {
         no_post = static_cast<std::int16_t>(v.number);
         return true;
     }},
    {"HistoryKeep", Kind::number, HISTORY_KEEP_MAX, "10000",
     [](const KeywordValue& v) {
         history_settings.keep.posts = static_cast<std::uint32_t>(v.number);
         return true;
     }},
    {"HistoryDays", Kind::number, HISTORY_DAYS_MAX, "365",
     [](const KeywordValue& v) {
         history_settings.keep.days = static_cast<std::uint32_t>(v.number);
         return true;
     }},
    {"HistoryNames", Kind::yes_no, 0, "Yes",
     [](const KeywordValue& v) {
         history_settings.names = v.yes;
         return true;
     }},
    {"PostInterval", Kind::number, POST_INTERVAL_MAX, "0",
     [](const KeywordValue& v) {
         history_settings.limits.interval_minutes = static_cast<int>(v.number);
         return true;
     }},
    {"PostsPerDay", Kind::number, POSTS_PER_DAY_MAX, "0",
     [](const KeywordValue& v) {
         history_settings.limits.per_day = static_cast<int>(v.number);
         return true;
     }},
    {"SysopLevel", Kind::number, 65535, "255",
     [](const KeywordValue& v) {
         history_settings.limits.sysop_level = static_cast<std::uint16_t>(v.number);
         return true;
     }},
    {"FtnAddress", Kind::address, 0, "",
     [](const KeywordValue& v) {
         net_settings.address = v.address;
         net_settings.has_address = true;
         return true;
     }},
    {"FtnArea", Kind::word, sizeof NetSettings::area, "", [](const KeywordValue& v) { return take_whole(net_settings.area, v); }},
    {"FtnPacketDir", Kind::text, sizeof NetSettings::packet_dir, "", [](const KeywordValue& v) { return take_whole(net_settings.packet_dir, v); }},
    {"FtnJamBase", Kind::text, sizeof NetSettings::jam_base, "", [](const KeywordValue& v) { return take_whole(net_settings.jam_base, v); }},
    {"FtnPassword", Kind::text, sizeof NetSettings::password, "", [](const KeywordValue& v) { return take_whole(net_settings.password, v); }},
    {"FtnBoardName", Kind::text, sizeof NetSettings::board_name, "", [](const KeywordValue& v) { return take_whole(net_settings.board_name, v); }},
    {"FtnImport", Kind::yes_no, 0, "No",
     [](const KeywordValue& v) {
         net_settings.import = v.yes;
         return true;
     }},
    {"FtnCharset", Kind::charset, 0, "CP437",
     [](const KeywordValue& v) {
         net_settings.charset = v.charset;
         return true;
     }},
    {"FtnRefuseBoard", Kind::list, NET_NAME, "",
     [](const KeywordValue& v) { return add_to(net_settings.refused_boards, net_settings.refused_board_count, v); }},
    {"FtnRefuseAuthor", Kind::list, ftn::POST_FROM, "",
     [](const KeywordValue& v) { return add_to(net_settings.refused_authors, net_settings.refused_author_count, v); }},
};

// The configuration reader hands the keyword over in upper case: the row whose name it is.
bool is_row(const char* keyword, const char* name) {
    for (; *keyword != '\0' && *name != '\0'; ++keyword, ++name)
        if (*keyword != kit::ascii_upper(*name)) return false;
    return *keyword == '\0' && *name == '\0';
}

std::string_view trimmed(const char* text) {
    std::string_view v(text);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
        v.remove_suffix(1);
    return v;
}

// A whole decimal number from 0 to most and nothing else; false for anything else.
bool read_number(std::string_view text, unsigned most, long& out) {
    if (text.empty()) return false;
    unsigned long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > most) return false;
    }
    out = static_cast<long>(value);
    return true;
}

bool fits_whole(std::string_view text, unsigned room) { return !text.empty() && text.size() < room; }

// The value read for the row's kind; false when it is none the keyword takes.
bool read_value(const WallKeyword& k, const char* raw, KeywordValue& v) {
    v.text = trimmed(raw);
    switch (k.kind) {
    case Kind::count: {
        // As atoi reads it after the blanks of a configuration line, kept to its low 16 bits.
        v.number = static_cast<std::int16_t>(static_cast<std::uint16_t>(kit::read_decimal(raw, " \t")));
        std::string_view digits = v.text;
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        return !digits.empty() && digits.front() >= '0' && digits.front() <= '9';
    }
    case Kind::number: return read_number(v.text, k.bound, v.number);
    case Kind::yes_no: return read_yes_no(raw, v.yes);
    case Kind::text:
    case Kind::list: return fits_whole(v.text, k.bound);
    case Kind::word: return fits_whole(v.text, k.bound) && v.text.find_first_of(" \t") == std::string_view::npos;
    case Kind::address: return ftn::parse_address(v.text, v.address);
    case Kind::charset:
        // Only the two sets a post goes out in.
        v.charset = ftn::charset_of(v.text);
        return !v.text.empty() && (v.charset == ftn::Charset::cp437 || v.charset == ftn::Charset::utf8);
    }
    return false;
}

// What the keyword takes, for the sysop told of a value it did not.
void wanted(const WallKeyword& k, char* out, std::size_t size) {
    constexpr const char* KEPT = "the setting in force stays";
    switch (k.kind) {
    case Kind::count: std::snprintf(out, size, "a number wanted, read as 0"); return;
    case Kind::number: std::snprintf(out, size, "a whole number from 0 to %u wanted, %s", k.bound, KEPT); return;
    case Kind::yes_no: std::snprintf(out, size, "Yes or No wanted, %s", KEPT); return;
    case Kind::text: std::snprintf(out, size, "1 to %u characters wanted, %s", k.bound - 1, KEPT); return;
    case Kind::word: std::snprintf(out, size, "one word of 1 to %u characters wanted, %s", k.bound - 1, KEPT); return;
    case Kind::address: std::snprintf(out, size, "an FTN address such as 99:1/100 wanted, %s", KEPT); return;
    case Kind::charset: std::snprintf(out, size, "CP437 or UTF-8 wanted, %s", KEPT); return;
    case Kind::list:
        std::snprintf(out, size, "1 to %u characters wanted, %zu lines at most; not taken", k.bound - 1, NET_REFUSED);
        return;
    }
}

}  // namespace

std::span<const WallKeyword> wall_keywords() { return KEYWORDS; }

bool wall_keyword(const char* keyword, const char* value) {
    for (const WallKeyword& k : KEYWORDS) {
        if (!is_row(keyword, k.name)) continue;
        KeywordValue v;
        const bool read = read_value(k, value, v);
        // A count is taken as atoi takes it, also when it holds no number (as 0).
        const bool taken = (read || k.kind == Kind::count) && k.fill(v);
        if (!read || !taken) {
            char what[96];
            wanted(k, what, sizeof what);
            config_unread_value(k.name, value, what);
        }
        return true;
    }
    return false;
}

void progReg(char* keyword, char* options) {
    if (keyword == nullptr || options == nullptr) return;
    wall_keyword(keyword, options);
}

bool may_post() { return od_control.user_security > static_cast<std::uint16_t>(no_post); }
