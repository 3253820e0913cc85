// The history's and the posting limits' settings in force and their bounds (the keywords that
// fill them are in wall/settings.cpp's table).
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
