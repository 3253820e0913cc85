// A packet read back as the boards at the other end read it, for the export's tests and the
// packet reader's fuzz target: every message an arrived one, its date and body taken apart.
#pragma once

#include <functional>
#include <string_view>

#include "ftn/packet.h"
#include "ftn/wall_echo.h"

namespace packet_test {

// Every message of a packet as an arrived message (its DateTime read, its body taken apart).
ftn::PacketStatus messages_of_packet(std::string_view bytes,
                                     const std::function<bool(const ftn::ArrivedMessage&)>& each);

}  // namespace packet_test
