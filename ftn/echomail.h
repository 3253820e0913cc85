// The body of an echomail message: the AREA line, the ^A kludge lines, the text, the tear and
// origin lines, and what tossers add (SEEN-BY, ^APATH). Composed for a new message, and taken
// apart again for one that arrived, whether from a packet or from a JAM base's subfields.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ftn/address.h"

namespace ftn {

// What a program writing a new echomail message gives.
struct NewEchomail {
    std::string_view area;    // the echo's tag
    Address origin;           // the writing board's address
    std::uint32_t serial = 0; // unique for the address: the MSGID's eight hex digits
    std::string_view chrs = "CP437 2";
    int tzutc_minutes = 0;    // the zone of the message's DateTime
    std::string_view pid;     // "QuipWall 2.0"
    std::vector<std::string> extra_kludges;  // more kludge lines' texts (without ^A)
    std::string_view text;    // the text lines, each ended by CR
    std::string_view tear;    // after "--- "
    std::string_view origin_text;   // " * Origin: <origin_text> (<address>)"
};

// The message body, lines ended by CR. SEEN-BY and PATH are left to the tossers, which add
// them as the message leaves the board.
std::string compose_echomail(const NewEchomail& m);

// An arrived message, whatever carried it. Texts are the bytes as carried.
struct ArrivedMessage {
    std::string area;      // the AREA line's tag (a packet's message only)
    std::string from;
    std::string to;
    std::string subject;
    std::string msgid;     // the MSGID kludge's value: "<address> <serial>"
    std::string chrs;      // the CHRS kludge's value, empty when none
    std::vector<std::string> quipwall;  // the QUIPWALL kludges' values, in order
    bool has_tzutc = false;
    int tzutc_minutes = 0;
    std::int64_t written = 0;  // seconds since 1970 by the writer's clock (its DateTime)
    bool has_written = false;
    std::string text;      // the text lines ended by CR: no kludge, tear, origin or SEEN-BY
    std::string origin_line;  // the origin line's text after "* Origin: ", when there is one
    Address carrier;       // the origin address its carrier gives (the packed message's, the
    bool has_carrier = false;  // JAM header's OADDRESS), when it gives one
};

// Takes a packed message's body apart into m (area, kludges, text). At most MAX_TEXT bytes of
// text are kept; a body is never read past its end.
constexpr std::size_t MAX_TEXT = 16 * 1024;
void split_echomail_body(std::string_view body, ArrivedMessage& m);

// One kludge's text (without ^A), as a JAM base's FTSKLUDGE subfield or a ^A line holds it:
// MSGID, CHRS, TZUTC and QUIPWALL are kept in m (the first MAX_QUIPWALL QUIPWALLs), the rest
// ignored.
constexpr std::size_t MAX_QUIPWALL = 72;
void take_kludge(std::string_view kludge, ArrivedMessage& m);

// The MSGID value's address part, when it holds one ("99:1/100 0000002a", with an @domain
// or a point): the board the message was written on.
bool msgid_address(std::string_view msgid, Address& out);

// The addresses a message gives for the board it came from: its MSGID's and the one its origin
// line ends with ("(21:1/101)"), each once, in that order; its carrier's only when it has
// neither (a packet that came through a hub may carry the hub's). Each is what some board
// wrote, but none is what the message's own Source line claims.
struct Origins {
    std::array<Address, 2> list{};
    std::size_t count = 0;
};
Origins message_origins(const ArrivedMessage& m);

}  // namespace ftn
