// The times of the wall's posts, read from the history's end: what an import onto a full wall
// compares a late message with, in memory of a block whatever the history's size.
#pragma once

#include <cstdint>
#include <vector>

#include "wall/quipwall.h"

namespace echo {

// Slot by slot (index 1 to rec's count), the time of the newest record in the history beside
// the wall at wall that holds the slot's post, newer slots matched by newer records; unknown
// where none does (a wall without a history, a post the sysop edited).
std::vector<std::int64_t> slot_times(const char* wall, const fileStruct& rec, std::int64_t unknown);

}  // namespace echo
