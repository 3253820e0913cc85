// The echo's new messages onto the wall, batch by batch: read from the JAM base, filtered,
// added in the order they arrived under the wall's lock with their history records, and
// marked (the seen MSGIDs, the base's place) only once the save has landed.
#include "echo/import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "ftn/jam.h"
#include "ftn/seen_set.h"
#include "store/journal.h"
#include "store/logfile.h"
#include "kit/text_field.h"
#include "history/file.h"
#include "history/save.h"
#include "echo/slot_times.h"
#include "echo/jam_base.h"
#include "echo/state.h"
#include "wall/stored_line.h"
#include "kit/crc32.h"
#include "store/companion.h"

namespace echo {

namespace {

// A tosser holds the base while it tosses: the sysop's import waits for this long at most.
constexpr int BASE_TRIES = 20;
constexpr int BASE_WAIT_MS = 250;
// Batches read again because another import moved the place meanwhile, at most.
constexpr int MOST_AGAINS = 8;
// Every record of a batch fits one save's append to the history.
static_assert(NET_BATCH * history::MAX_RECORD <= store::journal::APPEND_MAX, "a batch fits one save");
// The board's part of a sender field, at least, when the name is long.
constexpr std::size_t BOARD_AT_LEAST = 12;

constexpr std::int64_t UNKNOWN_TIME = std::numeric_limits<std::int64_t>::min();

// The reader's name in the base's lastread records: one for each wall file.
std::uint32_t reader_crc(const char* wall) {
    return ftn::jam::crc32_lower("QuipWall " + store::real_name(wall));
}

bool lock_base(JamBase& base, const wallfile::Hooks& hooks, int tries) {
    for (int i = 0; i < tries; ++i) {
        if (i > 0) hooks.pause(BASE_WAIT_MS);
        if (base.lock() != store::LockResult::refused) return true;
    }
    return false;
}

std::string system_text(const char* what, const char* path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

std::string_view field(const char* text, std::size_t cap) { return {text, strnlen(text, cap)}; }

}  // namespace

void net_sender(const ftn::NetPost& p, char (&out)[FROM_SIZE]) {
    char address[ftn::ADDRESS_TEXT] = {};
    if (p.has_origin) ftn::format_address(p.origin, address, sizeof address);
    std::string_view board = p.source[0] != '\0' ? std::string_view(p.source) : std::string_view(address);
    std::string_view name = field(p.post.from, sizeof p.post.from);
    if (board.empty()) {
        kit::copy_to_field(out, name);
        return;
    }
    constexpr std::size_t room = FROM_SIZE - 1;
    if (name.size() + 1 + board.size() > room) {
        const std::size_t board_room = std::max(BOARD_AT_LEAST, room > name.size() + 1 ? room - name.size() - 1 : 0);
        board = board.substr(0, std::min(board.size(), board_room));
        name = name.substr(0, std::min(name.size(), room - 1 - board.size()));
    }
    char text[FROM_SIZE * 2];
    std::snprintf(text, sizeof text, "%.*s@%.*s", static_cast<int>(name.size()), name.data(),
                  static_cast<int>(board.size()), board.data());
    kit::copy_to_field(out, text);
}

void net_origin(const ftn::NetPost& p, char* out, std::size_t cap) {
    char address[ftn::ADDRESS_TEXT] = {};
    if (p.has_origin) ftn::format_address(p.origin, address, sizeof address);
    if (p.source[0] != '\0' && address[0] != '\0')
        std::snprintf(out, cap, "%s (%s)", p.source, address);
    else
        std::snprintf(out, cap, "%s", p.source[0] != '\0' ? p.source : address);
}

namespace {

// The base's place for an import: the wall's own, or the lastread record a tosser kept for it.
std::uint32_t place_in(JamBase& base, std::uint32_t reader, const echo::state::State& state) {
    return state.position != 0 ? state.position : base.last_read(reader);
}

// One batch read from the base: at most NET_BATCH messages after from.
struct Batch {
    std::uint32_t from_state = 0;  // the state's place when it was read (the edit checks it)
    std::uint32_t to = 0;          // the place after it
    std::vector<ftn::NetPost> posts;
    std::uint32_t other = 0;
    bool more = false;             // the base holds more after it
};

enum class Read { read, no_base, locked, failed };

Read read_batch(const char* wall, const NetSettings& s, const wallfile::Hooks& hooks, int tries, std::int64_t now,
                Batch& b, std::string& error) {
    JamBase base;
    if (!base.open(s.jam_base, true)) {
        // The tosser makes the base with the area's first message: nothing to take yet.
        if (base.error() == ENOENT) return Read::no_base;
        error = system_text("cannot open the JAM base", s.jam_base, base.error());
        return Read::failed;
    }
    if (!lock_base(base, hooks, tries)) {
        error = std::string("the JAM base ") + s.jam_base +
                (tries == 1 ? " is locked by the tosser: its posts are left for the next import"
                            : " stayed locked by the tosser");
        return Read::locked;
    }
    const echo::state::State state = echo::state::read_state(wall);
    b.from_state = state.position;
    std::uint32_t position = place_in(base, reader_crc(wall), state);
    std::size_t delivered = 0;
    while (delivered < NET_BATCH) {
        const ftn::jam::ReadResult r =
            ftn::jam::read_after(base, position, NET_BATCH - delivered, [&](const ftn::jam::Message& m) {
                ftn::NetPost p;
                if (ftn::post_from_message(m.text, now, p))
                    b.posts.push_back(std::move(p));
                else
                    ++b.other;
                return true;
            });
        if (!r.base_ok) {
            error = std::string("the JAM base ") + s.jam_base + " has no JAM header";
            return Read::failed;
        }
        delivered += r.delivered;
        if (r.last == position && !r.renumbered) break;
        position = r.last;
        if (r.delivered == 0 && r.deleted == 0 && r.damaged == 0) break;
    }
    b.to = position;
    b.more = delivered >= NET_BATCH;
    return Read::read;
}

std::uint32_t text_crc(std::uint32_t crc, const char* text, std::size_t cap) {
    const std::size_t n = strnlen(text, cap);
    crc = kit::crc32(text, n, crc);
    return kit::crc32("", 1, crc);
}

// What tells a history record of a batch from any other.
std::uint32_t entry_crc(const history::Entry& e) {
    unsigned char when[8];
    for (int i = 0; i < 8; ++i) when[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(e.time) >> (8 * i));
    std::uint32_t crc = kit::crc32(when, sizeof when);
    crc = text_crc(crc, e.from.data(), e.from.size());
    crc = text_crc(crc, e.line1.data(), e.line1.size());
    crc = text_crc(crc, e.line2.data(), e.line2.size());
    return text_crc(crc, e.origin.data(), e.origin.size());
}

std::uint32_t wall_crc(const fileStruct& rec) { return kit::crc32(&rec, sizeof rec); }

// Whether the save of a batch left behind has landed, the wall (rec) as it is after the
// lock's recovery: its first history record is there under the id it was to get, or (with no
// history kept) the wall is as that save wrote it.
bool landed(const char* wall, const fileStruct& rec, const echo::state::Importing& m) {
    if (m.first_id != 0) {
        store::LogFile log;
        std::vector<unsigned char> bytes;
        if (log.open_read(store::companion_path(wall, store::Companion::history).c_str()) && history::read_all(log, bytes)) {
            bool found = false, same = false;
            history::scan(bytes.data(), bytes.size(), [&](const history::Entry& e, std::size_t, std::size_t) {
                if (e.id != m.first_id) return;
                found = true;
                same = entry_crc(e) == m.first_crc;
            });
            if (found && same) return true;
        }
    }
    return m.wall_changed && wall_crc(rec) == m.wall_crc;
}

// Marks a batch whose save has landed (or that had nothing to save): its MSGIDs remembered,
// then the base's place and the counts, once (the state keeps the last batch's token).
bool mark(const char* wall, const echo::state::Importing& m, bool first, std::int64_t now, std::string& error) {
    int err = 0;
    if (!m.keys.empty()) {
        ftn::SeenSet seen = echo::state::read_seen(wall);
        for (const std::uint64_t k : m.keys) ftn::remember(seen, k);
        if (!echo::state::write_seen(wall, seen, err)) {
            error = std::string("cannot write the seen MSGIDs: ") + std::strerror(err);
            return false;
        }
    }
    echo::state::State state = echo::state::read_state(wall);
    if (state.applied == m.token && m.token != 0) return true;
    state.position = m.position;
    if (first) state.last = echo::state::Counts{};
    echo::state::add_counts(state.last, m.counts);
    echo::state::add_counts(state.total, m.counts);
    state.last_import = now;
    state.applied = m.token;
    if (!echo::state::write_state(wall, state, err)) {
        error = std::string("cannot write the echo's state beside the wall: ") + std::strerror(err);
        return false;
    }
    return true;
}

// Under the wall's lock: a batch left behind by an import that was stopped or failed is marked
// when its save landed and dropped when it did not. True when there was one.
bool settle_left_batch(const char* wall, const fileStruct& rec, std::int64_t now, std::string& error) {
    echo::state::Importing m;
    if (!echo::state::read_importing(wall, m)) return false;
    if (landed(wall, rec, m) && !mark(wall, m, false, now, error)) return true;
    int err = 0;
    if (!echo::state::clear_importing(wall, err))
        error = "cannot clear " + store::companion_path(wall, store::Companion::import) + ": " + std::strerror(err);
    return true;
}

std::uint64_t new_token() {
    static std::mt19937_64 gen{std::random_device{}()};
    std::uint64_t t = 0;
    while (t == 0) t = gen();
    return t;
}

void tally(NetImport& r, const echo::state::Counts& c) {
    r.read += c.read;
    r.taken += c.taken;
    r.too_old += c.too_old;
    r.seen += c.seen;
    r.refused += c.refused;
    r.other += c.other;
}

enum class Step { marked, nothing, again, failed };

// One batch: read, saved onto the wall with its history records, then marked.
Step import_batch(const char* wall, const NetSettings& s, const wallfile::Hooks& hooks, int tries, bool first,
                  std::int64_t now, NetImport& result) {
    Batch b;
    switch (read_batch(wall, s, hooks, tries, now, b, result.error)) {
    case Read::no_base:
        result.ran = true;
        result.no_base = true;
        return Step::nothing;
    case Read::locked: result.base_locked = true; return Step::failed;
    case Read::failed: return Step::failed;
    case Read::read: break;
    }
    result.ran = true;
    if (b.to == b.from_state && b.posts.empty() && b.other == 0) return Step::nothing;

    echo::state::Importing m;
    m.token = new_token();
    m.position = b.to;
    m.counts.other = b.other;
    m.counts.read = static_cast<std::uint32_t>(b.posts.size());
    bool again = false, saving = false;
    fileStruct rec{};
    int err = 0;
    const wallfile::Outcome outcome = wallfile::change_with_history(
        wall, rec, hooks,
        [&](fileStruct& r, std::vector<history::Entry>& added) {
            // A batch another import left, or one it marked since this one was read: read again.
            if (settle_left_batch(wall, r, now, result.error) ||
                echo::state::read_state(wall).position != b.from_state) {
                again = true;
                return false;
            }
            const fileStruct as_read = r;
            ftn::SeenSet seen = echo::state::read_seen(wall);
            std::vector<std::int64_t> times;
            const int limit = std::clamp<int>(maxMsgNum, 0, LAST_SLOT);
            for (const ftn::NetPost& p : b.posts) {
                const std::uint64_t key = p.seen_key;
                if (key != 0 && ftn::seen(seen, key)) {
                    ++m.counts.seen;
                    continue;
                }
                if (net_refused(s, p)) {
                    ++m.counts.refused;
                    continue;
                }
                // In the order they arrived; the wall's rule keeps a post older than the
                // oldest of a full wall off it, in the history only.
                bool onto_wall = limit > 0;
                if (onto_wall && r.numOfRecs >= limit) {
                    if (times.empty()) times = echo::slot_times(wall, r, UNKNOWN_TIME);
                    onto_wall = p.written >= times[1];
                }
                history::Entry e;
                e.time = p.written;
                e.how = p.post.signed_as;
                e.colour = p.post.colour;
                char from[FROM_SIZE];
                net_sender(p, from);
                history::put_text(e.from, from, FROM_SIZE);
                history::put_text(e.line1, p.post.line1, LINE_SIZE);
                history::put_text(e.line2, p.post.line2, LINE_SIZE);
                net_origin(p, e.origin.data(), e.origin.size());
                added.push_back(e);
                if (key != 0) {
                    ftn::remember(seen, key);
                    m.keys.push_back(key);
                }
                if (!onto_wall) {
                    ++m.counts.too_old;
                    continue;
                }
                const bool full = r.numOfRecs >= limit;
                add_to_wall(r, from, p.post.line1, p.post.line2, p.post.colour);
                if (!times.empty()) {
                    if (full) std::rotate(times.begin() + 1, times.begin() + 2, times.begin() + 1 + limit);
                    times[static_cast<std::size_t>(r.numOfRecs)] = p.written;
                }
                ++m.counts.taken;
            }
            if (added.empty()) return false;  // nothing to save: only the place moves on
            history::Append next;
            int history_err = 0;
            m.first_id = history::start_append(wall, next, history_err) ? next.next_id : 0;
            m.first_crc = entry_crc(added.front());
            m.wall_crc = wall_crc(r);
            m.wall_changed = std::memcmp(&r, &as_read, sizeof r) != 0;
            // Written before the save: whoever finds it after a stop tells whether it landed.
            int mark_err = 0;
            if (!echo::state::write_importing(wall, m, mark_err)) {
                result.error = "cannot write " + store::companion_path(wall, store::Companion::import) + ": " + std::strerror(mark_err);
                return false;
            }
            saving = true;
            return true;
        },
        err, wallfile::HistoryNeed::required);
    if (again && result.error.empty()) return Step::again;
    if (!result.error.empty()) return Step::failed;
    if (outcome != wallfile::Outcome::stored) {
        // A batch file written stays: the next holder of the lock tells whether the save landed.
        result.error = std::string("the wall could not be written: ") + std::strerror(err);
        return Step::failed;
    }
    // The save has landed (or there was nothing to save): the batch is marked.
    const wallfile::Outcome marked = wallfile::change(wall, rec, hooks, [&](fileStruct&) {
        echo::state::Importing left;
        if (saving) {
            if (!echo::state::read_importing(wall, left) || left.token != m.token) return false;  // marked already
        } else if (echo::state::read_state(wall).position != b.from_state) {
            return false;  // another import read and marked these
        }
        if (mark(wall, m, first, now, result.error) && saving) {
            int clear_err = 0;
            if (!echo::state::clear_importing(wall, clear_err))
                result.error = "cannot clear " + store::companion_path(wall, store::Companion::import) + ": " + std::strerror(clear_err);
        }
        return false;
    }, err);
    if (marked != wallfile::Outcome::stored) {
        // The next import that holds the wall marks it (or, with nothing saved, reads it again).
        result.error = std::string("the posts are on the wall, but could not be marked as read yet: ") +
                       std::strerror(err);
        return Step::failed;
    }
    tally(result, m.counts);
    // The base's own record of the place, for readers of the base (the wall's state is the one
    // it reads by).
    JamBase base;
    if (base.open(s.jam_base, true) && lock_base(base, hooks, tries) &&
        !base.save_last_read(reader_crc(wall), m.position) && base.error() != ENOENT && result.error.empty())
        result.error = system_text("cannot keep the wall's place in the JAM base", s.jam_base, base.error());
    result.more = b.more;
    return result.error.empty() ? Step::marked : Step::failed;
}

}  // namespace

NetImport net_import(const char* wall, const NetSettings& s, const wallfile::Hooks& hooks, std::int64_t now,
                     NetImportRun run) {
    NetImport result;
    if (!net_imports(s)) return result;
    // A caller never waits on the tosser: a session tries the base's lock once.
    const int tries = run == NetImportRun::session ? 1 : BASE_TRIES;
    int agains = 0;
    while (true) {
        const Step step = import_batch(wall, s, hooks, tries, result.batches == 0, now, result);
        if (step == Step::again) {
            if (++agains > MOST_AGAINS) {
                result.error = "the wall's import was read again too often: another import keeps moving it";
                return result;
            }
            continue;
        }
        if (step != Step::marked) return result;
        ++result.batches;
        if (!result.more || run == NetImportRun::session) return result;
    }
}

}  // namespace echo
