// A wall message from another board as the import reads it, past the packet and base readers:
// its Oneliner text and its QUIPWALL kludges in any bytes, in each character set. Whatever it
// holds, a post it gives is safe, and one restored from the kludge's parts goes out and comes
// back the same. The first byte picks the set and the caller's terminal; then lines ended by
// a newline: "Q..." a kludge's value, any other a line of the text.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz/fuzz_door.h"
#include "fuzz/net_post.h"
#include "ftn/quip_kludge.h"
#include "ftn/remote_text.h"
#include "ftn/wall_echo.h"

namespace {

constexpr const char* SETS[] = {"CP437 2", "CP850 2", "CP865 2", "CP866 2", "LATIN-1 2", "UTF-8 4", "ASCII 1", "KOI8-R 2"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    fuzz::enter_scratch_dir();
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    ftn::ArrivedMessage m;
    m.to = "IBBS1LINE";
    m.subject = "InterBBS Oneliner";
    m.chrs = SETS[data[0] % 8];
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line[0] == 'Q')
            m.quipwall.emplace_back(line.substr(1));
        else
            m.text.append(line).push_back('\r');
        for (const char c : ftn::to_pc_text(line, ftn::charset_of(m.chrs)))
            fuzz::require(static_cast<unsigned char>(c) >= 32 && c != 127, "no control byte in remote text");
    }
    ftn::NetPost post;
    if (!ftn::post_from_message(m, 1798190000, post)) return 0;
    fuzz::check_net_post(post, data[0] >> 3);
    if (!post.restored) return 0;
    std::vector<std::string> values;
    for (const std::string& k : ftn::format_quip_kludges(post.post)) values.push_back(k.substr(std::strlen("QUIPWALL: ")));
    ftn::WallPost back;
    fuzz::require(ftn::parse_quip_parts(values, back), "a restored post's own kludge reads back");
    fuzz::require(std::strcmp(back.from, post.post.from) == 0 && std::strcmp(back.line1, post.post.line1) == 0 &&
                      std::strcmp(back.line2, post.post.line2) == 0 && back.colour == post.post.colour &&
                      back.signed_as == post.post.signed_as,
                  "and is the same post");
    return 0;
}
