// The wall file: found, read at start-up, and changed under its lock through the journal. Every
// wait here is bounded and goes through the caller's pause, never a spin.
#include "wall/wallfile.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include <ctime>

#include "kit/clock.h"
#include "store/logcopy.h"
#include "kit/startlog.h"
#include "store/logfile.h"
#include "kit/path.h"
#include "history/file.h"
#include "history/save.h"
#include "wall/history_settings.h"
#include "wall/post_check.h"
#include "store/companion.h"

// The file is the in-memory record byte for byte, and its integers are little-endian.
static_assert(std::endian::native == std::endian::little,
              "QUIPWALL.DAT is read and written as the in-memory record");

namespace wallfile {
namespace {

constexpr int LOCK_WAIT_MS = 10000;     // how long a node waits for another node's save
// The wait sleeps in the system in slices this long at most; it ends sooner on a signal or on
// the caller's line, and the door's kernel then runs before it waits on.
constexpr int LOCK_SLICE_MS = 2000;
constexpr int WAIT_POLL_MS = 50;
constexpr int WRITABLE_WAIT_MS = 2000;  // how long a change waits for the wall to become writable
constexpr int LOAD_WAIT_MS = 1000;      // how long the start-up waits for a wall it can open or make

// Milliseconds from start to now by the time of day, across midnight.
long day_ms_between(const dostime_t& start, const dostime_t& now) {
    const auto in_day = [](const dostime_t& t) {
        return ((t.hour * 60L + t.minute) * 60L + t.second) * 1000L + t.hsecond * 10L;
    };
    constexpr long DAY_MS = 24L * 3600 * 1000;
    return (in_day(now) - in_day(start) + DAY_MS) % DAY_MS;
}

// Reads the wall into rec as the file stands: a short file fills only the front of it.
bool read_into(store::RecordFile& wall, fileStruct& rec) {
    if (wall.read_start(&rec, sizeof rec) < 0) return false;
    keep_in_record(rec);
    return true;
}

// The sysop told that a save stores its posts in the wall alone.
void history_not_written(const std::string& path, int err) {
    const std::string line = "The history " + path + " cannot be written (" + std::strerror(err) +
                             "): the post is stored on the wall alone";
    kit::tell_sysop(line.c_str());
}

// Whether a history is kept that this user may make or write and read where it ends (append
// set for the save), else err says why not. A history that cannot be used (no right to make or
// write it, a special file at its name, a read error) never stops a caller's post: it is stored
// in the wall alone, as without a journal, and the sysop is told.
bool history_usable(const char* path, history::Append& append, int& err) {
    store::LogFile log;
    if (!log.open_update(store::companion_path(path, store::Companion::history).c_str(), path)) {
        err = log.error();
        return false;
    }
    return history::start_append(path, append, err);
}

// What the posting limits still look at: records from then on are never pruned.
std::int64_t limits_reach(std::int64_t now) {
    const postlimit::Settings& s = history_settings.limits;
    if (!postlimit::active(s)) return std::numeric_limits<std::int64_t>::max();
    return postlimit::since(s, now, local_day(now));
}

// Waits, bounded, until the wall exists and is not read-only.
bool wait_writable(const char* path, pause_fn pause, int& err) {
    for (int waited = 0;; waited += WAIT_POLL_MS) {
        if (store::may_write(path, err)) return true;
        if (waited >= WRITABLE_WAIT_MS) return false;
        pause(WAIT_POLL_MS);
    }
}

}  // namespace

void wall_path(char* out, std::size_t cap) { kit::resolve_path(WALL_FILE, out, cap); }

void keep_in_record(fileStruct& rec) {
    rec.numOfRecs = static_cast<std::int16_t>(std::clamp<int>(rec.numOfRecs, 0, LAST_SLOT));
    for (int k = 0; k < MAX_SLOTS; ++k) {
        rec.from[k][FROM_SIZE - 1] = '\0';
        rec.line1[k][LINE_SIZE - 1] = '\0';
        rec.line2[k][LINE_SIZE - 1] = '\0';
    }
}

// A node that waits sleeps until the system hands it the lock: many nodes saving together queue
// up and each wakes about once, where trying again and again woke each a hundred times. The wait
// ends after ten seconds by the time of day, or after as many slices if that clock stands.
store::LockResult lock(store::RecordFile& wall, pause_fn pause) {
    store::LockResult r = wall.lock(WALL_RECORD_SIZE);
    if (r != store::LockResult::refused) return r;
    dostime_t start{}, now{};
    kit::gettime(&start);
    for (int slice = 0; slice < LOCK_WAIT_MS / LOCK_SLICE_MS; ++slice) {
        r = wall.lock_within(WALL_RECORD_SIZE, LOCK_SLICE_MS);
        if (r != store::LockResult::refused) return r;
        pause(1);  // a hang-up or a caught signal ends the session here
        kit::gettime(&now);
        if (day_ms_between(start, now) >= LOCK_WAIT_MS) break;
    }
    return r;
}

bool read(const char* path, fileStruct& rec, pause_fn pause, int& err) {
    store::RecordFile plain;
    if (!store::journal_exists(path)) {
        if (!plain.open_read(path)) {
            err = plain.error();
            return false;
        }
        // A journal seen after the read means a save was writing meanwhile: read again below.
        if (read_into(plain, rec) && !store::journal_exists(path)) return true;
    }
    store::RecordFile locked;
    if (locked.open_update(path) && lock(locked, pause) != store::LockResult::refused) {
        locked.set_companion(store::companion_path(path, store::Companion::history));
        locked.recover(sizeof rec);
        return read_into(locked, rec);
    }
    // A read-only wall, or one held by another node for the whole wait: read as it stands.
    if (!plain.is_open() && !plain.open_read(path)) {
        err = plain.error();
        return false;
    }
    return read_into(plain, rec);
}

Loaded load(const char* path, fileStruct& rec, pause_fn pause) {
    for (int waited = 0;; waited += WAIT_POLL_MS) {
        int err = 0;
        if (read(path, rec, pause, err)) return Loaded::read;
        if (err == ENOENT) {
            fileStruct empty{};
            // "exists" here is a node making it at this moment, or a link to nothing.
            if (store::create_record_file(path, &empty, sizeof empty, err) ==
                store::CreateResult::created) {
                rec.numOfRecs = 0;
                return Loaded::created;
            }
        }
        // Not there and not to be made (a link to a disk not mounted, a directory that is not
        // writable), or not to be opened now: waited for a little, then an empty wall in
        // memory and nothing touched; a later save reads the file afresh.
        if (waited >= LOAD_WAIT_MS) {
            rec.numOfRecs = 0;
            return Loaded::missing;
        }
        pause(WAIT_POLL_MS);
    }
}

Outcome change(const char* path, fileStruct& rec, const Hooks& hooks,
               const std::function<bool(fileStruct&)>& edit, int& err) {
    return change_with_history(
        path, rec, hooks, [&](fileStruct& r, std::vector<history::Entry>&) { return edit(r); }, err);
}

Outcome change_with_history(const char* path, fileStruct& rec, const Hooks& hooks, const history_edit& edit,
                            int& err, HistoryNeed need) {
    if (!wait_writable(path, hooks.pause, err)) return Outcome::not_writable;
    store::RecordFile wall;
    if (!wall.open_update(path)) {
        err = wall.error();
        return Outcome::open_failed;
    }
    const store::LockResult locked = lock(wall, hooks.pause);
    if (locked == store::LockResult::refused) {
        err = wall.error();
        return Outcome::lock_refused;
    }
    if (locked == store::LockResult::unavailable) hooks.no_locking();
    // Holding the wall, no other save is under way: one cut short is finished or undone first,
    // in the history too. One that cannot be finished leaves the save undone.
    wall.set_companion(store::companion_path(path, store::Companion::history));
    if (wall.recover(sizeof rec) == store::Recovery::failed) {
        err = wall.error();
        return Outcome::write_failed;
    }
    fileStruct as_file{};
    const long got = wall.read_start(&as_file, sizeof as_file);
    if (got < 0) {
        err = wall.error();
        return Outcome::open_failed;
    }
    std::memcpy(&rec, &as_file, static_cast<std::size_t>(got));
    keep_in_record(rec);
    const fileStruct as_read = rec;
    std::vector<history::Entry> added;
    if (!edit(rec, added)) return Outcome::stored;
    history::Append append;
    const bool required = need == HistoryNeed::required;
    bool appends = !added.empty() && history_settings.keep.posts != 0;
    if (appends) {
        int history_err = 0;
        appends = history_usable(path, append, history_err);
        if (!appends && required) {
            err = history_err;
            rec = as_read;
            return Outcome::write_failed;
        }
        if (!appends) history_not_written(store::companion_path(path, store::Companion::history), history_err);
    }
    if (appends)
        for (history::Entry& e : added) history::add(append, e);
    const store::journal::Append journaled{append.at, append.bytes.data(), append.bytes.size()};
    bool written = wall.write_record(&as_file, static_cast<std::size_t>(got), &rec, sizeof rec,
                                     appends ? &journaled : nullptr);
    if (!written && appends && !required && append.bytes.size() <= store::journal::APPEND_MAX) {
        // Nothing was written (the file and the history hold what they held): the wall alone,
        // if it is the history that cannot take the records. A change too large for one save
        // fails whole instead: its records are not to be left out for that.
        const int history_err = wall.error();
        written = wall.write_record(&as_file, static_cast<std::size_t>(got), &rec, sizeof rec, nullptr);
        if (written) history_not_written(append.path, history_err);
        appends = false;
    }
    if (!written) {
        err = wall.error();
        rec = as_read;  // the caller is shown what the file holds, not the change that failed
        return Outcome::write_failed;
    }
    if (!appends) return Outcome::stored;
    // Copies of the history left by a node killed during a prune, gone while no save runs.
    store::remove_stale_copies(append.path);
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    if (!history::prune_due(append, added.back(), history_settings.keep, now)) return Outcome::stored;
    // The post is stored. The prune copies the history with the lock let go, so that other
    // nodes wait no longer than for an ordinary save; one that fails is tried at a later save.
    wall.close();
    int prune_err = 0;
    history::prune(append.path, history_settings.keep, limits_reach(now), now,
                   [&](const std::function<bool()>& fn) {
                       store::RecordFile again;
                       if (!again.open_update(path) || lock(again, hooks.pause) == store::LockResult::refused)
                           return false;
                       again.set_companion(append.path);
                       if (again.recover(sizeof rec) == store::Recovery::failed) return false;
                       return fn();
                   },
                   prune_err);
    return Outcome::stored;
}

}  // namespace wallfile
