// What the history keeps and when a save prunes it, and the posting limits' decision and its
// words: tables of cases over the pure rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "history/keep.h"
#include "wall/post_check.h"
#include "wall/history_settings.h"
#include "history/post_limit.h"
#include "wall/quipwall.h"

namespace {

constexpr std::int64_t NOW = 1800000000;
constexpr std::int64_t DAY = history::DAY_SECONDS;

history::Entry at(std::uint32_t id, std::int64_t time) {
    history::Entry e;
    e.id = id;
    e.time = time;
    return e;
}

}  // namespace

TEST(HistoryKeep, TheNewestPostsWithinTheAgeAreKept) {
    struct Case {
        history::Keep keep;
        std::uint32_t id, last;
        std::int64_t age;
        bool kept;
    };
    const Case cases[] = {
        {{10000, 365}, 1, 10000, 0, true},       // the 10,000th newest
        {{10000, 365}, 1, 10001, 0, false},      // one past the count
        {{10000, 365}, 9000, 10000, 365 * DAY, true},
        {{10000, 365}, 9000, 10000, 365 * DAY + 1, false},  // a second too old
        {{10000, 0}, 9000, 10000, 9000 * DAY, true},        // no age limit
        {{5, 30}, 20, 20, 0, true},
        {{5, 30}, 15, 20, 0, false},
        {{0, 30}, 20, 20, 0, false},             // none kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history::kept(c.keep, at(c.id, NOW - c.age), c.last, NOW), c.kept)
            << "keep " << c.keep.posts << "/" << c.keep.days << " id " << c.id << " of " << c.last << " age " << c.age;
    }
}

TEST(HistoryKeep, ASaveRewritesTheLogOnlyOnceItIsOverByTheMargin) {
    struct Case {
        history::Keep keep;
        std::uint32_t first, last;
        std::int64_t first_age;
        bool prune;
    };
    const Case cases[] = {
        {{10000, 365}, 1, 11000, 0, false},  // a tenth over: not yet
        {{10000, 365}, 1, 11001, 0, true},
        {{10, 0}, 1, 11, 0, false},
        {{10, 0}, 1, 12, 0, true},
        {{1, 0}, 1, 2, 0, false},            // a margin of at least one post
        {{1, 0}, 1, 3, 0, true},
        {{10000, 365}, 1, 5, 366 * DAY, false},  // within a day of the age
        {{10000, 365}, 1, 5, 366 * DAY + 1, true},
        {{10000, 0}, 1, 5, 9000 * DAY, false},
        {{10, 0}, 50, 3, 0, false},          // ids out of order: left as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(history::wants_prune(c.keep, at(c.first, NOW - c.first_age), at(c.last, NOW), NOW), c.prune)
            << "keep " << c.keep.posts << "/" << c.keep.days << " ids " << c.first << "-" << c.last;
    }
}

namespace {

// Local midnight at NOW - 10 hours.
constexpr postlimit::Day TODAY{NOW - 10 * 3600, NOW + 14 * 3600};
constexpr postlimit::Caller JO{42, 0x1234, 20};

postlimit::Stamp jo_at(std::int64_t ago) { return {NOW - ago, 42, 0x1234}; }

}  // namespace

TEST(PostLimit, ACallerIsRefusedUntilBothLimitsAllow) {
    using postlimit::Reason;
    struct Case {
        const char* what;
        postlimit::Settings s;
        postlimit::Caller who;
        std::vector<postlimit::Stamp> recent;
        Reason reason;
        std::int64_t next;  // when refused
        int today;
    };
    const Case cases[] = {
        {"limits off", {0, 0, 255}, JO, {jo_at(1), jo_at(2)}, Reason::none, 0, 0},
        {"within the minimum time", {10, 0, 255}, JO, {jo_at(120)}, Reason::too_soon, NOW + 480, 0},
        {"the newest post counts", {10, 0, 255}, JO, {jo_at(500), jo_at(60), jo_at(300)}, Reason::too_soon, NOW + 540, 0},
        {"the minimum time passed", {10, 0, 255}, JO, {jo_at(600)}, Reason::none, 0, 0},
        {"another caller's post", {10, 0, 255}, JO, {{NOW - 60, 43, 0x1234}, {NOW - 60, 42, 0x9999}}, Reason::none, 0, 0},
        {"the day's posts used up", {0, 2, 255}, JO, {jo_at(5 * 3600), jo_at(3600)}, Reason::day_full, TODAY.next, 2},
        {"one left today", {0, 2, 255}, JO, {jo_at(3600)}, Reason::none, 0, 1},
        {"yesterday's do not count", {0, 1, 255}, JO, {jo_at(11 * 3600)}, Reason::none, 0, 0},
        {"both: the later time", {30, 1, 255}, JO, {jo_at(60)}, Reason::day_full, TODAY.next, 1},
        {"the sysop's level", {10, 1, 100}, {42, 0x1234, 100}, {jo_at(60)}, Reason::none, 0, 0},
        {"one below it", {10, 1, 100}, {42, 0x1234, 99}, {jo_at(60)}, Reason::day_full, TODAY.next, 1},
        // A clock that ran a year fast, or was set back since: that date limits nothing.
        {"dated a year ahead", {60, 1, 255}, JO, {jo_at(-365 * DAY)}, Reason::none, 0, 0},
        {"dated a year ahead, and a post now", {60, 0, 255}, JO, {jo_at(-365 * DAY), jo_at(600)}, Reason::too_soon,
         NOW + 3000, 0},
        // Another node's clock a minute ahead: its post counts as made now, for both limits.
        {"a minute ahead", {60, 1, 255}, JO, {jo_at(-60)}, Reason::day_full, TODAY.next, 1},
        {"a minute ahead, the minimum time", {60, 0, 255}, JO, {jo_at(-60)}, Reason::too_soon, NOW + 3600, 0},
    };
    for (const Case& c : cases) {
        const postlimit::Verdict v = postlimit::decide(c.s, c.who, NOW, TODAY, c.recent);
        EXPECT_EQ(v.reason, c.reason) << c.what;
        if (c.reason != Reason::none) {
            EXPECT_EQ(v.next, c.next) << c.what;
        }
        if (c.s.per_day > 0) {
            EXPECT_EQ(v.today, c.today) << c.what;
        }
    }
    // A post late in the day and a minimum time that reaches past midnight: refused past it.
    const postlimit::Day late{NOW - 86000, NOW + 400};
    const auto v = postlimit::decide({10, 1, 255}, JO, NOW, late, {jo_at(60)});
    EXPECT_EQ(v.reason, Reason::day_full);
    EXPECT_EQ(v.next, NOW + 540);
    // What must be read back: the longer of the minimum time and the day.
    EXPECT_EQ(postlimit::since({10, 0, 255}, NOW, TODAY), NOW - 600);
    EXPECT_EQ(postlimit::since({10, 3, 255}, NOW, TODAY), TODAY.start);
    EXPECT_EQ(postlimit::since({1440, 3, 255}, NOW, TODAY), NOW - 1440 * 60);
}

TEST(PostLimit, TheRefusalSaysWhyAndWhen) {
    using postlimit::Reason;
    struct Case {
        postlimit::Settings s;
        postlimit::Verdict v;
        postlimit::When when;
        const char* why;
        const char* again;
    };
    const Case cases[] = {
        {{10, 0, 255}, {Reason::too_soon, 0, 0}, {14, 35, 0, 2026, 12, 25},
         "You posted less than 10 minutes ago.", "You may post again today at 14:35."},
        {{1, 0, 255}, {Reason::too_soon, 0, 0}, {0, 1, 1, 2026, 12, 26},
         "You posted less than 1 minute ago.", "You may post again tomorrow at 00:01."},
        {{0, 1, 255}, {Reason::day_full, 0, 1}, {0, 0, 1, 2026, 12, 26},
         "You have posted 1 time today, the most a day.", "You may post again tomorrow at 00:00."},
        {{0, 3, 255}, {Reason::day_full, 0, 3}, {0, 5, 2, 2026, 12, 27},
         "You have posted 3 times today, the most a day.", "You may post again on 2026-12-27 at 00:05."},
    };
    for (const Case& c : cases) {
        char why[postlimit::TEXT_MAX + 1], again[postlimit::TEXT_MAX + 1];
        postlimit::refusal_lines(c.s, c.v, c.when, why, again);
        EXPECT_STREQ(why, c.why);
        EXPECT_STREQ(again, c.again);
    }
}

// The day and the time the caller is told are the BBS's local ones: here five and a half hours
// ahead of UTC, half an hour before local midnight.
TEST(PostLimit, TheDayAndTheTimeGivenAreLocal) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "IST-5:30", 1);
    ::tzset();
    constexpr std::int64_t now = 1798221600;  // 2026-12-25 18:00 UTC, 23:30 local
    const postlimit::Day day = local_day(now);
    EXPECT_EQ(day.start, 1798137000);  // 2026-12-24 18:30 UTC
    EXPECT_EQ(day.next, 1798223400);
    struct Case {
        std::int64_t next;
        postlimit::When when;
    };
    const Case cases[] = {
        {now + 600, {23, 40, 0, 2026, 12, 25}},
        {now + 601, {23, 41, 0, 2026, 12, 25}},  // rounded up to the minute
        {now + 1800, {0, 0, 1, 2026, 12, 26}},
        {now + 1800 + 86400 + 300, {0, 5, 2, 2026, 12, 27}},
    };
    for (const Case& c : cases) {
        const postlimit::When w = when_of(c.next, now);
        EXPECT_EQ(std::vector<int>({w.hour, w.minute, w.days_on, w.year, w.month, w.day}),
                  std::vector<int>({c.when.hour, c.when.minute, c.when.days_on, c.when.year, c.when.month,
                                    c.when.day}))
            << c.next - now;
    }
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// The keywords as the configuration reader hands them over (upper case, the value trimmed),
// through the wall's keyword hook: a value out of range or not a number keeps the one in force.
TEST(HistoryKeywords, EachKeywordTakesItsRangeAndKeepsTheValueOtherwise) {
    const HistorySettings saved = history_settings;
    struct Case {
        const char* keyword;
        const char* value;
        std::uint32_t keep, days;
        bool names;
        int interval, per_day;
        std::uint16_t sysop;
    };
    const Case cases[] = {
        {"HISTORYKEEP", "500", 500, 365, true, 0, 0, 255},
        {"HISTORYKEEP", "0", 0, 365, true, 0, 0, 255},
        {"HISTORYKEEP", "2000000", 10000, 365, true, 0, 0, 255},  // past 1,000,000
        {"HISTORYKEEP", "12abc", 10000, 365, true, 0, 0, 255},
        {"HISTORYDAYS", "0", 10000, 0, true, 0, 0, 255},
        {"HISTORYDAYS", "-5", 10000, 365, true, 0, 0, 255},
        {"HISTORYNAMES", "no", 10000, 365, false, 0, 0, 255},
        {"HISTORYNAMES", "maybe", 10000, 365, true, 0, 0, 255},
        {"HISTORYNAMES", "nope", 10000, 365, true, 0, 0, 255},
        {"HISTORYNAMES", "Off", 10000, 365, false, 0, 0, 255},
        {"POSTINTERVAL", "10", 10000, 365, true, 10, 0, 255},
        {"POSTINTERVAL", "10081", 10000, 365, true, 0, 0, 255},
        {"POSTSPERDAY", "3", 10000, 365, true, 0, 3, 255},
        {"SYSOPLEVEL", "100", 10000, 365, true, 0, 0, 100},
        {"SYSOPLEVEL", "65536", 10000, 365, true, 0, 0, 255},
    };
    for (const Case& c : cases) {
        history_settings = HistorySettings{};
        std::string keyword = c.keyword, value = c.value;
        progReg(keyword.data(), value.data());
        const HistorySettings& s = history_settings;
        EXPECT_EQ(std::vector<long>({s.keep.posts, s.keep.days, s.names, s.limits.interval_minutes, s.limits.per_day,
                                     s.limits.sysop_level}),
                  std::vector<long>({c.keep, c.days, c.names, c.interval, c.per_day, c.sysop}))
            << c.keyword << " " << c.value;
    }
    history_settings = HistorySettings{};
    std::string yes = "HISTORYNAMES", nothing = "";
    history_settings.names = false;
    progReg(yes.data(), nothing.data());
    EXPECT_TRUE(history_settings.names) << "the keyword alone turns it on";
    history_settings = saved;
}
