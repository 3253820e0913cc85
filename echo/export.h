// A post made on this board sent to the echo: its MSGID serial taken and its key remembered
// under the wall's lock in the post's own save, then, once the wall holds the post, its packet
// put where the tosser takes packets (after any still pending), or kept pending beside the wall
// when it cannot be.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ftn/post.h"
#include "wall/net_settings.h"
#include "wall/wallfile.h"

namespace echo {

struct NetExport {
    bool reserved = false;       // a serial was taken: the post goes out
    std::uint32_t serial = 0;
    std::int64_t time = 0;       // the save's time (UTC)
};

// Under the wall's lock, in the save: the next serial kept beside the wall and the MSGID's
// key remembered as seen, so the post coming back through the board's own area is skipped.
// Nothing when the board does not export.
void net_export_reserve(const char* wall, const NetSettings& s, std::int64_t now, NetExport& out);

// After the save: the post's packet placed in the packet directory, after the packets still
// pending (placed first, in order, under the wall's lock). When it cannot be placed, or some
// before it still cannot, the sysop's log says why and it is kept pending after them; the
// post on the wall is never touched. False when it went pending (or could not even be kept).
bool net_export_send(const char* wall, const NetSettings& s, const NetExport& reserved, const ftn::WallPost& post,
                     const wallfile::Hooks& hooks);

// The pending packets placed in order, by the holder of the wall's lock: the first that
// cannot be placed stays, and every later one with it.
struct PendingSent {
    std::size_t sent = 0;
    std::size_t left = 0;
    int place_err = 0;   // why the first left could not be placed
    bool kept = true;    // the pending file rewritten (false: kept_err; those sent may go again)
    int kept_err = 0;
};
PendingSent net_send_pending_locked(const char* wall, const NetSettings& s);

// Why a packet could not be placed, for the sysop: a missing directory named as such.
std::string net_place_reason(const NetSettings& s, int err);

// The packet of a post as net_export_send writes it.
bool net_post_packet(const NetSettings& s, const ftn::WallPost& post, std::uint32_t serial, std::int64_t when,
                     std::string& packet);

// A packet into the packet directory under its serial's name; false with err set.
bool net_place_packet(const NetSettings& s, std::uint32_t serial, const std::string& packet, int& err);

}  // namespace echo
