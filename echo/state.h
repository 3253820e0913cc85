// What the wall keeps beside itself for the echo, in files of their own next to the real wall
// (symbolic links followed, as the history): the MSGID serial, the base's place and the
// imports' counts (QUIPWALL.DAT.ftn), the MSGIDs seen (.seen), the batch of an import whose
// save is under way (.import), and the posts whose packets could not be written (.pending)
// until the next export or the sysop's tool sends them. Read and written by the holder of the
// wall's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftn/seen_set.h"

namespace echo::state {


// What imports kept off the wall (or out of it entirely), and why.
struct Counts {
    std::uint32_t read = 0;      // messages read that were wall posts
    std::uint32_t taken = 0;     // onto the wall (and into the history)
    std::uint32_t too_old = 0;   // into the history only: older than the oldest of a full wall
    std::uint32_t seen = 0;      // not taken: seen before
    std::uint32_t refused = 0;   // not taken: a refused board or author
    std::uint32_t other = 0;     // other traffic of the area: no wall post
};
void add_counts(Counts& total, const Counts& more);

struct State {
    std::uint32_t serial = 0;          // the last MSGID serial given
    std::int64_t last_import = 0;      // when the last import marked a batch (UTC), 0: never
    // The last message number read from the base (also kept in the base's lastread record,
    // where its tosser keeps them): moved only once the wall holds what was read.
    std::uint32_t position = 0;
    Counts last;                       // the last import's counts (all its batches)
    Counts total;                      // every import's counts added up
    std::uint64_t applied = 0;         // the token of the last import batch marked here
};
// A missing or damaged file reads as a fresh state (the serial then follows the clock).
State read_state(const char* wall);
bool write_state(const char* wall, const State& s, int& err);

// A missing or damaged file reads as an empty set.
ftn::SeenSet read_seen(const char* wall);
bool write_seen(const char* wall, const ftn::SeenSet& set, int& err);

// An import's batch while its save is under way: written (and synced) before the save, it
// says what is to be marked once the save has landed: the base's place after the batch, the
// MSGIDs to remember and the counts. Whoever next holds the wall's lock and finds it tells
// from the wall and its history whether the save landed, and marks it or drops it.
struct Importing {
    std::uint64_t token = 0;           // this batch's, unique
    std::uint32_t position = 0;        // the base's place after the batch
    std::uint32_t first_id = 0;        // the history id its first record was to get (0: none)
    std::uint32_t first_crc = 0;       // entry_crc of that record
    std::uint32_t wall_crc = 0;        // the wall's record as the save writes it
    bool wall_changed = false;         // whether the save changes the wall at all
    Counts counts;
    std::vector<std::uint64_t> keys;   // the MSGID keys taken
};
// False when there is none (an empty file), or it is cut or damaged: its save never began.
bool read_importing(const char* wall, Importing& out);
bool write_importing(const char* wall, const Importing& m, int& err);
// The file left empty: no batch under way.
bool clear_importing(const char* wall, int& err);

// A post's packet kept until it can be put where the tosser takes it.
struct Pending {
    std::uint32_t serial = 0;
    std::int64_t time = 0;     // when it was kept (UTC)
    std::string reason;        // why the packet could not be written
    std::string packet;        // its bytes
};
// Adds one at the pending file's end (made with the wall's mode and group).
bool append_pending(const char* wall, const Pending& p, int& err);
// Whether the pending file holds anything (read without the lock: a hint only).
bool any_pending(const char* wall);
// Every whole record of the pending file, oldest first; a damaged stretch ends the reading.
std::vector<Pending> read_pending(const char* wall);
// The pending file holding exactly these (none: emptied).
bool write_pending(const char* wall, const std::vector<Pending>& list, int& err);

}  // namespace echo::state
