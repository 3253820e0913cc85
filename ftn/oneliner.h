// The inter-BBS one-liner layout that several BBS packages' one-liner walls exchange as
// echomail: To "IBBS1LINE", Subject "InterBBS Oneliner", and the body lines "Author: <name>",
// "Source: <BBS name>" and one or more "Oneliner: <text>", colour as two-digit pipe codes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ftn/post.h"
#include "ftn/remote_text.h"

namespace ftn {

constexpr std::string_view ONELINER_TO = "IBBS1LINE";
constexpr std::string_view ONELINER_SUBJECT = "InterBBS Oneliner";

// The body text of a wall post in the layout (lines ended by CR): its sender as the author,
// source as the board, each stored line an Oneliner line in pipe codes beginning with the
// colour in force (an empty second line is left out).
std::string format_oneliner(const WallPost& post, std::string_view source);

// A post in the layout as the wall takes it: what the author, the source and the Oneliner
// lines give, decoded from set, without controls, cut to the wall's fields, the pipe codes as
// stored codes (the first line's leading code is the message colour, 7 without one; the second
// line's is kept only where it changes the colour the first line ended in). One or two Oneliner
// lines are the wall's two lines, each of at most POST_CHARACTERS; more (other walls send up
// to ten) are joined and wrapped at blanks into the two lines of JOINED_CHARACTERS each, as
// much as they hold. Where text had to be left out, the line ends in CUT_MARK.
constexpr std::size_t JOINED_CHARACTERS = 66;  // the columns a line of the wall shows
constexpr char CUT_MARK = static_cast<char>(0xAF);  // the PC set's », where text goes on
constexpr std::size_t ONELINER_LINES = 16;  // Oneliner lines read at most
struct ParsedOneliner {
    WallPost post;
    char source[POST_SOURCE] = {};
};
// False unless to and subject are the layout's (the To name in any case, the subject exactly)
// and the text has an Author line and at least one Oneliner line with text.
bool parse_oneliner(std::string_view to, std::string_view subject, std::string_view text,
                    Charset set, ParsedOneliner& out);

}  // namespace ftn
