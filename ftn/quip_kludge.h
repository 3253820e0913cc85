// The QUIPWALL kludge: what lets another QuipWall restore a post exactly as it was stored (the
// message colour, the sender, how the sender signed, both lines with their stored codes),
// beside the inter-BBS layout that every other package reads.
//
// Tossers keep only so much of a kludge line (Debian's crashmail keeps 99 bytes when it writes
// JAM and cuts the rest without a mark), so the post is carried in parts, each line at most
// QUIP_LINE_MOST bytes with its ^A, the first saying how long the whole is and its CRC-32:
//
//   ^AQUIPWALL: 2 1/<parts> <length> <crc> <piece>
//   ^AQUIPWALL: 2 <part>/<parts> <piece>
//
// (<parts> in two digits, <crc> in eight hex digits; a reader takes one digit or two.)
// The pieces joined give "<colour>~<signed>~<from>~<line1>~<line2>", each text percent-encoded
// (bytes below 33, DEL, bytes from 128 up, '%' and '~' as %XX; a blank as '_' and '_' as %5F),
// so the kludge is plain ASCII without a blank that no tosser's translation or trimming can
// change. A reader that finds a part missing, cut or changed knows it and reads the layout.
//
// Boards running the older door read the single line of version 1, and of several QUIPWALL
// kludges the last:
//
//   ^AQUIPWALL: 1 <colour> <signed> <from> <line1> <line2>
//
// (texts percent-encoded as above but blanks as %20, an empty text "-"), which carries nothing
// to tell whole from cut. It is written, last, only when it is short enough to travel whole,
// and read only when it agrees with the message's layout (see wall_echo).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/post.h"

namespace ftn {

constexpr std::string_view QUIPWALL_KLUDGE = "QUIPWALL";
// The longest kludge line written, ^A included: well under what tossers in use keep.
constexpr std::size_t QUIP_LINE_MOST = 79;
// The most parts a reader takes: a post of the record's fields never needs more than 40.
constexpr std::size_t QUIP_PARTS_MOST = 64;

// The kludges' texts without ^A ("QUIPWALL: 2 1/3 ..."), in the order they are to be written:
// the parts, then the version 1 line when it fits QUIP_LINE_MOST.
std::vector<std::string> format_quip_kludges(const WallPost& post);

// Version 1's single line for the post, however long (what the older door writes).
std::string format_quip_line(const WallPost& post);

// The post the QUIPWALL kludges' values (after "QUIPWALL: ", in any order) carry in version 2,
// made safe as parse_quip_kludge makes it. False unless every part is there once and the whole
// has its length and CRC.
bool parse_quip_parts(const std::vector<std::string>& values, WallPost& out);

// The post a version 1 value describes, made safe: the sender and the lines cut to the wall's
// fields with control bytes left out, the lines' codes kept only for colours 1 to 15 (any other
// bar made harmless), the colour 1 to 15 or 7. False when the value is not of that form.
bool parse_quip_kludge(std::string_view value, WallPost& out);

}  // namespace ftn
