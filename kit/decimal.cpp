// The decimal reader shared by the command line and the configuration keywords.
#include "kit/decimal.h"

#include <cstring>

namespace kit {

unsigned long read_decimal(const char* text, const char* blanks) {
    while (*text != '\0' && std::strchr(blanks, *text) != nullptr) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    unsigned long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        value = value * 10 + static_cast<unsigned long>(*text - '0');
    return negative ? 0ul - value : value;
}

}  // namespace kit
