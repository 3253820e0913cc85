// The wall's own configuration keywords: MAXMESSAGES and NOPOST, handed over by the kit's
// configuration reader for every keyword it does not know itself.
#include <cstdint>
#include <cstring>

#include "wall/quipwall.h"

namespace {

// A decimal number as atoi reads it (leading blanks, an optional sign, digits up to the first
// other character, none giving 0), kept to its low 16 bits. Unsigned arithmetic, so a long
// run of digits wraps instead of overflowing.
std::int16_t read_decimal16(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    bool negative = false;
    if (*text == '-' || *text == '+') negative = *text++ == '-';
    std::uint16_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = static_cast<std::uint16_t>(value * 10u + static_cast<unsigned>(*text - '0'));
    if (negative) value = static_cast<std::uint16_t>(0u - value);
    return static_cast<std::int16_t>(value);
}

}  // namespace

void progReg(char* keyword, char* options) {
    if (keyword == nullptr || options == nullptr) return;
    if (std::strcmp(keyword, "MAXMESSAGES") == 0) {
        std::int16_t limit = read_decimal16(options);
        if (limit > MAX_SLOTS) limit = MAX_SLOTS;
        // The store only works with limits from 0 up; a negative one keeps no message.
        if (limit < 0) limit = 0;
        maxMsgNum = limit;
    } else if (std::strcmp(keyword, "NOPOST") == 0) {
        no_post = read_decimal16(options);
    }
}
