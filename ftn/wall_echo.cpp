// Export and import of wall posts over echomail.
#include "ftn/wall_echo.h"

#include <cstring>

#include "ftn/oneliner.h"
#include "ftn/quip_kludge.h"
#include "ftn/remote_text.h"
#include "kit/text_field.h"

namespace ftn {

// Builds a one-message packet from a wall post and turns received messages back into posts. Going
// out, the post is put in twice, as the readable layout and as the kludge. Coming in,
// messages_of_packet hands each message to a callback, and post_from_message tries the kludge
// first and the layout second. An empty area stops the export before anything is built.
bool post_packet(const EchoBoard& board, const WallPost& post, std::uint32_t serial,
                 const CivilTime& local_time, int zone_minutes, std::string& packet) {
    if (board.area.empty()) return false;
    PacketHeader header;
    header.orig = board.address;
    header.dest = board.address;
    header.created = local_time;
    kit::copy_to_field(header.password, board.password);  // a packet holds eight bytes of it

    const std::string text = format_oneliner(post, board.board_name);
    const std::string kludge = format_quip_kludge(post);
    NewEchomail echo;
    echo.area = board.area;
    echo.origin = board.address;
    echo.serial = serial;
    echo.tzutc_minutes = zone_minutes;
    echo.pid = QUIPWALL_PID;
    echo.extra_kludge = kludge;
    echo.text = text;
    echo.tear = QUIPWALL_PID;
    echo.origin_text = board.board_name;

    PackedMessage m;
    m.orig = board.address;
    m.dest = board.address;
    char date[20];
    format_packet_date(local_time, date);
    m.date = date;
    m.to.assign(ONELINER_TO);
    m.from.assign(post.from, strnlen(post.from, POST_FROM));
    m.subject.assign(ONELINER_SUBJECT);
    m.body = compose_echomail(echo);
    return write_packet(header, &m, 1, packet);
}

bool post_from_message(const ArrivedMessage& m, std::int64_t now, NetPost& out) {
    const Charset set = charset_of(m.chrs);
    ParsedOneliner layout;
    // The layout is parsed even when there is a kludge, because the source board's name is taken
    // from it in both cases.
    const bool in_layout = parse_oneliner(m.to, m.subject, m.text, set, layout);
    NetPost p;
    // A kludge that does not parse is no failure in itself: the message can still pass by its
    // layout.
    if (!m.quipwall.empty() && parse_quip_kludge(m.quipwall, p.post)) {
        p.restored = true;
    } else if (in_layout) {
        p.post = layout.post;
    } else {
        return false;
    }
    std::memcpy(p.source, layout.source, sizeof p.source);
    p.msgid = m.msgid;
    p.has_origin = msgid_address(m.msgid, p.origin);
    p.written = written_utc(m.has_written ? m.written : now, m.has_tzutc, m.tzutc_minutes, now);
    out = std::move(p);
    return true;
}

PacketStatus messages_of_packet(std::string_view bytes,
                                const std::function<bool(const ArrivedMessage&)>& each) {
    PacketHeader header;
    ArrivedMessage a;
    return read_packet(bytes, header, [&](const PackedMessage& m) {
        // One object serves every message, so it is cleared first, or values of one message could
        // show up in the next. The callback must copy what it wants to keep.
        a = ArrivedMessage{};
        a.from = m.from;
        a.to = m.to;
        a.subject = m.subject;
        CivilTime t;
        // An unreadable date does not drop the message; it goes on with has_written false.
        a.has_written = parse_packet_date(m.date, t);
        if (a.has_written) a.written = to_seconds(t);
        split_echomail_body(m.body, a);
        return each(a);
    });
}

}  // namespace ftn
