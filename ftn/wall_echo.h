// A wall post as echomail and back: the packet a board's tosser tosses for a post made on it,
// and the post an arrived message gives (another QuipWall's kludge restoring it exactly,
// otherwise the inter-BBS one-liner layout), made safe for the wall.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ftn/address.h"
#include "ftn/civil_time.h"
#include "ftn/echomail.h"
#include "ftn/packet.h"
#include "ftn/post.h"
#include "ftn/remote_text.h"

namespace ftn {

constexpr std::string_view QUIPWALL_PID = "QuipWall 2.0";

// The board's side of the echo.
struct EchoBoard {
    Address address;              // the wall's FTN address
    std::string_view area;        // the echo's tag
    std::string_view board_name;  // the Source line and the origin line
    std::string_view password;    // the packet password the tosser wants, or empty
    Charset charset = Charset::cp437;  // of the texts sent: the PC set, or utf8 for readers
                                       // that expect UTF-8 (the kludge is ASCII either way)
};

// The packet of one post: from and to the board's own address (the tosser on the board tosses
// it), the message in the layout with the QUIPWALL kludge, its MSGID serial given by the
// caller, its DateTime the board's local time with the zone as TZUTC. False when the post's
// texts do not fit a message (they always do for a record's fields) or the area is empty.
bool post_packet(const EchoBoard& board, const WallPost& post, std::uint32_t serial,
                 const CivilTime& local_time, int zone_minutes, std::string& packet);

// A network post as the wall takes it.
struct NetPost {
    WallPost post;
    char source[POST_SOURCE] = {};  // the board it came from, by name (empty when not said)
    Address origin;                 // the board it came from: the first of origins
    bool has_origin = false;
    Origins origins;                // every address it gives for that board (message_origins)
    std::string msgid;              // as carried (empty when none)
    std::uint64_t seen_key = 0;     // for the seen set: the MSGID's key, or without one the
                                    // key of what the message holds
    std::int64_t written = 0;       // UTC, never after now
    bool restored = false;          // from another QuipWall's kludge
};

// The post an arrived message gives, or false when it is neither a QuipWall post nor one in
// the inter-BBS layout (the data echo carries other traffic). now is the time in UTC. The post
// is restored from the QUIPWALL kludge's parts when they check, else from an older door's
// single kludge line when it shows what the message's layout shows (so that a line a tosser
// cut is never taken for whole), else read from the layout.
bool post_from_message(const ArrivedMessage& m, std::int64_t now, NetPost& out);

}  // namespace ftn
