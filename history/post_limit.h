// Posting limits: a minimum time between two posts by one caller and a number of posts per
// caller a day, counted from the history over every node. The decision is a pure function of
// the caller, the time, the settings and the caller's recent posts; the refusal's text too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace postlimit {

struct Settings {
    int interval_minutes = 0;          // PostInterval: 0 sets no minimum time
    int per_day = 0;                   // PostsPerDay: 0 sets no daily count
    std::uint16_t sysop_level = 255;   // SysopLevel: callers at or above it are never limited
};
bool active(const Settings& s);

// Who is posting: the drop file's user number and the key of its name (history::name_key).
struct Caller {
    std::uint16_t user_num = 0;
    std::uint32_t key = 0;
    std::uint16_t security = 0;
};
// A post in the history, as far as the limits look at it.
struct Stamp {
    std::int64_t time = 0;
    std::uint16_t user_num = 0;
    std::uint32_t key = 0;
};
// The caller's day: when it began and when the next begins (local midnights), in seconds.
struct Day {
    std::int64_t start = 0, next = 0;
};

enum class Reason { none, too_soon, day_full };
struct Verdict {
    Reason reason = Reason::none;
    std::int64_t next = 0;  // when the caller may post again (the later of both limits)
    int today = 0;          // the caller's posts so far today
};

// The earliest time whose posts can matter: what the history must be read back to.
std::int64_t since(const Settings& s, std::int64_t now, const Day& day);

// Whether the caller may post now, over the posts in recent (any order, any caller).
Verdict decide(const Settings& s, const Caller& who, std::int64_t now, const Day& day,
               const std::vector<Stamp>& recent);

// When, as the caller is told it: the local time of day rounded up to the minute, and how many
// days after today it falls.
struct When {
    int hour = 0, minute = 0;
    int days_on = 0;  // 0 today, 1 tomorrow, more on a later date
    int year = 0, month = 0, day = 0;
};

// The refusal's two lines, each at most TEXT_MAX characters: why, and when the caller may post
// again ("You may post again today at 14:35.").
constexpr std::size_t TEXT_MAX = 50;
void refusal_lines(const Settings& s, const Verdict& v, const When& when, char (&why)[TEXT_MAX + 1],
                   char (&again)[TEXT_MAX + 1]);

}  // namespace postlimit
