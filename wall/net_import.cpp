// The echo's new messages onto the wall: read from the JAM base, filtered, added in origin
// time order under the wall's lock with their history records, the base's position saved last.
#include "wall/net_import.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "ftn/jam.h"
#include "ftn/seen_set.h"
#include "kit/logfile.h"
#include "kit/text_field.h"
#include "wall/history_file.h"
#include "wall/history_slots.h"
#include "wall/jam_base.h"
#include "wall/net_state.h"
#include "wall/stored_line.h"

namespace {

// A tosser holds the base while it tosses: waited for this long at most.
constexpr int BASE_TRIES = 20;
// With 20 tries this asks for about five seconds of waiting in all, as the last refusal is
// followed by a pause too.
constexpr int BASE_WAIT_MS = 250;
// Messages one import reads at most; the next one reads on from there.
constexpr std::size_t MOST_PER_IMPORT = 20000;
// The import's total is tested only between calls, so a call begun at 19,500 messages can carry it
// past 20,000, to 20,500.
constexpr std::size_t MOST_PER_CALL = 1000;
// The board's part of a sender field, at least, when the name is long.
constexpr std::size_t BOARD_AT_LEAST = 12;

// No time is less than this one, so a post is never dropped as too old against a slot whose time
// is not known.
constexpr std::int64_t UNKNOWN_TIME = std::numeric_limits<std::int64_t>::min();

// The reader's name in the base's lastread records: one for each wall file.
std::uint32_t reader_crc(const char* wall) {
    // The number depends on this text and on the wall's path. Change either and the place kept in
    // the base is no longer found, and the import falls back on the position in the wall's state.
    return ftn::jam::crc32_lower("QuipWall " + kit::beside_real(wall, ""));
}

bool lock_base(JamBase& base, const wallfile::Hooks& hooks) {
    for (int i = 0; i < BASE_TRIES; ++i) {
        const kit::LockResult r = base.lock();
        // Only a refusal is waited out; any other result lets the caller go on.
        if (r != kit::LockResult::refused) return true;
        hooks.pause(BASE_WAIT_MS);
    }
    return false;
}

std::string system_text(const char* what, const char* path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

// The text may fill its array with no terminator, so the view ends at the first NUL or at cap,
// whichever comes first.
std::string_view field(const char* text, std::size_t cap) { return {text, strnlen(text, cap)}; }

history::Signed history_signed(ftn::Signed how) {
    switch (how) {
    case ftn::Signed::anonymous: return history::Signed::anonymous;
    case ftn::Signed::real_name: return history::Signed::real_name;
    case ftn::Signed::handle: return history::Signed::handle;
    case ftn::Signed::unknown: break;
    }
    return history::Signed::unknown;
}

}  // namespace

// The board is cut first and the name gets what is left. Were room 30, a name of 25 and a board of
// 20 would need 46: the board is cut to 12 and the name to 17, which with the at sign makes 30. A
// board of 5 stays whole and leaves the name 24.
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
        // The comparison comes before the subtraction because the sizes are unsigned: a name
        // longer than room would otherwise wrap round to a huge board_room.
        const std::size_t board_room = std::max(BOARD_AT_LEAST, room > name.size() + 1 ? room - name.size() - 1 : 0);
        board = board.substr(0, std::min(board.size(), board_room));
        name = name.substr(0, std::min(name.size(), room - 1 - board.size()));
    }
    char text[FROM_SIZE * 2];
    std::snprintf(text, sizeof text, "%.*s@%.*s", static_cast<int>(name.size()), name.data(),
                  static_cast<int>(board.size()), board.data());
    kit::copy_to_field(out, text);
}

// With neither a board name nor an address known, out becomes an empty string. Longer text is cut
// to cap.
void net_origin(const ftn::NetPost& p, char* out, std::size_t cap) {
    char address[ftn::ADDRESS_TEXT] = {};
    if (p.has_origin) ftn::format_address(p.origin, address, sizeof address);
    if (p.source[0] != '\0' && address[0] != '\0')
        std::snprintf(out, cap, "%s (%s)", p.source, address);
    else
        std::snprintf(out, cap, "%s", p.source[0] != '\0' ? p.source : address);
}

// Works in three stages: posts are gathered in memory from the base, put on the wall with their
// history, and only then is the new place saved. The first JamBase lives in its own block, so it
// is gone before the wall's lock is asked for. With imports off, the result has ran false and an
// empty error.
NetImport net_import(const char* wall, const NetSettings& s, const wallfile::Hooks& hooks, std::int64_t now) {
    NetImport result;
    if (!net_imports(s)) return result;
    const std::uint32_t reader = reader_crc(wall);
    const netstate::State before = netstate::read_state(wall);

    // 1. The new messages, under the base's lock.
    std::vector<ftn::NetPost> posts;
    std::uint32_t last = 0;
    {
        JamBase base;
        if (!base.open(s.jam_base, true)) {
            // The tosser makes the base with the area's first message: nothing to take yet.
            if (base.error() == ENOENT) {
                result.ran = true;
                result.no_base = true;
                return result;
            }
            result.error = system_text("cannot open the JAM base", s.jam_base, base.error());
            return result;
        }
        if (!lock_base(base, hooks)) {
            result.error = std::string("the JAM base ") + s.jam_base + " stayed locked by the tosser";
            return result;
        }
        const std::uint32_t kept = base.last_read(reader);
        // The base's own record wins; the state's position serves only when that record gives 0.
        std::uint32_t position = kept != 0 ? kept : before.position;
        while (result.read + result.other < MOST_PER_IMPORT) {
            const ftn::jam::ReadResult r = ftn::jam::read_after(base, position, MOST_PER_CALL, [&](const ftn::jam::Message& m) {
                ftn::NetPost p;
                if (ftn::post_from_message(m.text, now, p)) {
                    ++result.read;
                    posts.push_back(std::move(p));
                } else {
                    // Other traffic counts towards the import's limit as well, and the position
                    // moves past it, so it is not read again next time.
                    ++result.other;
                }
                return true;
            });
            if (!r.base_ok) {
                result.error = std::string("the JAM base ") + s.jam_base + " has no JAM header";
                return result;
            }
            // An unmoved position means nothing new, unless the base was renumbered, when an equal
            // number proves nothing. This test and the one below for an empty result keep the loop
            // from going round without progress.
            if (r.last == position && !r.renumbered) break;
            position = r.last;
            if (r.delivered == 0 && r.deleted == 0 && r.damaged == 0) break;
        }
        last = position;
        result.ran = true;
    }
    // The wall drops its oldest slot first, so posts must go on oldest first. The stable sort
    // leaves posts with equal times in the base's order.
    std::stable_sort(posts.begin(), posts.end(),
                     [](const ftn::NetPost& a, const ftn::NetPost& b) { return a.written < b.written; });

    // 2. Onto the wall, under its lock, with the history.
    fileStruct rec{};
    int err = 0;
    // The callback also returns false when no post was taken, so a failure to write the seen set
    // needs this flag of its own.
    bool state_ok = true;
    const wallfile::Outcome outcome = wallfile::change_with_history(
        wall, rec, hooks,
        [&](fileStruct& r, std::vector<history::Entry>& added) {
            ftn::SeenSet seen = netstate::read_seen(wall);
            std::vector<std::int64_t> times;
            // The clamp keeps slot numbers within the record's arrays whatever maxMsgNum holds; at
            // 0 no post is added.
            const int limit = std::clamp<int>(maxMsgNum, 0, LAST_SLOT);
            for (const ftn::NetPost& p : posts) {
                const std::uint64_t key = ftn::msgid_key(p.msgid);
                // A key of 0 is never looked up, so such posts cannot hide one another. Keys
                // remembered further down count at once, so a second copy within the same import
                // is skipped too.
                if (key != 0 && ftn::seen(seen, key)) {
                    ++result.seen;
                    continue;
                }
                if (net_refused(s, p.source, p.has_origin ? &p.origin : nullptr, p.post.from)) {
                    ++result.refused;
                    continue;
                }
                if (limit == 0) break;
                if (r.numOfRecs >= limit) {
                    // Fetched once, when the wall is first found full, and kept in step by hand
                    // after that. Slot 1 is the oldest, hence the comparison with times[1].
                    if (times.empty()) times = history::slot_times(wall, r, UNKNOWN_TIME);
                    if (p.written < times[1]) {
                        ++result.too_old;
                        continue;
                    }
                }
                char from[FROM_SIZE];
                net_sender(p, from);
                // Noted before the post is added: with a limit of 20 and 19 posts, the count
                // afterwards is 20 and would wrongly look like a wall that had to drop one.
                const bool full = r.numOfRecs >= limit;
                add_to_wall(r, from, p.post.line1, p.post.line2, p.post.colour);
                if (!times.empty()) {
                    // Follows the wall's own shift, leaving index 0 alone. With a limit of 3,
                    // times 10, 20, 30 become 20, 30, 10, and the next line puts a new 40 over the
                    // 10.
                    if (full) std::rotate(times.begin() + 1, times.begin() + 2, times.begin() + 1 + limit);
                    times[static_cast<std::size_t>(r.numOfRecs)] = p.written;
                }
                history::Entry e;
                e.time = p.written;
                e.how = history_signed(p.post.signed_as);
                e.colour = p.post.colour;
                // The texts come from the wall's slot, not from the post, so that the history
                // holds what the wall shows.
                history::put_text(e.from, r.from[r.numOfRecs], FROM_SIZE);
                history::put_text(e.line1, r.line1[r.numOfRecs], LINE_SIZE);
                history::put_text(e.line2, r.line2[r.numOfRecs], LINE_SIZE);
                net_origin(p, e.origin.data(), e.origin.size());
                added.push_back(e);
                ftn::remember(seen, key);
                ++result.taken;
            }
            int seen_err = 0;
            if (result.taken > 0 && !netstate::write_seen(wall, seen, seen_err)) {
                result.error = std::string("cannot write the seen MSGIDs: ") + std::strerror(seen_err);
                state_ok = false;
                result.taken = 0;
                return false;  // a post taken now but not known as seen would come again
            }
            return result.taken > 0;
        },
        err);
    if (outcome != wallfile::Outcome::stored || !state_ok) {
        if (result.error.empty()) result.error = std::string("the wall could not be written: ") + std::strerror(err);
        // Returning from here leaves both saved places as they were, so the next import starts
        // from the same messages.
        result.taken = 0;
        return result;
    }

    // 3. What was read is marked read, now that the wall holds it: in the state beside the
    // wall (under its lock, as the serial there is the exports'), and in the base.
    wallfile::change(wall, rec, hooks, [&](fileStruct&) {
        // Read afresh, since the serial in the earlier copy may be out of date by now; only the
        // import's own fields are replaced before it is written back.
        netstate::State state = netstate::read_state(wall);
        state.last_import = now;
        state.last_read = static_cast<std::uint32_t>(result.read);
        state.last_taken = static_cast<std::uint32_t>(result.taken);
        state.taken_total += static_cast<std::uint32_t>(result.taken);
        state.position = last;
        int state_err = 0;
        if (!netstate::write_state(wall, state, state_err))
            result.error = std::string("cannot write the echo's state beside the wall: ") + std::strerror(state_err);
        // False because the wall's record was not altered; the call is made for its lock.
        return false;
    }, err);
    JamBase base;
    // A base that cannot be opened or locked again sets no error: the next import starts from the
    // older place and the seen keys skip what was taken. ENOENT passes too, as the state's
    // position then stands in.
    if (base.open(s.jam_base, true) && lock_base(base, hooks) && !base.save_last_read(reader, last) &&
        base.error() != ENOENT)
        result.error = system_text("cannot keep the wall's place in the JAM base", s.jam_base, base.error());
    return result;
}
