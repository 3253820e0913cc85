// Text from another board is outside input: decoded from the character set its CHRS kludge
// names into the PC set the wall holds, with every control byte and escape sequence taken out,
// and cut to the wall's fields. Dates from other clocks are kept from lying in the future.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ftn {

enum class Charset {
    cp437,    // "CP437 2", "IBMPC 2", or no CHRS kludge: the PC set, byte for byte
    utf8,     // "UTF-8 4"
    latin1,   // "LATIN-1 2", "ISO-8859-1 2"
    unknown,  // any other: its letters from 128 up cannot be known and are dropped
};

// The character set a CHRS kludge's value names ("UTF-8 4", "CP437 2", ...).
Charset charset_of(std::string_view chrs);

// One line of remote text in the PC set: characters decoded as the set says (UTF-8 that is not
// valid, and characters the PC set lacks, are left out; ASCII passes), an escape sequence
// (ESC, its parameters and final byte) taken out whole, every other byte below 32 and DEL left
// out (a TAB becomes a blank), and blanks at both ends trimmed.
std::string to_pc_text(std::string_view line, Charset set);

// A message's time of writing in seconds since 1970 UTC: its DateTime less the zone its TZUTC
// gave, and never later than now (a board with its clock in 2099 does not go on top).
std::int64_t written_utc(std::int64_t local, bool has_zone, int zone_minutes, std::int64_t now);

}  // namespace ftn
