// The sysop's tool on the wall's history: its posts read within a range of days, listed for
// the sysop (with the callers' names the history records for the sysop alone), and made into
// what the exports show, the web site's pages among them.
#include <cstdio>
#include <ctime>

#include "sysop/sysop.h"
#include "history/record.h"

namespace sysop {
namespace {

// The number comes from the history record by way of post_of, so it may be one the enum does not
// list; such a value matches no case and ends at "not known", as unknown does.
const char* signed_as(int how) {
    switch (static_cast<ftn::Signed>(how)) {
    case ftn::Signed::anonymous: return "anonymous";
    case ftn::Signed::real_name: return "real name";
    case ftn::Signed::handle: return "handle";
    case ftn::Signed::unknown: break;
    }
    return "not known";
}

std::string local_time(std::int64_t t) {
    const std::time_t when = static_cast<std::time_t>(t);
    const std::tm* tm = std::localtime(&when);
    char out[32] = {};
    if (tm == nullptr || std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", tm) == 0) return "?";
    return out;
}

}  // namespace

// Turns a day into local midnight, or the midnight after it when next is set, so that a range
// given by its last day can take in that whole day. On false, out keeps its earlier value.
bool day_start(const std::string& text, bool next, std::int64_t& out) {
    int year = 0, month = 0, day = 0;
    char end = 0;
    // The %c must find nothing: a count of 3 means the text ended right after the day.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3 ||
        text[4] != '-' || text[7] != '-' || month < 1 || month > 12 || day < 1 || day > 31 || year < 1970)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    // mktime carries a day past the month's end into the next month: 2024-01-31 with next becomes
    // 32 January, which is 1 February.
    tm.tm_mday = day + (next ? 1 : 0);
    // Lets mktime work out whether summer time holds on that day.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    out = static_cast<std::int64_t>(t);
    return true;
}

HistoryPost post_of(const history::Entry& e) {
    return {e.id, e.time, e.node, e.user_num, static_cast<int>(e.how), e.colour, e.caller.data(),
            e.from.data(), e.line1.data(), e.line2.data(), e.origin.data()};
}

std::string list_entry(const HistoryPost& p, bool plain) {
    // Colour codes are taken out before the conversion to UTF-8, while the line is still in the
    // wall's own form.
    const auto text = [&](const std::string& line) { return utf8_of(plain ? without_codes(line.c_str()) : line); };
    return std::to_string(p.id) + "  " + local_time(p.time) + "  node " + std::to_string(p.node) + "  user " +
           std::to_string(p.user_num) + " " + (p.caller.empty() ? "(name not kept)" : utf8_of(p.caller)) +
           "  signed " + signed_as(p.how) + "\n" + "    from " + utf8_of(p.from) + "  colour " +
           std::to_string(p.colour) + (p.origin.empty() ? "" : "  taken from " + utf8_of(p.origin)) + "\n" +
           "    " + text(p.line1) + "\n    " + text(p.line2) + "\n";
}

// The caller's name, user number and way of signing are left out here, so exports built from this
// do not carry them.
Shown shown_of(const HistoryPost& p) { return {p.from, p.line1, p.line2, p.colour, 0, p.id, p.time, p.node}; }

}  // namespace sysop
