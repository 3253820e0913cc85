// The wall's own configuration keywords: MAXMESSAGES and NOPOST, those of the history and the
// posting limits, and the echomail ones, handed over by the kit's configuration reader for
// every keyword it does not know itself; and who NOPOST lets post.
#include <cstdint>
#include <cstring>

#include "door/doorkit.h"
#include "kit/decimal.h"
#include "wall/history_settings.h"
#include "wall/net_settings.h"
#include "wall/quipwall.h"

namespace {

// A keyword's number as atoi reads it after the blanks of a configuration line, kept to its
// low 16 bits.
std::int16_t read_decimal16(const char* text) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(kit::read_decimal(text, " \t")));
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
    } else if (!history_keyword(keyword, options)) {
        net_keyword(keyword, options);
    }
}

bool may_post() { return od_control.user_security > static_cast<std::uint16_t>(no_post); }
