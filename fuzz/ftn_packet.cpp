// A packet from the tosser's inbound or a local program, as the import reads it: the packet
// reader over any bytes stays inside them, and every message it gives that the wall takes is a
// safe post. The first byte picks the caller's terminal; the rest is the packet.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_door.h"
#include "fuzz/net_post.h"
#include "ftn/wall_echo.h"
#include "tests/support/packet_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::enter_scratch_dir();
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t messages = 0;
    packet_test::messages_of_packet(bytes, [&](const ftn::ArrivedMessage& m) {
        fuzz::require(m.text.size() <= ftn::MAX_TEXT, "a message's text is kept to its limit");
        ++messages;
        ftn::NetPost post;
        if (ftn::post_from_message(m, 1798190000, post)) {
            fuzz::require(post.written <= 1798190000, "no network post is dated in the future");
            fuzz::check_net_post(post, data[0]);
        }
        return true;
    });
    // Each message takes its 34-byte header and four NULs at least.
    fuzz::require(messages <= bytes.size() / (ftn::PACKED_HEADER_SIZE + 4) + 1,
                  "no message is read from bytes that are not there");
    return 0;
}
