// The history's log read from its end in growing stretches (a save looks only at its last
// records, whatever its length), from its start, or whole.
#include "wall/history_file.h"

#include <algorithm>
#include <limits>

namespace history {
namespace {

// Reads as little of the log as the question needs. read_back takes growing stretches from the end
// until scan meets a record old enough, and read_tail uses it to get the last entry and the place
// for the next append; read_first grows its stretch from the front instead. scan counts from the
// first byte it is given, so the stretch's start has to be added to make a place in the file.
constexpr long long FIRST_WINDOW = 4096;

bool read_stretch(kit::LogFile& log, long long start, long long end, std::vector<unsigned char>& out) {
    out.resize(static_cast<std::size_t>(end - start));
    const long got = log.read_at(start, out.data(), out.size());
    if (got < 0) return false;
    out.resize(static_cast<std::size_t>(got));  // a log cut meanwhile by a prune's rename: what is there
    return true;
}

}  // namespace

std::string path_for(const char* wall_path) { return kit::beside_real(wall_path, ".history"); }

bool read_back(kit::LogFile& log, std::int64_t since, Window& w) {
    const long long size = log.size();
    if (size < 0) return false;
    // For a log of 10,000 bytes the first try reads from offset 5,904; the second window, 16,384,
    // exceeds the size and takes it all.
    for (long long window = FIRST_WINDOW;; window *= 4) {
        w.start = std::max(0LL, size - window);
        if (!read_stretch(log, w.start, size, w.bytes)) return false;
        bool found = false;
        std::int64_t earliest = 0;
        const std::size_t end = scan(w.bytes.data(), w.bytes.size(), [&](const Entry& e, std::size_t, std::size_t) {
            if (!found) earliest = e.time;
            found = true;
        });
        w.end = w.start + static_cast<long long>(end);
        // A record cut by the stretch's start is skipped by scan, so earliest belongs to the first
        // whole one. Reaching offset 0 ends the loop even when no record was found.
        if (w.start == 0 || (found && earliest < since)) return true;
    }
}

bool read_tail(kit::LogFile& log, Tail& tail) {
    Window w;
    if (!read_back(log, std::numeric_limits<std::int64_t>::max(), w)) return false;
    tail = Tail{};
    tail.end = w.end;
    scan(w.bytes.data(), w.bytes.size(), [&](const Entry& e, std::size_t, std::size_t) {
        tail.any = true;
        // Each record replaces the one before it, which leaves the newest.
        tail.last = e;
    });
    return true;
}

bool read_first(kit::LogFile& log, Entry& first) {
    const long long size = log.size();
    if (size < 0) return false;
    std::vector<unsigned char> bytes;
    for (long long window = FIRST_WINDOW;; window *= 4) {
        const long long end = std::min(size, window);
        if (!read_stretch(log, 0, end, bytes)) return false;
        bool found = false;
        scan(bytes.data(), bytes.size(), [&](const Entry& e, std::size_t, std::size_t) {
            if (!found) first = e;
            found = true;
        });
        if (found) return true;
        // The whole log has been read without finding a record.
        if (end >= size) return false;
    }
}

bool read_all(kit::LogFile& log, std::vector<unsigned char>& bytes) {
    const long long size = log.size();
    return size >= 0 && read_stretch(log, 0, size, bytes);
}

}  // namespace history
