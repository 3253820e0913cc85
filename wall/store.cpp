// The message store: the start-up load of QUIPWALL.DAT and the save that adds one message.
// A save holds the wall locked from its re-read to its write and replaces the file whole, so
// no other node's post is lost and a save cut short never leaves a damaged wall.
#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/path.h"
#include "kit/recordfile.h"
#include "kit/screen.h"
#include "wall/quipwall.h"

// The file is the in-memory record byte for byte, and its integers are little-endian.
static_assert(std::endian::native == std::endian::little,
              "QUIPWALL.DAT is read and written as the in-memory record");

namespace {

constexpr const char* WALL_FILE = "QUIPWALL.DAT";
constexpr int TOP_SLOT = MAX_SLOTS - 1;  // slots 1-11 can hold messages

constexpr int LOCK_ROUNDS = 10;       // one-second waits before the lock counts as failed
constexpr int LOCK_POLL_MS = 10;      // the lock is tried again this often inside a wait
constexpr int LOCK_POLLS_MAX = 120;   // a wait ends after this many tries even if the clock stands
constexpr int WAIT_POLL_MS = 50;
constexpr int WRITABLE_WAIT_MS = 2000;  // how long a save waits for the wall to become writable
constexpr int LOAD_WAIT_MS = 1000;      // how long the start-up load waits for a readable wall
constexpr int REOPEN_MAX = 100;         // the wall replaced under us this often: give up
constexpr int STALE_TEMPORARY_S = 60;   // a save's temporary file this old was left behind

const char* const LOCK_FAILED = "lock failed please inform your sysop";
const char* const NOT_STORED = "Sorry, the wall could not be written: your message was not stored.";

using path_buf = std::array<char, 4096>;

enum class Outcome { stored, not_writable, open_failed, lock_refused, write_failed };

void wall_path(path_buf& path) { kit::resolve_path(WALL_FILE, path.data(), path.size()); }

// On the sysop's console only: the message, the system's text, a line end.
void console_error(const char* what, int err) {
    phys_gotoxy(21, 21);
    std::fprintf(stderr, "%s: %s\n", what, std::strerror(err));
}

int effective_limit() { return std::clamp<int>(maxMsgNum, 0, TOP_SLOT); }

// Copies a text into a field up to and including its NUL, never past the field.
void copy_text(char* field, std::size_t size, const char* text) {
    std::size_t n = 0;
    if (text)
        while (n + 1 < size && text[n] != '\0') ++n;
    if (n) std::memmove(field, text, n);
    field[n] = '\0';
}

// A record read from a file keeps to the record: its count within slots 0-11 and every text
// ended inside its field, whatever a damaged or foreign file held.
void keep_in_record(fileStruct& rec) {
    rec.numOfRecs = static_cast<std::int16_t>(std::clamp<int>(rec.numOfRecs, 0, TOP_SLOT));
    for (int k = 0; k < MAX_SLOTS; ++k) {
        rec.from[k][FROM_SIZE - 1] = '\0';
        rec.line1[k][LINE_SIZE - 1] = '\0';
        rec.line2[k][LINE_SIZE - 1] = '\0';
    }
}

// Steps 6 and 7 of a save: fit the count to the limit, drop the oldest when full, add the new.
void add_message(const char* from, const char* line1, const char* line2, int colour) {
    fileStruct& rec = *fileptr;
    const int limit = effective_limit();
    if (rec.numOfRecs > limit) rec.numOfRecs = static_cast<std::int16_t>(limit);
    if (rec.numOfRecs == limit) {
        --rec.numOfRecs;
        packEm();
    }
    ++rec.numOfRecs;
    const int slot = rec.numOfRecs;
    copy_text(rec.from[slot], FROM_SIZE, from);
    copy_text(rec.line1[slot], LINE_SIZE, line1);
    copy_text(rec.line2[slot], LINE_SIZE, line2);
    rec.mesgColor[slot] = static_cast<std::int16_t>(colour);
}

// One second by the time of day: the seconds change, then the hundredths come back round.
bool second_passed(const dostime_t& start, const dostime_t& now) {
    if (now.second == start.second) return false;
    return now.second != (start.second + 1) % 60 || now.hsecond >= start.hsecond;
}

// The lock, tried again through up to ten one-second waits. Inside each wait it is tried every
// few milliseconds, so a wall that another node frees is taken at once and many nodes saving
// together all get their turn well inside the bound.
kit::LockResult lock_wall(kit::RecordFile& wall) {
    kit::LockResult r = wall.lock(WALL_RECORD_SIZE);
    for (int round = 0; round < LOCK_ROUNDS && r == kit::LockResult::refused; ++round) {
        dostime_t start{}, now{};
        kit::gettime(&start);
        for (int poll = 0; poll < LOCK_POLLS_MAX && r == kit::LockResult::refused; ++poll) {
            kit::pause_ms(LOCK_POLL_MS);
            r = wall.lock(WALL_RECORD_SIZE);
            kit::gettime(&now);
            if (second_passed(start, now)) break;
        }
    }
    return r;
}

void show_lock_failed() {
    od_set_cursor(21, 10);
    od_printf("%s", LOCK_FAILED);
}

// Waits, bounded, until the wall exists and is not read-only.
bool wait_writable(const char* path, int& err) {
    for (int waited = 0;; waited += WAIT_POLL_MS) {
        if (kit::may_write(path, err)) return true;
        if (waited >= WRITABLE_WAIT_MS) return false;
        kit::pause_ms(WAIT_POLL_MS);
    }
}

// The critical section: open, lock, check that the locked file is still the wall, re-read it,
// add the message and put the new record in place, all before the lock is let go.
Outcome store_message(const char* path, const char* from, const char* line1, const char* line2,
                      int colour, int& err) {
    for (int reopen = 0; reopen < REOPEN_MAX; ++reopen) {
        kit::RecordFile wall;
        if (!wall.open_update(path)) {
            err = wall.error();
            return Outcome::open_failed;
        }
        const kit::LockResult locked = lock_wall(wall);
        if (locked == kit::LockResult::refused) {
            err = wall.error();
            return Outcome::lock_refused;
        }
        if (locked == kit::LockResult::unavailable) {
            // No region locking on this system: the caller is told, and the save goes on.
            show_lock_failed();
            od_get_key(TRUE);
        } else if (!wall.is_file_at(path)) {
            continue;  // another node replaced the wall while we waited: lock the new one
        } else {
            // Holding the wall, no other save is under way: what a killed one left goes.
            kit::remove_stale_temporaries(path, STALE_TEMPORARY_S);
        }
        if (wall.read_start(fileptr, sizeof *fileptr) < 0) {
            err = wall.error();
            return Outcome::open_failed;
        }
        keep_in_record(*fileptr);
        const fileStruct as_read = *fileptr;
        add_message(from, line1, line2, colour);
        if (!wall.replace(path, fileptr, sizeof *fileptr)) {
            err = wall.error();
            *fileptr = as_read;  // the session shows what the file holds, not the lost post
            return Outcome::write_failed;
        }
        return Outcome::stored;
    }
    err = EAGAIN;
    return Outcome::lock_refused;
}

}  // namespace

void packEm() {
    fileStruct& rec = *fileptr;
    const int limit = effective_limit();
    for (int k = 0; k < limit; ++k) {
        rec.mesgColor[k] = rec.mesgColor[k + 1];
        copy_text(rec.from[k], FROM_SIZE, rec.from[k + 1]);
        copy_text(rec.line1[k], LINE_SIZE, rec.line1[k + 1]);
        copy_text(rec.line2[k], LINE_SIZE, rec.line2[k + 1]);
    }
}

void load_wall() {
    if (!fileptr) return;
    path_buf path{};
    wall_path(path);
    for (int waited = 0;; waited += WAIT_POLL_MS) {
        kit::RecordFile wall;
        if (wall.open_read(path.data())) {
            wall.read_start(fileptr, sizeof *fileptr);
            keep_in_record(*fileptr);
            return;
        }
        if (wall.error() == ENOENT) {
            fileStruct empty{};
            int err = 0;
            const kit::CreateResult made =
                kit::create_record_file(path.data(), &empty, sizeof empty, err);
            if (made == kit::CreateResult::exists) continue;  // another node made it: read it
            fileptr->numOfRecs = 0;
            return;
        }
        // The wall is there but cannot be opened now: wait a little for it, then start empty
        // without touching it (a later save reads it afresh).
        if (waited >= LOAD_WAIT_MS) {
            fileptr->numOfRecs = 0;
            return;
        }
        kit::pause_ms(WAIT_POLL_MS);
    }
}

bool saveFile(const char* addfrom, const char* addline1, const char* addline2, int addmsgColor) {
    if (!fileptr) return false;
    path_buf path{};
    wall_path(path);
    int err = 0;
    const Outcome outcome = wait_writable(path.data(), err)
                                ? store_message(path.data(), addfrom, addline1, addline2,
                                                addmsgColor, err)
                                : Outcome::not_writable;
    switch (outcome) {
    case Outcome::stored:
        return true;
    case Outcome::not_writable:
    case Outcome::open_failed:
        console_error("Open Error", err);
        break;
    case Outcome::lock_refused:
        show_lock_failed();
        break;
    case Outcome::write_failed:
        console_error("error writing", err);
        break;
    }
    // Nothing is held any more: the caller may take the time to read this.
    if (od_control.user_ansi || od_control.user_avatar || od_control.user_rip)
        od_set_cursor(22, 10);
    else
        od_printf("\n\r");
    od_printf("%s", NOT_STORED);
    od_get_key(TRUE);
    return false;
}
