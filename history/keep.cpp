// The history's retention: which records a prune keeps, and when a save prunes at all.
#include "history/keep.h"

#include <algorithm>

namespace history {
namespace {

std::int64_t oldest_kept(const Keep& keep, std::int64_t now) {
    return now - static_cast<std::int64_t>(keep.days) * DAY_SECONDS;
}

}  // namespace

bool kept(const Keep& keep, const Entry& e, std::uint32_t last_id, std::int64_t now) {
    // Ids only grow, so the newest posts are those within keep.posts of the last id.
    if (e.id <= last_id && last_id - e.id >= keep.posts) return false;
    return keep.days == 0 || e.time >= oldest_kept(keep, now);
}

bool wants_prune(const Keep& keep, const Entry& first, const Entry& last, std::int64_t now) {
    // Ids only grow in a log; one put together otherwise is left as it is rather than
    // rewritten at every save.
    if (last.id < first.id) return false;
    const std::uint64_t span = static_cast<std::uint64_t>(last.id - first.id) + 1;
    const std::uint64_t margin = std::max<std::uint64_t>(keep.posts / 10, 1);
    if (span > keep.posts + margin) return true;
    return keep.days != 0 && first.time < oldest_kept(keep, now) - DAY_SECONDS;
}

}  // namespace history
