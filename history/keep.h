// How much of the history is kept: the newest posts up to a count and no older than an age,
// whichever is less. The log is rewritten only once it is over by a margin, so that a save
// prunes seldom and most saves only append.
#pragma once

#include <cstdint>

#include "history/record.h"

namespace history {

struct Keep {
    // 10,000 posts: a busy wall's year or more, at most about 9 MB even if every post filled
    // both lines (about 2 MB as walls are written), read whole by the sysop's tool in a moment.
    std::uint32_t posts = 10000;
    // A year: what sysops ask for (a year of monthly archives), while callers' names, which the
    // history records, are not kept for ever. 0 keeps posts of any age.
    std::uint32_t days = 365;
};

constexpr std::int64_t DAY_SECONDS = 86400;

// Whether e stays, the newest record holding id last_id: among the newest keep.posts posts
// made (a post the sysop deleted counts among them) and made within keep.days days of now.
bool kept(const Keep& keep, const Entry& e, std::uint32_t last_id, std::int64_t now);

// Whether the log, from first to last, is over what is kept by the margin that makes it worth
// rewriting: a tenth of the count more (at least one post), or a day older.
bool wants_prune(const Keep& keep, const Entry& first, const Entry& last, std::int64_t now);

}  // namespace history
