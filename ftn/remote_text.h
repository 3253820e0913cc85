// Text from another board is outside input: decoded from the character set its CHRS kludge
// names into the PC set the wall holds, with every control function taken out whole, and cut
// to the wall's fields. Dates from other clocks are kept from lying in the future.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ftn {

enum class Charset {
    cp437,    // "CP437 2", "IBMPC 2", "PC-8", or no CHRS kludge: the PC set, byte for byte
    cp850,    // "CP850 2" (western Europe)
    cp865,    // "CP865 2" (Nordic)
    cp866,    // "CP866 2", "+7_FIDO" (Russian)
    latin1,   // "LATIN-1 2", "ISO-8859-1"
    utf8,     // "UTF-8 4"
    ascii,    // "ASCII 1", "US-ASCII": nothing from 128 up is known
    unknown,  // any other: its bytes from 128 up cannot be known
};

// The character set a CHRS kludge's value names ("UTF-8 4", "CP437 2", ...): the name before
// the level, in any case; the level is not looked at.
Charset charset_of(std::string_view chrs);

// One line of remote text in the PC set. Characters are decoded as the set says; one the PC
// set lacks becomes a close letter or a mark (pc_letters), as does a byte the set does not
// give (UTF-8 that is not valid, a byte from 128 up in ASCII or an unknown set), so that no
// letter goes without a trace. Every control function goes whole, as ECMA-48 delimits it (see
// the reading rules in remote_text.cpp), every other control byte and DEL goes, a TAB becomes
// a blank, and blanks at both ends are trimmed.
std::string to_pc_text(std::string_view line, Charset set);

// A message's time of writing in seconds since 1970 UTC: its DateTime less the zone its TZUTC
// gave, and never later than now (a board with its clock in 2099 does not go on top).
std::int64_t written_utc(std::int64_t local, bool has_zone, int zone_minutes, std::int64_t now);

}  // namespace ftn
