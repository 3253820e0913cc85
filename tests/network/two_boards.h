// Two FTN systems on loopback for the echomail tests, A (99:1/100) and B (99:1/200) linked
// both ways with their mailers running, the sysop's routine that carries what a board's door
// left for its tosser to the other board's area, and a hostile board's packet.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>

#include "ftn/civil_time.h"
#include "tests/network/ftn_system.h"

namespace network {

constexpr const char* AREA = "QUIPWALL";

// The local time now, as a board writes its packets' dates.
ftn::CivilTime local_now();

class TwoBoards : public ::testing::Test {
protected:
    void SetUp() override;

    // The sysop's own tosser and mailer: toss on the sending board, one call, toss on the other.
    void carry(FtnSystem& from, FtnSystem& to);

    // One packet of count messages in the inter-BBS layout, as a hostile board might send them
    // (escape sequences, control bytes, bars, overlong names and lines, wrong and unknown
    // character sets, dates in 2099), put where board's tosser takes packets.
    void send_hostile(FtnSystem& board, std::size_t count);

    FtnSystem a{"a", "99:1/100", AREA};
    FtnSystem b{"b", "99:1/200", AREA};
};

}  // namespace network
