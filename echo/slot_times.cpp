// The wall's slots matched with the history's records, walking back from its newest.
#include "echo/slot_times.h"

#include <algorithm>
#include <string_view>

#include "store/logfile.h"
#include "history/file.h"
#include "store/companion.h"

namespace echo {
namespace {

std::string_view field(const char* text, std::size_t cap) { return {text, strnlen(text, cap)}; }

bool holds(const history::Entry& e, const fileStruct& rec, int slot) {
    return field(e.from.data(), FROM_SIZE) == field(rec.from[slot], FROM_SIZE) &&
           field(e.line1.data(), LINE_SIZE) == field(rec.line1[slot], LINE_SIZE) &&
           field(e.line2.data(), LINE_SIZE) == field(rec.line2[slot], LINE_SIZE);
}

}  // namespace

std::vector<std::int64_t> slot_times(const char* wall, const fileStruct& rec, std::int64_t unknown) {
    std::vector<std::int64_t> times(MAX_SLOTS, unknown);
    store::LogFile log;
    if (!log.open_read(store::companion_path(wall, store::Companion::history).c_str())) return times;
    // Each record, newest first, goes to the newest slot not yet matched below the last one
    // matched that holds its post; the walk ends once the oldest slot has its time.
    int top = std::min<int>(rec.numOfRecs, LAST_SLOT);
    history::walk_back(log, [&](const history::Entry& e) {
        for (int slot = top; slot >= 1; --slot) {
            if (!holds(e, rec, slot)) continue;
            times[static_cast<std::size_t>(slot)] = e.time;
            top = slot - 1;
            break;
        }
        return top >= 1;
    });
    return times;
}

}  // namespace echo
