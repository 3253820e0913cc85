// Posts from the echo onto the wall: the area's new messages read from the JAM base under the
// base's lock, then added under the wall's lock in the order they were written, skipping what
// was seen, what the sysop refuses, and, on a full wall, what is older than the oldest shown;
// each taken post into the history too, with the board it came from. The base's position is
// moved on only once the wall is saved, so a crash reads again and the seen set absorbs it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ftn/wall_echo.h"
#include "wall/net_settings.h"
#include "wall/wallfile.h"

struct NetImport {
    bool ran = false;          // the base was read (or is not there yet)
    bool no_base = false;      // the tosser has not made the base yet: no message has come
    std::size_t read = 0;      // messages read from the base
    std::size_t taken = 0;     // posts added to the wall
    std::size_t seen = 0;      // skipped: seen before (the board's own posts among them)
    std::size_t refused = 0;   // skipped: a refused board or author
    std::size_t too_old = 0;   // skipped: older than the oldest post of a full wall
    std::size_t other = 0;     // messages that are no wall post (other traffic of the area)
    std::string error;         // why it did not run or did not finish, for the sysop
};

// The import. The wall's file at wall; hooks as the store's users wait. now is UTC.
NetImport net_import(const char* wall, const NetSettings& s, const wallfile::Hooks& hooks, std::int64_t now);

// The sender field of a network post: "name@board" cut to the field, the board (its name, or
// its address when it gives none) kept to at least a few characters of its own.
void net_sender(const ftn::NetPost& p, char (&out)[FROM_SIZE]);

// The history's origin of a network post: "Board (zone:net/node)", or what of it is known.
void net_origin(const ftn::NetPost& p, char* out, std::size_t cap);
