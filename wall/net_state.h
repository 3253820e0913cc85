// What the wall keeps beside itself for the echo, in files of their own next to the real wall
// (symbolic links followed, as the history): the MSGID serial and the last import
// (QUIPWALL.DAT.ftn), the MSGIDs seen (.seen), and the posts whose packets could not be
// written (.pending) until the sysop's tool sends them. Read and written by the holder of
// the wall's lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ftn/seen_set.h"

namespace netstate {

std::string state_path(const char* wall);
std::string seen_path(const char* wall);
std::string pending_path(const char* wall);

struct State {
    std::uint32_t serial = 0;          // the last MSGID serial given
    std::int64_t last_import = 0;      // when the last import ran (UTC), 0: never
    std::uint32_t last_taken = 0;      // posts it took
    std::uint32_t last_read = 0;       // messages it read
    std::uint32_t taken_total = 0;     // posts taken from the network, ever
    // The last message number read from the base, for a base whose tosser keeps no lastread
    // records (.jlr) where the wall's own record would go.
    std::uint32_t position = 0;
};
// A missing or damaged file reads as a fresh state (the serial then follows the clock).
State read_state(const char* wall);
bool write_state(const char* wall, const State& s, int& err);

// A missing or damaged file reads as an empty set.
ftn::SeenSet read_seen(const char* wall);
bool write_seen(const char* wall, const ftn::SeenSet& set, int& err);

// A post's packet kept until it can be put where the tosser takes it.
struct Pending {
    std::uint32_t serial = 0;
    std::int64_t time = 0;     // when it was kept (UTC)
    std::string reason;        // why the packet could not be written
    std::string packet;        // its bytes
};
// Adds one at the pending file's end (made with the wall's mode and group).
bool append_pending(const char* wall, const Pending& p, int& err);
// Every whole record of the pending file, oldest first; a damaged stretch ends the reading.
std::vector<Pending> read_pending(const char* wall);
// The pending file holding exactly these (none: emptied).
bool write_pending(const char* wall, const std::vector<Pending>& list, int& err);

}  // namespace netstate
