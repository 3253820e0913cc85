// The messages a wall has taken or sent (by MSGID, or by content without one), so that a message tossed twice, or the board's own post
// coming back through its own area, is taken once: a fixed ring of 64-bit keys, the oldest
// forgotten first, laid out as a small file of its own (little-endian, with a checksum).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ftn/address.h"

namespace ftn {

// Well beyond the wall's eleven messages: a board's own posts and a day's traffic of a busy
// data echo stay known.
constexpr std::size_t SEEN_ENTRIES = 2048;
constexpr std::size_t SEEN_HEADER = 24;
constexpr std::size_t SEEN_FILE_SIZE = SEEN_HEADER + SEEN_ENTRIES * 8;

struct SeenSet {
    std::array<std::uint64_t, SEEN_ENTRIES> keys{};  // 0: an empty entry
    std::uint32_t next = 0;                           // where the next key goes
};

// The key of a MSGID: its address in its shortest form (a point .0 left out, the domain
// dropped) and its serial in lower case, so that one message written as "1:2/3.0 ABCD" by one
// program and "1:2/3 abcd" by another is one key; a MSGID of another form is keyed as it
// stands, blanks at its ends left out. 0 for an empty MSGID (never seen: always taken).
std::uint64_t msgid_key(std::string_view msgid);

// The key of a message without a MSGID, from what it holds: the address it came from (when
// known), its DateTime as written, its sender and its text. The same message read again gives
// the same key; never 0, and never the key of a MSGID.
std::uint64_t content_key(const Address* origin, std::int64_t written, std::string_view from, std::string_view text);

bool seen(const SeenSet& set, std::uint64_t key);
// Adds key (not 0) unless it is there; the oldest key makes room when the ring is full.
void remember(SeenSet& set, std::uint64_t key);

void encode_seen(const SeenSet& set, unsigned char (&out)[SEEN_FILE_SIZE]);
// False (out unchanged) when the bytes are not a whole seen file with its checksum right.
bool decode_seen(const unsigned char* bytes, std::size_t n, SeenSet& out);

// The MSGID serial after last for a post written at now (seconds since 1970): never the same
// twice from one file, and from the clock where the clock is ahead, so that a file made anew
// does not give a serial again that a lost one gave before. Serials are eight hex digits.
std::uint32_t next_serial(std::uint32_t last, std::int64_t now);

}  // namespace ftn
