// The history's and the posting limits' keywords: HistoryKeep, HistoryDays, HistoryNames,
// PostInterval, PostsPerDay and SysopLevel.
#include "wall/history_settings.h"

#include <cstring>

// Holds the one set of history and posting-limit values and fills it from keywords.
// history_keyword picks the setting and hands the text to read_number or read_yes_no, which store
// a result only when the whole text is valid. A known keyword therefore returns true even when its
// value was refused.
HistorySettings history_settings;

namespace {

// A whole decimal number from 0 to max, blanks around it allowed; false for anything else.
bool read_number(const char* text, unsigned max, unsigned& out) {
    while (*text == ' ' || *text == '\t') ++text;
    // At least one digit is required, so blank text and signs, as in "-5", are refused.
    if (*text < '0' || *text > '9') return false;
    unsigned long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + static_cast<unsigned>(*text - '0');
        // Tested at each digit, so value cannot overflow however long the text is: with max 1000,
        // "10000" is refused at its fifth digit.
        if (value > max) return false;
    }
    while (*text == ' ' || *text == '\t') ++text;
    // Anything after the number but blanks refuses it all, as in "12x" or "12 5".
    if (*text != '\0') return false;
    out = static_cast<unsigned>(value);
    return true;
}

}  // namespace

bool read_yes_no(const char* text, bool& out) {
    while (*text == ' ' || *text == '\t') ++text;
    // Room for three letters and the closing NUL, which the zero fill supplies.
    char word[4] = {};
    std::size_t n = 0;
    for (; text[n] != '\0' && text[n] != ' ' && text[n] != '\t'; ++n) {
        if (n == 3) return false;  // longer than any of the words
        word[n] = static_cast<char>(text[n] >= 'a' && text[n] <= 'z' ? text[n] - 'a' + 'A' : text[n]);
    }
    // A second word refuses the value: "NO WAY" is not taken as NO.
    for (const char* rest = text + n; *rest != '\0'; ++rest)
        if (*rest != ' ' && *rest != '\t') return false;
    for (const char* yes : {"", "YES", "ON", "1"}) {
        if (std::strcmp(word, yes) != 0) continue;
        out = true;
        return true;
    }
    for (const char* no : {"NO", "OFF", "0"}) {
        if (std::strcmp(word, no) != 0) continue;
        out = false;
        return true;
    }
    return false;
}

bool history_keyword(const char* keyword, const char* options) {
    HistorySettings& s = history_settings;
    unsigned n = 0;
    if (std::strcmp(keyword, "HISTORYKEEP") == 0) {
        if (read_number(options, HISTORY_KEEP_MAX, n)) s.keep.posts = n;
    } else if (std::strcmp(keyword, "HISTORYDAYS") == 0) {
        if (read_number(options, HISTORY_DAYS_MAX, n)) s.keep.days = n;
    } else if (std::strcmp(keyword, "HISTORYNAMES") == 0) {
        read_yes_no(options, s.names);
    } else if (std::strcmp(keyword, "POSTINTERVAL") == 0) {
        if (read_number(options, POST_INTERVAL_MAX, n)) s.limits.interval_minutes = static_cast<int>(n);
    } else if (std::strcmp(keyword, "POSTSPERDAY") == 0) {
        if (read_number(options, POSTS_PER_DAY_MAX, n)) s.limits.per_day = static_cast<int>(n);
    } else if (std::strcmp(keyword, "SYSOPLEVEL") == 0) {
        // 65535 is the most 16 bits hold, so the cast loses nothing.
        if (read_number(options, 65535, n)) s.limits.sysop_level = static_cast<std::uint16_t>(n);
    } else {
        return false;
    }
    return true;
}
