// Code page 437 to UTF-8, for drawing the local screen's cells on a UTF-8 terminal.
#pragma once

namespace kit {

// The UTF-8 form (one to three bytes, NUL-terminated) of the CP437 glyph for ch.
const char* cp437_utf8(unsigned char ch);

}  // namespace kit
