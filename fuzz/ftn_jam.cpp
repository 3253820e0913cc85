// A JAM base as the import reads it: whatever its files hold, the reader stays inside them,
// moves forward, and every message the wall takes is a safe post. The input's first byte picks
// the caller's terminal, the next four give the lengths of .JDT and .JDX (two bytes each, at
// most what is left); the rest is .JHR, then .JDT, then .JDX.
#include <cstdint>
#include <string_view>

#include "fuzz/fuzz_door.h"
#include "fuzz/net_post.h"
#include "ftn/jam.h"
#include "tests/support/jam_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    fuzz::enter_scratch_dir();
    std::string_view rest(reinterpret_cast<const char*>(data) + 5, size - 5);
    std::size_t text_len = static_cast<std::size_t>(data[1] | data[2] << 8);
    std::size_t index_len = static_cast<std::size_t>(data[3] | data[4] << 8);
    index_len = index_len < rest.size() ? index_len : rest.size();
    jam_test::MemoryJam base;
    base.index.assign(rest.substr(rest.size() - index_len));
    rest.remove_suffix(index_len);
    text_len = text_len < rest.size() ? text_len : rest.size();
    base.text.assign(rest.substr(rest.size() - text_len));
    rest.remove_suffix(text_len);
    base.header.assign(rest);

    std::uint32_t last = 0;
    for (int call = 0; call < 3; ++call) {
        std::uint32_t previous = 0;
        const auto r = ftn::jam::read_after(base, last, 8, [&](const ftn::jam::Message& m) {
            fuzz::require(m.number > last && m.number >= previous, "messages come after the position, in order");
            fuzz::require(m.text.text.size() <= ftn::MAX_TEXT, "a message's text is kept to its limit");
            previous = m.number;
            ftn::NetPost post;
            if (ftn::post_from_message(m.text, 1798190000, post)) fuzz::check_net_post(post, data[0]);
            return true;
        });
        fuzz::require(r.last >= last, "the position never goes back");
        if (r.last == last) break;
        last = r.last;
    }
    return 0;
}
