// The history's log read from its end in growing stretches (a save looks only at its last
// records, whatever its length), from its start, or whole.
#include "history/file.h"

#include <algorithm>
#include <limits>

namespace history {
namespace {

constexpr long long FIRST_WINDOW = 4096;
// The walks' block: many records, a small part of any memory.
constexpr std::size_t BLOCK = 64 * 1024;
static_assert(BLOCK > 2 * MAX_RECORD);

bool read_stretch(store::LogFile& log, long long start, long long end, std::vector<unsigned char>& out) {
    out.resize(static_cast<std::size_t>(end - start));
    const long got = log.read_at(start, out.data(), out.size());
    if (got < 0) return false;
    out.resize(static_cast<std::size_t>(got));  // a log cut meanwhile by a prune's rename: what is there
    return true;
}

}  // namespace

bool read_back(store::LogFile& log, std::int64_t since, Window& w) {
    const long long size = log.size();
    if (size < 0) return false;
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
        if (w.start == 0 || (found && earliest < since)) return true;
    }
}

bool read_tail(store::LogFile& log, Tail& tail) {
    Window w;
    if (!read_back(log, std::numeric_limits<std::int64_t>::max(), w)) return false;
    tail = Tail{};
    tail.end = w.end;
    scan(w.bytes.data(), w.bytes.size(), [&](const Entry& e, std::size_t, std::size_t) {
        tail.any = true;
        tail.last = e;
    });
    return true;
}

bool read_first(store::LogFile& log, Entry& first) {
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
        if (end >= size) return false;
    }
}

bool read_all(store::LogFile& log, std::vector<unsigned char>& bytes) {
    const long long size = log.size();
    return size >= 0 && read_stretch(log, 0, size, bytes);
}

bool walk_forward(store::LogFile& log, long long from, long long to, const Visit& each, long long& end) {
    std::vector<unsigned char> block(BLOCK);
    end = from;
    for (long long pos = from; pos + static_cast<long long>(MIN_RECORD) <= to;) {
        const std::size_t want = static_cast<std::size_t>(std::min<long long>(BLOCK, to - pos));
        const long got = log.read_at(pos, block.data(), want);
        if (got < 0) return false;
        bool stop = false;
        const std::size_t last = scan(block.data(), static_cast<std::size_t>(got), [&](const Entry& e, std::size_t at, std::size_t len) {
            if (stop) return;
            if (!each(e, block.data() + at, len, pos + static_cast<long long>(at))) stop = true;
            else end = pos + static_cast<long long>(at + len);
        });
        if (stop) return true;
        const bool at_end = static_cast<std::size_t>(got) < want || pos + got >= to;
        if (last > 0) {
            pos += static_cast<long long>(last);  // a record cut by the block's end is read whole next
        } else {
            if (at_end) break;
            pos += got - static_cast<long>(MAX_RECORD);  // no record here: a record may still begin in the last bytes
        }
    }
    return true;
}

bool walk_back(store::LogFile& log, const std::function<bool(const Entry&)>& each, long long to) {
    const long long size = log.size();
    if (size < 0) return false;
    long long end = to < 0 ? size : std::min(to, size);
    std::vector<unsigned char> block(BLOCK);
    std::vector<std::pair<std::size_t, std::size_t>> found;
    while (end > 0) {
        const long long start = std::max(0LL, end - static_cast<long long>(BLOCK));
        const long got = log.read_at(start, block.data(), static_cast<std::size_t>(end - start));
        if (got < 0) return false;
        found.clear();
        scan(block.data(), static_cast<std::size_t>(got),
             [&](const Entry&, std::size_t at, std::size_t len) { found.emplace_back(at, len); });
        for (auto r = found.rbegin(); r != found.rend(); ++r) {
            Entry e;
            std::size_t len = 0;
            if (decode(block.data() + r->first, r->second, e, len) && !each(e)) return true;
        }
        if (start == 0) break;
        // The next block ends where this one's first record begins: a record cut by this
        // block's start is then whole in it. With none here, a record may still end in the
        // first bytes.
        end = start + static_cast<long long>(found.empty() ? MAX_RECORD : found.front().first);
    }
    return true;
}

}  // namespace history
