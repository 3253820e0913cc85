// The wall's echomail settings in force (wall/settings.cpp's keyword table fills them): the
// board's FTN address, the echo's tag, where the tosser takes packets from and where it files
// the area, the packet password, the board's name, whether network posts are taken, and the
// boards and authors refused. Nothing is sent or taken unless they are set.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "ftn/address.h"
#include "ftn/post.h"
#include "ftn/remote_text.h"
#include "ftn/wall_echo.h"

constexpr std::size_t NET_PATH = 256;
constexpr std::size_t NET_AREA = 61;      // an echo tag
constexpr std::size_t NET_PASSWORD = 9;   // a packet's password field and its NUL
constexpr std::size_t NET_REFUSED = 32;   // boards, and authors, a sysop may refuse
constexpr std::size_t NET_NAME = ftn::POST_SOURCE;

struct NetSettings {
    ftn::Address address;                 // FtnAddress
    bool has_address = false;
    char area[NET_AREA] = {};             // FtnArea
    char packet_dir[NET_PATH] = {};       // FtnPacketDir: the tosser's local inbound
    char jam_base[NET_PATH] = {};         // FtnJamBase: the area's base, without extension
    char password[NET_PASSWORD] = {};     // FtnPassword
    char board_name[NET_NAME] = {};       // FtnBoardName: the Source and origin lines
    bool import = false;                  // FtnImport
    ftn::Charset charset = ftn::Charset::cp437;  // FtnCharset: of the posts sent, CP437 or UTF-8
    // FtnRefuseBoard (a board's name or address) and FtnRefuseAuthor, one a line.
    std::array<std::array<char, NET_NAME>, NET_REFUSED> refused_boards{};
    std::size_t refused_board_count = 0;
    std::array<std::array<char, ftn::POST_FROM>, NET_REFUSED> refused_authors{};
    std::size_t refused_author_count = 0;
};
extern NetSettings net_settings;

// Whether posts made here go out: the address, the area and the packet directory are set.
bool net_exports(const NetSettings& s);
// Whether posts are taken from the network: FtnImport and the base are set.
bool net_imports(const NetSettings& s);

// Whether a post from board (its name as its Source line says it) or origin (an address it
// gives for the board it came from, ftn::message_origins, when known) by author is refused; names are matched without
// regard to case. A refused address matches the address whatever Source line the message
// carries; a refused name matches only the name a board gives itself, which any board can give.
bool net_refused(const NetSettings& s, std::string_view board, const ftn::Address* origin, std::string_view author);
// Whether a network post is refused: by its Source line's name, by any address it gives for
// the board it came from (so that a refused board is not let in by a MSGID of another's), or
// by its author.
bool net_refused(const NetSettings& s, const ftn::NetPost& p);
