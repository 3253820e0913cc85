// The wall's echomail keywords: FtnAddress, FtnArea, FtnPacketDir, FtnJamBase, FtnPassword,
// FtnBoardName, FtnImport, FtnCharset, FtnRefuseBoard and FtnRefuseAuthor.
#include "wall/net_settings.h"

#include <cstring>

#include "kit/ascii_case.h"
#include "kit/text_field.h"
#include "wall/history_settings.h"

NetSettings net_settings;

namespace {

// The value without the blanks around it.
std::string_view trimmed(const char* text) {
    std::string_view v(text);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t' || v.back() == '\r' || v.back() == '\n'))
        v.remove_suffix(1);
    return v;
}

// The value into field when it is there and fits whole: a path or a tag cut short would name
// something else.
template <std::size_t N>
void take_whole(char (&field)[N], std::string_view value) {
    if (!value.empty() && value.size() < N) kit::copy_to_field(field, value);
}

template <std::size_t N>
void add_refused(std::array<std::array<char, N>, NET_REFUSED>& list, std::size_t& count, std::string_view value) {
    if (value.empty() || value.size() >= N || count == list.size()) return;
    kit::copy_to_field(list[count].data(), N, value);
    ++count;
}

}  // namespace

bool net_keyword(const char* keyword, const char* options) {
    NetSettings& s = net_settings;
    const std::string_view value = trimmed(options);
    if (std::strcmp(keyword, "FTNADDRESS") == 0) {
        ftn::Address a;
        if (ftn::parse_address(value, a)) {
            s.address = a;
            s.has_address = true;
        }
    } else if (std::strcmp(keyword, "FTNAREA") == 0) {
        if (value.find_first_of(" \t") == std::string_view::npos) take_whole(s.area, value);
    } else if (std::strcmp(keyword, "FTNPACKETDIR") == 0) {
        take_whole(s.packet_dir, value);
    } else if (std::strcmp(keyword, "FTNJAMBASE") == 0) {
        take_whole(s.jam_base, value);
    } else if (std::strcmp(keyword, "FTNPASSWORD") == 0) {
        take_whole(s.password, value);
    } else if (std::strcmp(keyword, "FTNBOARDNAME") == 0) {
        take_whole(s.board_name, value);
    } else if (std::strcmp(keyword, "FTNIMPORT") == 0) {
        read_yes_no(options, s.import);
    } else if (std::strcmp(keyword, "FTNCHARSET") == 0) {
        // Only the two sets a post goes out in; any other value keeps the one in force.
        const ftn::Charset set = ftn::charset_of(value);
        if (set == ftn::Charset::cp437 && !value.empty()) s.charset = set;
        if (set == ftn::Charset::utf8) s.charset = set;
    } else if (std::strcmp(keyword, "FTNREFUSEBOARD") == 0) {
        add_refused(s.refused_boards, s.refused_board_count, value);
    } else if (std::strcmp(keyword, "FTNREFUSEAUTHOR") == 0) {
        add_refused(s.refused_authors, s.refused_author_count, value);
    } else {
        return false;
    }
    return true;
}

bool net_exports(const NetSettings& s) { return s.has_address && s.area[0] != '\0' && s.packet_dir[0] != '\0'; }

bool net_imports(const NetSettings& s) { return s.import && s.jam_base[0] != '\0'; }

bool net_refused(const NetSettings& s, std::string_view board, const ftn::Address* origin, std::string_view author) {
    for (std::size_t i = 0; i < s.refused_author_count; ++i)
        if (kit::ascii_iequal(author, s.refused_authors[i].data())) return true;
    for (std::size_t i = 0; i < s.refused_board_count; ++i) {
        const char* refused = s.refused_boards[i].data();
        ftn::Address a;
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
    if (p.origins.count == 0) return net_refused(s, p.source, nullptr, author);
    for (std::size_t i = 0; i < p.origins.count; ++i)
        if (net_refused(s, p.source, &p.origins.list[i], author)) return true;
    return false;
}
