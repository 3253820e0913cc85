// Colour in two notations: the wall's stored codes (|4|, |12|: a bar, the colour's number, a
// bar) and the pipe codes other BBS packages write (|04, |12: a bar and two digits). Converted
// both ways; a bar that would form a code where none was meant is made harmless.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ftn {

// The character that stands for a bar which is text, not colour: the PC set's vertical line,
// which looks the same and forms no code in either notation.
constexpr char PLAIN_BAR = static_cast<char>(0xB3);

// At text[at], a bar that begins a stored code as the wall finds it (kit::stored_code_span):
// its length (3 or 4) with its value as a number (-1 when the characters are not digits); 0
// when the bar is no code.
std::size_t stored_code_at(std::string_view text, std::size_t at, int& value);

// A stored line in pipe codes, beginning with the colour in force (colour, updated to the
// colour in force at its end). Stored codes of colours 1 to 15 become |01 to |15, other codes
// are left out, and a bar of the text becomes PLAIN_BAR.
std::string pipe_from_stored(std::string_view stored, int& colour);

// A line in pipe codes as the wall stores it, into out (cap bytes, always terminated): |01 to
// |15 become stored codes, every other pipe code (|00 and the backgrounds, an MCI code of two
// capital letters) is left out, a bar of the text becomes PLAIN_BAR, two codes side by side
// keep the last, and at most characters characters are kept (codes do not count). A leading
// code, when lead is given, is taken out and its colour stored in *lead instead. False when a
// character of the text did not fit.
bool stored_from_pipe(std::string_view pipe, char* out, std::size_t cap, std::size_t characters,
                      int* lead);

// A stored line from another QuipWall, kept as it was but made safe: codes of colours 1 to 15
// kept, a bar that would begin any other code made PLAIN_BAR, a bar the wall shows as a bar
// kept; at most characters characters and cap bytes, a code never cut.
void keep_stored(std::string_view stored, char* out, std::size_t cap, std::size_t characters);

}  // namespace ftn
