// The history's and the posting limits' keywords in QUIPWALL.CFG, and the values in force.
#pragma once

#include "history/keep.h"
#include "history/post_limit.h"

struct HistorySettings {
    history::Keep keep;            // HistoryKeep (posts, 0: no history), HistoryDays (0: any age)
    bool names = true;             // HistoryNames: whether the caller's name is recorded
    postlimit::Settings limits;    // PostInterval, PostsPerDay, SysopLevel
};
extern HistorySettings history_settings;

constexpr unsigned HISTORY_KEEP_MAX = 1000000;
constexpr unsigned HISTORY_DAYS_MAX = 36500;
constexpr unsigned POST_INTERVAL_MAX = 10080;  // a week, in minutes
constexpr unsigned POSTS_PER_DAY_MAX = 1000;

// A keyword's yes or no: Yes (or nothing) and No in any case, also On/Off and 1/0, blanks
// around it allowed; false (out unchanged) for anything else.
bool read_yes_no(const char* text, bool& out);

// Takes one of these keywords (upper case, as the configuration reader hands them over) and
// its value; false for any other keyword. A number outside its range keeps the value in force.
bool history_keyword(const char* keyword, const char* options);
