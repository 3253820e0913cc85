// The wall's echomail settings in force, and what they let out and in.
#include "wall/net_settings.h"

#include <cstring>

#include "kit/ascii_case.h"

// Decides whether posts go out, whether they come in, and which are turned away. The refusal test
// for a whole post calls the single-origin one for each origin until one is refused.
NetSettings net_settings;

bool net_exports(const NetSettings& s) { return s.has_address && s.area[0] != '\0' && s.packet_dir[0] != '\0'; }

bool net_imports(const NetSettings& s) { return s.import && s.jam_base[0] != '\0'; }

bool net_refused(const NetSettings& s, std::string_view board, const ftn::Address* origin, std::string_view author) {
    for (std::size_t i = 0; i < s.refused_author_count; ++i)
        if (kit::ascii_iequal(author, s.refused_authors[i].data())) return true;
    for (std::size_t i = 0; i < s.refused_board_count; ++i) {
        const char* refused = s.refused_boards[i].data();
        ftn::Address a;
        // An entry that parses as an address is never tried as a name, and refuses nothing when
        // origin is null.
        if (ftn::parse_address(refused, a)) {
            if (origin != nullptr && *origin == a) return true;
        } else if (!board.empty() && kit::ascii_iequal(board, refused)) {
            return true;
        }
    }
    return false;
}

bool net_refused(const NetSettings& s, const ftn::NetPost& p) {
    const std::string_view author{p.post.from, strnlen(p.post.from, sizeof p.post.from)};
    // Without this call, a post giving no origin would skip the loop with its board name and
    // author untested.
    if (p.origins.count == 0) return net_refused(s, p.source, nullptr, author);
    for (std::size_t i = 0; i < p.origins.count; ++i)
        if (net_refused(s, p.source, &p.origins.list[i], author)) return true;
    return false;
}
