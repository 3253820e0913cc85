// FTN packets of type 2+ (a 58-byte header, packed messages, two NUL bytes at the end): written
// from values, and read back with every length bounded, refusing what is damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ftn/address.h"
#include "ftn/civil_time.h"

namespace ftn {

constexpr std::size_t PACKET_HEADER_SIZE = 58;
constexpr std::size_t PACKED_HEADER_SIZE = 34;  // type, addresses, attribute, cost, DateTime
constexpr std::size_t PACKET_PASSWORD = 8;
// The name fields with their NUL, as FTS-0001 bounds them.
constexpr std::size_t TO_FIELD = 36;
constexpr std::size_t FROM_NAME_FIELD = 36;
constexpr std::size_t SUBJECT_FIELD = 72;
// A message body larger than this is taken for damage: echomail is a few kilobytes at most.
constexpr std::size_t MAX_BODY = 64 * 1024;

struct PacketHeader {
    Address orig;
    Address dest;
    CivilTime created;
    std::uint16_t product = 0xFE;  // "no product code assigned"
    std::uint8_t revision_major = 2;
    std::uint8_t revision_minor = 0;
    char password[PACKET_PASSWORD + 1] = {};
};

// One packed message as it stands in the packet; the texts are the bytes carried (not yet
// decoded by any character set).
struct PackedMessage {
    Address orig;  // zone and point come from the packet; the message holds net and node
    Address dest;
    std::uint16_t attribute = 0;
    std::uint16_t cost = 0;
    std::string date;  // "DD Mon YY  HH:MM:SS" as written
    std::string to;
    std::string from;
    std::string subject;
    std::string body;  // lines ended by CR, without the final NUL
};

// The packet's bytes: header, each message, the end mark. False (out unchanged) when a text
// does not fit its field (names 35 bytes, subject 71, body MAX_BODY) or holds a NUL.
bool write_packet(const PacketHeader& header, const PackedMessage* messages, std::size_t count,
                  std::string& out);

enum class PacketStatus {
    ok,            // the whole packet, its end mark included
    not_a_packet,  // too short for the header, or not packet version 2
    damaged,       // a message cut short, a field without its NUL, a body over MAX_BODY, a
                   // message type other than 2, or bytes after the end mark's place missing
};
// Reads the header into header and hands each whole message to each (which returns false to
// stop early: the status is then ok). Messages before a damaged one have been handed over.
PacketStatus read_packet(std::string_view bytes, PacketHeader& header,
                         const std::function<bool(const PackedMessage&)>& each);

}  // namespace ftn
