// Where a write to the caller may end: not inside a UTF-8 character, a doubled telnet 0xFF or
// an escape or AVATAR code begun just before, so that a host that decodes each read on its own
// (as some BBS packages do) never gets half a character.
#pragma once

#include <cstddef>

namespace kit {

// The longest start buf[0..k) of buf[0..n), more bytes following it, that ends where a write
// may end: n itself when it does, else the start of the character or code that n cuts. A code
// begun more than a few bytes before n is not looked for. 0 when all of buf[0..n) is one
// unfinished character or code.
std::size_t whole_part(const unsigned char* buf, std::size_t n);

}  // namespace kit
