// The QUIPWALL kludge: one line that lets another QuipWall restore a post exactly as it was
// stored (the message colour, the sender, how the sender signed, both lines with their stored
// codes), beside the inter-BBS layout that every other package reads.
//
//   ^AQUIPWALL: 1 <colour> <signed> <from> <line1> <line2>
//
// Each text is percent-encoded: blanks, bytes below 33, DEL, bytes from 128 up and '%' as %XX,
// so the kludge is plain ASCII that no tosser's character translation can change; an empty
// text is "-" alone (a dash of the text is %2D).
#pragma once

#include <string>
#include <string_view>

#include "ftn/post.h"

namespace ftn {

constexpr std::string_view QUIPWALL_KLUDGE = "QUIPWALL";

// The kludge's text without ^A: "QUIPWALL: 1 7 H ...".
std::string format_quip_kludge(const WallPost& post);

// The post the kludge's value (after "QUIPWALL: ") describes, made safe: the sender and the
// lines cut to the wall's fields with control bytes left out, the lines' codes kept only for
// colours 1 to 15 (any other bar made harmless), the colour 1 to 15 or 7. False when the
// value is not the kludge's version 1 form.
bool parse_quip_kludge(std::string_view value, WallPost& out);

}  // namespace ftn
