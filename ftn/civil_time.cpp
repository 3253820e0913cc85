// Calendar arithmetic (days from the civil date and back, the proleptic Gregorian calendar)
// and the packet's date text.
#include "ftn/civil_time.h"

#include <array>
#include <cstdio>

namespace ftn {

namespace {

// Checks and converts calendar fields by arithmetic alone, and reads and writes the fixed texts
// that carry them. The parsers share one cursor, at, which each small reader moves past what it
// took, and they set their result only once the whole text has been accepted. A packet date goes
// through the readers, gets its century and is then checked against the calendar, while to_seconds
// and the formatters take the fields as given.
constexpr std::array<std::string_view, 12> MONTHS{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Counts years from March, so that the leap day falls at a year's end, in eras of 400 years or
// 146097 days. 1 January 1970 counts as year 1969: era 4, year 369 of it, day 306, which gives
// 584388 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    // Division rounds towards zero, so a negative year is lowered by 399 first: year -1 falls in
    // era -1, and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; valid tests it before calling here.
int days_in_month(int y, int m) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[static_cast<std::size_t>(m - 1)];
}

// A run of exactly n digits at text[at], moved past.
bool digits(std::string_view text, std::size_t& at, std::size_t n, int& out) {
    if (at + n > text.size()) return false;
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    at += n;
    out = v;
    return true;
}

// One or two digits (a day written " 5" or "5" by some programs).
bool day_digits(std::string_view text, std::size_t& at, int& out) {
    while (at < text.size() && text[at] == ' ') ++at;
    // A failed try leaves at where it was, so "5 Dec" fails for two digits at the blank and is
    // read again as one.
    if (digits(text, at, 2, out)) return true;
    return digits(text, at, 1, out);
}

// At least one blank is required, but any number is taken, which lets one parser read both the
// double blank before the time and a single one.
bool blanks(std::string_view text, std::size_t& at) {
    const std::size_t from = at;
    while (at < text.size() && text[at] == ' ') ++at;
    return at > from;
}

// Matches the exact case only: "Dec" is found, "DEC" is not.
bool month_name(std::string_view text, std::size_t& at, int& month) {
    if (at + 3 > text.size()) return false;
    const std::string_view name = text.substr(at, 3);
    for (std::size_t i = 0; i < MONTHS.size(); ++i)
        if (name == MONTHS[i]) {
            month = static_cast<int>(i) + 1;
            at += 3;
            return true;
        }
    return false;
}

// Hours, minutes and seconds have no lower test, since digits never gives a negative number. A
// leap second, 60, is refused.
bool valid(const CivilTime& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= days_in_month(t.year, t.month) &&
           t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

}  // namespace

// The day count is 64 bits wide, so the product does not overflow an int. 2 January 1970 01:00:00
// gives 86400 + 3600 = 90000.
std::int64_t to_seconds(const CivilTime& t) {
    return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}


bool parse_packet_date(std::string_view text, CivilTime& out) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    std::size_t at = 0;
    CivilTime t;
    // The older form begins with the day of the week.
    if (text.size() > 3 && text[0] >= 'A' && text[0] <= 'Z') {
        at = 3;
        if (!blanks(text, at)) return false;
    }
    int yy = 0;
    if (!day_digits(text, at, t.day) || !blanks(text, at) || !month_name(text, at, t.month) ||
        !blanks(text, at) || !digits(text, at, 2, yy) || !blanks(text, at) ||
        !digits(text, at, 2, t.hour) || at >= text.size() || text[at++] != ':' ||
        !digits(text, at, 2, t.minute))
        return false;
    // Seconds may be missing and are then 0, but nothing else may follow the minutes.
    if (at < text.size()) {
        if (text[at++] != ':' || !digits(text, at, 2, t.second) || at != text.size()) return false;
    }
    // The century is set before valid runs, because 29 February depends on it: "29 Feb 00" is in
    // 2000 and passes. 80 gives 1980, 79 gives 2079.
    t.year = yy >= 80 ? 1900 + yy : 2000 + yy;
    if (!valid(t)) return false;
    out = t;
    return true;
}

void format_packet_date(const CivilTime& t, char (&out)[20]) {
    // A month out of range is written as Jan, to keep the index within the table.
    const int month = t.month >= 1 && t.month <= 12 ? t.month : 1;
    const auto two = [&](std::size_t at, int v) {
        // Keeps two digits whatever comes in, so the text's length is fixed: 2026 is written 26, a
        // negative number 00.
        v = v < 0 ? 0 : v % 100;
        out[at] = static_cast<char>('0' + v / 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, t.day);
    out[2] = ' ';
    for (std::size_t i = 0; i < 3; ++i) out[3 + i] = MONTHS[static_cast<std::size_t>(month - 1)][i];
    out[6] = ' ';
    two(7, t.year);
    out[9] = ' ';
    out[10] = ' ';
    two(11, t.hour);
    out[13] = ':';
    two(14, t.minute);
    out[16] = ':';
    two(17, t.second);
    out[19] = '\0';
}

bool parse_tzutc(std::string_view text, int& minutes) {
    int sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    std::size_t at = 0;
    int hh = 0;
    int mm = 0;
    if (!digits(text, at, 2, hh) || !digits(text, at, 2, mm) || at != text.size() || hh > 14 ||
        mm > 59)
        return false;
    // The sign covers hours and minutes together: "-0530" gives -(5 * 60 + 30) = -330.
    minutes = sign * (hh * 60 + mm);
    return true;
}

void format_tzutc(int minutes, char (&out)[6]) {
    const int a = minutes < 0 ? -minutes : minutes;
    // The hours are cut to two digits, so sign, four digits and NUL fill at most the 6 bytes. -330
    // is split as 330, into 5 and 30, and written "-0530".
    std::snprintf(out, sizeof out, minutes < 0 ? "-%02d%02d" : "%02d%02d", a / 60 % 100, a % 60);
}

}  // namespace ftn
