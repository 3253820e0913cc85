// The network post's checks, shared by the packet and JAM reader targets.
#include "fuzz/net_post.h"

#include <cstring>

#include "door/doorkit.h"
#include "fuzz/fuzz_door.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

namespace fuzz {

namespace {

// The drawing calls below get line1 and line2 as bare pointers with no size, so the two sides must
// agree on the field sizes when this compiles.
static_assert(ftn::POST_FROM == FROM_SIZE && ftn::POST_LINE == LINE_SIZE,
              "a network post has the record's fields");

// Bytes after the first terminator are not looked at. With stored set, the text is also read for
// colour codes.
void check_text(const char* text, std::size_t size, bool stored) {
    const void* nul = std::memchr(text, '\0', size);
    require(nul != nullptr, "a field of a network post ends inside its size");
    const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(nul) - text);
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        require(c >= 32 && c != 127, "no control byte in a network post");
        if (!stored) continue;
        int value = 0;
        const int length = stored_code_length(text, static_cast<int>(i), &value);
        if (length > 0) {
            require(value >= 1 && value <= 15, "a network post's code is of a colour 1 to 15");
            // The loop's own ++i adds the last step: a code of 4 bytes at 5 moves i to 8, then to
            // 9. Without the skip, a code's later bytes would be tried as the start of another.
            i += static_cast<std::size_t>(length) - 1;
        }
    }
}

}  // namespace

void check_net_post(const ftn::NetPost& p, unsigned char terminal_byte) {
    check_text(p.post.from, sizeof p.post.from, false);
    check_text(p.post.line1, sizeof p.post.line1, true);
    check_text(p.post.line2, sizeof p.post.line2, true);
    check_text(p.source, sizeof p.source, false);
    require(p.post.colour >= 1 && p.post.colour <= 15, "the message colour is 1 to 15");

    const Session::Terminal terminal = terminal_of(terminal_byte);
    Session session(terminal);
    if (terminal == Session::Terminal::ascii) {
        show_caller_text(p.post.from, sizeof p.post.from);
        show_line_ascii(p.post.line1);
        show_line_ascii(p.post.line2);
    } else {
        // row outlives this call, so it is set before each drawing and no earlier input decides
        // where the block starts.
        row = 8;
        draw_message_block(3, p.post.from, p.post.line1, p.post.line2, p.post.colour);
    }
    check_only_door_codes(session.sent(), terminal);
}

}  // namespace fuzz
