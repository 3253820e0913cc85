// The sysop's tool on the wall's history: its posts read within a range of days, listed for
// the sysop (with the callers' names the history records for the sysop alone), and made into
// what the exports show, the web site's pages among them.
#include <cstdio>
#include <ctime>

#include "sysop/sysop.h"
#include "wall/history.h"

namespace sysop {
namespace {

// A stored number that matches none of the named cases leaves the switch and reads the same as
// unknown.
const char* signed_as(int how) {
    switch (static_cast<history::Signed>(how)) {
    case history::Signed::anonymous: return "anonymous";
    case history::Signed::real_name: return "real name";
    case history::Signed::handle: return "handle";
    case history::Signed::unknown: break;
    }
    return "not known";
}

// localtime hands back a buffer that its next call reuses, so the time is formatted into out at
// once. A time that can't be converted gives "?".
std::string local_time(std::int64_t t) {
    const std::time_t when = static_cast<std::time_t>(t);
    const std::tm* tm = std::localtime(&when);
    char out[32] = {};
    if (tm == nullptr || std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", tm) == 0) return "?";
    return out;
}

}  // namespace

// Gives the local midnight that begins the day, or the following day when next is set. On failure
// out is left untouched.
bool day_start(const std::string& text, bool next, std::int64_t& out) {
    int year = 0, month = 0, day = 0;
    char end = 0;
    // The trailing %c matches only if something follows the day, so exactly 3 conversions mean the
    // text ended there. The length and the dash positions require padding: 2026-1-5 is refused.
    if (text.size() != 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &year, &month, &day, &end) != 3 ||
        text[4] != '-' || text[7] != '-' || month < 1 || month > 12 || day < 1 || day > 31 || year < 1970)
        return false;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    // mktime carries an overflowing day onward, so 2026-12-31 with next becomes 2027-01-01. Adding
    // a calendar day instead of 86400 seconds stays right when the clocks change.
    tm.tm_mday = day + (next ? 1 : 0);
    // A negative value lets mktime work out whether summer time applies on that date.
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    if (t == static_cast<std::time_t>(-1)) return false;
    out = static_cast<std::int64_t>(t);
    return true;
}

// Keeps the order in which scan hands over the entries; shown_of reverses it to get the newest
// first.
std::vector<HistoryPost> history_posts(const std::vector<unsigned char>& bytes, const Range& range) {
    std::vector<HistoryPost> posts;
    history::scan(bytes.data(), bytes.size(), [&](const history::Entry& e, std::size_t, std::size_t) {
        if (!range.holds(e.time)) return;
        posts.push_back({e.id, e.time, e.node, e.user_num, static_cast<int>(e.how), e.colour, e.caller.data(),
                         e.from.data(), e.line1.data(), e.line2.data(), e.origin.data()});
    });
    return posts;
}

std::string list_history(const std::vector<HistoryPost>& posts, bool plain) {
    if (posts.empty()) return "The history holds no post in that time.\n";
    std::string out;
    for (const HistoryPost& p : posts) {
        const auto text = [&](const std::string& line) { return utf8_of(plain ? without_codes(line.c_str()) : line); };
        out += std::to_string(p.id) + "  " + local_time(p.time) + "  node " + std::to_string(p.node) + "  user " +
               std::to_string(p.user_num) + " " + (p.caller.empty() ? "(name not kept)" : utf8_of(p.caller)) +
               "  signed " + signed_as(p.how) + "\n";
        out += "    from " + utf8_of(p.from) + "  colour " + std::to_string(p.colour) +
               (p.origin.empty() ? "" : "  taken from " + utf8_of(p.origin)) + "\n";
        out += "    " + text(p.line1) + "\n    " + text(p.line2) + "\n";
    }
    return out;
}

// Posts of the history have no slot, so 0 is passed; the exports tell them from the wall's by
// their time. With three posts and newest_first, the first one out is index 2.
std::vector<Shown> shown_of(const std::vector<HistoryPost>& posts, bool newest_first) {
    std::vector<Shown> out;
    out.reserve(posts.size());
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const HistoryPost& p = posts[newest_first ? posts.size() - 1 - i : i];
        out.push_back({p.from, p.line1, p.line2, p.colour, 0, p.id, p.time, p.node});
    }
    return out;
}

// Returns each page's name with its HTML. per_page must be above zero, as it is divided by.
std::vector<std::pair<std::string, std::string>> history_pages(const std::vector<HistoryPost>& posts, int per_page) {
    const std::vector<Shown> newest = shown_of(posts, true);
    const std::size_t size = static_cast<std::size_t>(per_page);
    HtmlPages pages;
    // Rounds up: 45 posts at 20 a page give 64 / 20 = 3 pages. An empty history still gets one
    // page, which says so.
    pages.count = newest.empty() ? 1 : static_cast<int>((newest.size() + size - 1) / size);
    std::vector<std::pair<std::string, std::string>> out;
    // The counter is the field the export reads to draw the links, so count must be set before the
    // loop.
    for (pages.page = 1; pages.page <= pages.count; ++pages.page) {
        const std::size_t from = static_cast<std::size_t>(pages.page - 1) * size;
        // The limits keep a short last page inside the list: page 3 of 45 posts runs from 40 to
        // 45, not 60.
        const std::vector<Shown> these(newest.begin() + static_cast<long>(std::min(from, newest.size())),
                                       newest.begin() + static_cast<long>(std::min(from + size, newest.size())));
        out.emplace_back(pages.name(pages.page), export_messages(these, Format::html, true, &pages));
    }
    return out;
}

}  // namespace sysop
