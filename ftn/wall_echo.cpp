// Export and import of wall posts over echomail.
#include "ftn/wall_echo.h"

#include <cstring>

#include "ftn/oneliner.h"
#include "ftn/pc_letters.h"
#include "ftn/pipe_codes.h"
#include "ftn/quip_kludge.h"
#include "ftn/remote_text.h"
#include "ftn/seen_set.h"
#include "kit/text_field.h"

namespace ftn {

bool post_packet(const EchoBoard& board, const WallPost& post, std::uint32_t serial,
                 const CivilTime& local_time, int zone_minutes, std::string& packet) {
    if (board.area.empty()) return false;
    PacketHeader header;
    header.orig = board.address;
    header.dest = board.address;
    header.created = local_time;
    kit::copy_to_field(header.password, board.password);  // a packet holds eight bytes of it

    // The texts in the set the board sends; the kludge is ASCII whatever it is.
    const bool utf8 = board.charset == Charset::utf8;
    const auto sent = [utf8](std::string_view pc, std::size_t most = std::string::npos) {
        return utf8 ? utf8_from_pc(pc, most) : std::string(pc.substr(0, most));
    };
    const std::string text = sent(format_oneliner(post, board.board_name));
    const std::string origin = sent(board.board_name);
    NewEchomail echo;
    echo.chrs = utf8 ? "UTF-8 4" : "CP437 2";
    echo.area = board.area;
    echo.origin = board.address;
    echo.serial = serial;
    echo.tzutc_minutes = zone_minutes;
    echo.pid = QUIPWALL_PID;
    echo.extra_kludges = format_quip_kludges(post);
    echo.text = text;
    echo.tear = QUIPWALL_PID;
    echo.origin_text = origin;

    PackedMessage m;
    m.orig = board.address;
    m.dest = board.address;
    char date[20];
    format_packet_date(local_time, date);
    m.date = date;
    m.to.assign(ONELINER_TO);
    m.from = sent({post.from, strnlen(post.from, POST_FROM)}, FROM_NAME_FIELD - 1);
    m.subject.assign(ONELINER_SUBJECT);
    m.body = compose_echomail(echo);
    return write_packet(header, &m, 1, packet);
}

namespace {

// A stored line's characters as a caller sees them, its codes left out, a bar of the text in
// either form (the layout writes it as the plain bar); a sender's as the layout reads it.
std::string shown_text(const char* line) {
    const std::string_view s{line, strnlen(line, POST_LINE)};
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        int v = 0;
        if (const std::size_t length = stored_code_at(s, i, v)) {
            i += length - 1;
            continue;
        }
        out.push_back(s[i] == '|' ? PLAIN_BAR : s[i]);
    }
    // The layout's lines are read without the blanks at their ends.
    out.erase(0, out.find_first_not_of(' '));
    out.erase(out.find_last_not_of(' ') + 1);
    return out;
}

// The post of an older door's kludge line (the last, as that door reads them), when it shows
// just what the layout beside it shows. That line carries no length: cut anywhere inside its
// second line it still reads as a post, and only the layout, which tossers carry whole, can
// tell. What of it is cut then shows less than the layout, and the layout is read instead.
bool older_kludge(const std::vector<std::string>& values, const WallPost& layout, WallPost& out) {
    for (auto it = values.rbegin(); it != values.rend(); ++it) {
        if (it->rfind("1 ", 0) != 0) continue;
        WallPost post;
        if (!parse_quip_kludge(*it, post)) return false;
        if (shown_text(post.from) != shown_text(layout.from) ||
            shown_text(post.line1) != shown_text(layout.line1) || shown_text(post.line2) != shown_text(layout.line2))
            return false;
        out = post;
        return true;
    }
    return false;
}

}  // namespace

bool post_from_message(const ArrivedMessage& m, std::int64_t now, NetPost& out) {
    const Charset set = charset_of(m.chrs);
    ParsedOneliner layout;
    const bool in_layout = parse_oneliner(m.to, m.subject, m.text, set, layout);
    NetPost p;
    if (parse_quip_parts(m.quipwall, p.post) || (in_layout && older_kludge(m.quipwall, layout.post, p.post))) {
        p.restored = true;
    } else if (in_layout) {
        p.post = layout.post;
    } else {
        return false;
    }
    std::memcpy(p.source, layout.source, sizeof p.source);
    p.msgid = m.msgid;
    p.origins = message_origins(m);
    p.has_origin = p.origins.count > 0;
    if (p.has_origin) p.origin = p.origins.list[0];
    p.seen_key = msgid_key(m.msgid);
    if (p.seen_key == 0)
        p.seen_key = content_key(p.has_origin ? &p.origin : nullptr, m.has_written ? m.written : 0, m.from, m.text);
    p.written = written_utc(m.has_written ? m.written : now, m.has_tzutc, m.tzutc_minutes, now);
    out = std::move(p);
    return true;
}

}  // namespace ftn
