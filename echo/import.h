// Posts from the echo onto the wall, in batches that each fit one save: the area's new
// messages read from the JAM base under the base's lock, then added under the wall's lock in
// the order they arrived, skipping what was seen and what the sysop refuses; every other post
// goes into the history with the board it came from, and onto the wall unless it is older than
// the oldest of a full wall. The seen MSGIDs and the base's place change only once the batch's
// save has landed: a batch stopped at any moment is taken once, when the next import settles it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ftn/wall_echo.h"
#include "wall/net_settings.h"
#include "wall/wallfile.h"

namespace echo {

// The messages one batch reads from the base at most (wall posts and other traffic alike).
constexpr std::size_t NET_BATCH = 500;

struct NetImport {
    bool ran = false;          // the base was read (or is not there yet)
    bool no_base = false;      // the tosser has not made the base yet: no message has come
    bool base_locked = false;  // the tosser held the base: nothing was read
    bool more = false;         // more waits in the base after what was marked
    std::size_t batches = 0;   // batches saved and marked
    std::size_t read = 0;      // wall posts read from the base
    std::size_t taken = 0;     // posts added to the wall (and the history)
    std::size_t seen = 0;      // skipped: seen before (the board's own posts among them)
    std::size_t refused = 0;   // skipped: a refused board or author
    std::size_t too_old = 0;   // into the history only: older than the oldest post of a full wall
    std::size_t other = 0;     // messages that are no wall post (other traffic of the area)
    std::string error;         // why it did not run or did not finish, for the sysop
};

enum class NetImportRun {
    session,  // a caller's start: one batch, and none at all while the tosser holds the base
    all,      // the sysop's import: batch after batch until none waits, the base waited for
};

// The import. The wall's file at wall; hooks as the store's users wait. now is UTC.
NetImport net_import(const char* wall, const NetSettings& s, const wallfile::Hooks& hooks, std::int64_t now,
                     NetImportRun run = NetImportRun::session);

// The sender field of a network post: "name@board" cut to the field, the board (its name, or
// its address when it gives none) kept to at least a few characters of its own.
void net_sender(const ftn::NetPost& p, char (&out)[FROM_SIZE]);

// The history's origin of a network post: "Board (zone:net/node)", or what of it is known.
void net_origin(const ftn::NetPost& p, char* out, std::size_t cap);

}  // namespace echo
