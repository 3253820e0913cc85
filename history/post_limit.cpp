// The posting limits' decision and the refusal's wording.
#include "history/post_limit.h"

#include <algorithm>
#include <cstdio>

namespace postlimit {

namespace {

constexpr std::int64_t CLOCK_SKEW = 300;  // how far ahead another node's clock may be, in seconds

}  // namespace

bool active(const Settings& s) { return s.interval_minutes > 0 || s.per_day > 0; }

std::int64_t since(const Settings& s, std::int64_t now, const Day& day) {
    std::int64_t from = now;
    if (s.interval_minutes > 0) from = std::min(from, now - static_cast<std::int64_t>(s.interval_minutes) * 60);
    if (s.per_day > 0) from = std::min(from, day.start);
    return from;
}

Verdict decide(const Settings& s, const Caller& who, std::int64_t now, const Day& day,
               const std::vector<Stamp>& recent) {
    Verdict v;
    if (!active(s) || who.security >= s.sysop_level) return v;
    std::int64_t last = 0;
    bool any = false;
    for (const Stamp& p : recent) {
        if (p.user_num != who.user_num || p.key != who.key) continue;
        // No limit reaches past now. A post dated a little ahead (nodes' clocks differ by a few
        // seconds or minutes) counts as made now; one dated further ahead was stamped by a clock
        // that ran fast or has been set back since, and its real time is not known: counted as
        // made now at every look it would keep the caller out until that date, so it limits
        // nothing.
        if (p.time > now + CLOCK_SKEW) continue;
        const std::int64_t made = std::min(p.time, now);
        if (!any || made > last) last = made;
        any = true;
        if (made >= day.start && made < day.next) ++v.today;
    }
    std::int64_t next = now;
    if (s.per_day > 0 && v.today >= s.per_day) {
        next = std::max(next, day.next);
        v.reason = Reason::day_full;
    }
    if (s.interval_minutes > 0 && any) {
        const std::int64_t after = last + static_cast<std::int64_t>(s.interval_minutes) * 60;
        if (after > now) {
            if (v.reason == Reason::none) v.reason = Reason::too_soon;
            next = std::max(next, after);
        }
    }
    if (v.reason != Reason::none) v.next = next;
    return v;
}

void refusal_lines(const Settings& s, const Verdict& v, const When& when, char (&why)[TEXT_MAX + 1],
                   char (&again)[TEXT_MAX + 1]) {
    if (v.reason == Reason::day_full)
        std::snprintf(why, sizeof why, "You have posted %d time%s today, the most a day.", v.today,
                      v.today == 1 ? "" : "s");
    else
        std::snprintf(why, sizeof why, "You posted less than %d minute%s ago.", s.interval_minutes,
                      s.interval_minutes == 1 ? "" : "s");
    if (when.days_on == 0)
        std::snprintf(again, sizeof again, "You may post again today at %02d:%02d.", when.hour, when.minute);
    else if (when.days_on == 1)
        std::snprintf(again, sizeof again, "You may post again tomorrow at %02d:%02d.", when.hour, when.minute);
    else
        std::snprintf(again, sizeof again, "You may post again on %04d-%02d-%02d at %02d:%02d.", when.year,
                      when.month, when.day, when.hour, when.minute);
}

}  // namespace postlimit
