// The posting limits for the session's caller: the history's recent records gathered, the day
// and the time of day in the BBS's local time.
#include "wall/post_check.h"

#include <array>
#include <ctime>

#include "door/doorkit.h"
#include "kit/path.h"
#include "history/file.h"
#include "wall/history_settings.h"
#include "wall/wallfile.h"
#include "store/companion.h"

namespace {

// The result is copied out because localtime hands back storage that its next call overwrites; a
// time it cannot convert yields an all-zero tm.
std::tm local_tm(std::int64_t t) {
    const std::time_t when = static_cast<std::time_t>(t);
    const std::tm* tm = std::localtime(&when);
    return tm ? *tm : std::tm{};
}

}  // namespace

postlimit::Caller session_caller() {
    postlimit::Caller who;
    who.user_num = od_control.user_num;
    who.key = history::name_key(od_control.user_name, sizeof od_control.user_name);
    who.security = od_control.user_security;
    return who;
}

// Both midnights come from mktime rather than from adding 86400 seconds, so a day on which the
// clocks change may last 23 or 25 hours.
postlimit::Day local_day(std::int64_t now) {
    std::tm tm = local_tm(now);
    tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
    tm.tm_isdst = -1;
    postlimit::Day day;
    day.start = static_cast<std::int64_t>(std::mktime(&tm));
    // A day past the month's end is carried over by mktime: the 32nd of January becomes the 1st of
    // February. The first mktime call filled in tm_isdst for today, so it is set back to -1 to
    // have the next midnight's daylight saving worked out afresh.
    ++tm.tm_mday;
    tm.tm_isdst = -1;
    day.next = static_cast<std::int64_t>(std::mktime(&tm));
    return day;
}

postlimit::When when_of(std::int64_t next, std::int64_t now) {
    // Rounded up to the minute: at the time shown the caller may post.
    const std::int64_t shown = (next + 59) / 60 * 60;
    const std::tm tm = local_tm(shown);
    postlimit::When when;
    when.hour = tm.tm_hour;
    when.minute = tm.tm_min;
    when.year = tm.tm_year + 1900;
    when.month = tm.tm_mon + 1;
    when.day = tm.tm_mday;
    postlimit::Day day = local_day(now);
    // Steps from one local midnight to the next until shown falls inside day. A time exactly at
    // midnight belongs to the new day, so 23:59:30 is shown as 00:00 tomorrow. Counting stops at
    // 2, since refusal_lines gives a date for anything beyond tomorrow.
    while (shown >= day.next && when.days_on < 2) {
        ++when.days_on;
        day = local_day(day.next);
    }
    return when;
}

postlimit::Verdict check_posting(store::LogFile& log, const postlimit::Caller& who, std::int64_t now) {
    const postlimit::Settings& s = history_settings.limits;
    if (!postlimit::active(s) || who.security >= s.sysop_level) return {};
    const postlimit::Day day = local_day(now);
    const std::int64_t from = postlimit::since(s, now, day);
    std::vector<postlimit::Stamp> recent;  // the caller's own, newest first
    // Back from the newest record, a block at a time, to the first of this board's posts made
    // before what the limits look at: this board's records follow its clock, where a post taken
    // from another board carries that board's date and may come late, after newer ones.
    if (log.is_open())
        history::walk_back(log, [&](const history::Entry& e) {
            if (e.user_num == who.user_num && e.caller_key == who.key) recent.push_back({e.time, e.user_num, e.caller_key});
            return e.origin[0] != '\0' || e.time >= from;
        });
    return postlimit::decide(s, who, now, day, recent);
}

// Needs a verdict that refuses, as next is 0 otherwise, and the same now it was reached with, so
// that today and tomorrow are counted from the same day.
Refusal refusal_of(const postlimit::Verdict& v, std::int64_t now) {
    Refusal r;
    postlimit::refusal_lines(history_settings.limits, v, when_of(v.next, now), r.why, r.again);
    return r;
}

bool posting_refused(Refusal& refusal) {
    const postlimit::Caller who = session_caller();
    const postlimit::Settings& s = history_settings.limits;
    if (!postlimit::active(s) || who.security >= s.sysop_level) return false;
    kit::path_buf wall{};
    wallfile::wall_path(wall.data(), wall.size());
    store::LogFile log;
    log.open_read(store::companion_path(wall.data(), store::Companion::history).c_str());  // none yet: no posts
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const postlimit::Verdict v = check_posting(log, who, now);
    if (v.reason == postlimit::Reason::none) return false;
    refusal = refusal_of(v, now);
    return true;
}
