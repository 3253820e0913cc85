// A wall post as the network carries it: the wall record's fields for one message (the sender,
// the two stored lines with their |n| colour codes, the colour the lines begin in) and how the
// sender signed. Its field sizes are the wall record's and the history's too: written here once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ftn {

constexpr std::size_t POST_FROM = 36;   // the record's sender field, NUL included
constexpr std::size_t POST_LINE = 350;  // a stored line's field, NUL included
// The most characters a line of a network post shows: as many as the longest line a caller
// types (the scrolling posting's 70).
constexpr std::size_t POST_CHARACTERS = 70;
// A board's name as a network post shows where it came from.
constexpr std::size_t POST_SOURCE = 41;

// How the post was signed: the caller's answer to the identification question ('1' to '3').
// For a post taken from another board, the answer its caller gave there as that board tells
// it. The history stores the number, the inter-BBS kludge a letter (-, A, R, H).
enum class Signed : std::uint8_t {
    unknown = 0,    // not known (a post stored by other means, another package's post)
    anonymous = 1,  // answer 1: ANONYMOUS
    real_name = 2,  // answer 2: the caller's name
    handle = 3,     // answer 3: the caller's handle
};

struct WallPost {
    char from[POST_FROM] = {};
    char line1[POST_LINE] = {};
    char line2[POST_LINE] = {};
    std::int16_t colour = 7;  // the record's message colour: the lines begin in it
    Signed signed_as = Signed::unknown;
};

}  // namespace ftn
