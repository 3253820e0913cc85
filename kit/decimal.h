// A decimal number in a text the way the C library's conversion reads one, for the door's
// command line and the wall's configuration keywords.
#pragma once

namespace kit {

// Blanks (those in blanks), a sign, digits up to the first non-digit, 0 without digits. Wraps
// instead of overflowing, so callers keep the low bits they need.
unsigned long read_decimal(const char* text, const char* blanks);

}  // namespace kit
