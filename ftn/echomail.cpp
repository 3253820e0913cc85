// Echomail bodies line by line. A line is ended by CR; a LF after it (some programs write
// CR LF) is no part of the next line. Kludges may stand anywhere: some tossers move ^APATH
// and ^AVia after the origin line.
#include "ftn/echomail.h"

#include <cstdio>

#include "ftn/civil_time.h"

namespace ftn {

namespace {

// Builds the body of a new echomail message and takes an arrived one apart into its area, kludges,
// text and origin line. split_echomail_body walks the lines once, hands kludges to take_kludge and
// keeps as text what stands before the tear or origin line. message_origins then works from the
// MSGID and origin line found there, so it must be called after the split.
constexpr char KLUDGE = '\x01';
constexpr char CR = '\r';

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A kludge's value after "NAME:" and the blanks after it, when the kludge has that name.
bool kludge_value(std::string_view kludge, std::string_view name, std::string_view& value) {
    // The length is tested before the character after the name is looked at, and that must be the
    // colon: "CHRSX: 1" is no CHRS kludge.
    if (!starts_with(kludge, name) || kludge.size() == name.size() || kludge[name.size()] != ':')
        return false;
    value = kludge.substr(name.size() + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return true;
}

// A line of four or more dashes is not a tear line and stays in the text.
bool is_tear(std::string_view line) { return line == "---" || starts_with(line, "--- "); }

bool origin_text(std::string_view line, std::string_view& text) {
    if (!starts_with(line, " * Origin:")) return false;
    // 10 is the length of " * Origin:", leading blank included.
    text = line.substr(10);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    return true;
}

}  // namespace

std::string compose_echomail(const NewEchomail& m) {
    char address[ADDRESS_TEXT];
    format_address(m.origin, address, sizeof address);
    char serial[9];
    // Always eight hex digits with leading zeros, so 42 becomes 0000002a; with the NUL that fills
    // the 9 bytes.
    std::snprintf(serial, sizeof serial, "%08x", static_cast<unsigned>(m.serial));
    char tz[6];
    format_tzutc(m.tzutc_minutes, tz);

    std::string b;
    b.reserve(256 + m.text.size() + 80 * m.extra_kludges.size());
    b.append("AREA:").append(m.area).push_back(CR);
    b.append("\x01MSGID: ").append(address).append(" ").append(serial).push_back(CR);
    // The literal is split because C is a hex digit: written in one piece, the escape would take
    // it in and the kludge would lose its first letter.
    b.append("\x01" "CHRS: ").append(m.chrs).push_back(CR);
    b.append("\x01TZUTC: ").append(tz).push_back(CR);
    b.append("\x01PID: ").append(m.pid).push_back(CR);
    // The extra kludges are given without the leading 0x01 and the closing CR, both added here.
    for (const std::string& k : m.extra_kludges) b.append("\x01").append(k).push_back(CR);
    b.append(m.text);
    // The tear line must begin a line of its own, or split_echomail_body would not see it and
    // would take it as text.
    if (!m.text.empty() && m.text.back() != CR) b.push_back(CR);
    b.append("--- ").append(m.tear).push_back(CR);
    // The address stands last and in parentheses, where message_origins looks for it.
    b.append(" * Origin: ").append(m.origin_text).append(" (").append(address).append(")");
    b.push_back(CR);
    return b;
}

// A later MSGID, CHRS or TZUTC replaces an earlier one, while QUIPWALL values are collected in
// order up to MAX_QUIPWALL and dropped beyond it. Kludges of other names are ignored.
void take_kludge(std::string_view kludge, ArrivedMessage& m) {
    std::string_view value;
    if (kludge_value(kludge, "MSGID", value))
        m.msgid.assign(value);
    else if (kludge_value(kludge, "CHRS", value))
        m.chrs.assign(value);
    else if (kludge_value(kludge, "QUIPWALL", value) && m.quipwall.size() < MAX_QUIPWALL)
        m.quipwall.emplace_back(value);
    else if (kludge_value(kludge, "TZUTC", value))
        m.has_tzutc = parse_tzutc(value, m.tzutc_minutes);
}

// Adds to the text and QUIPWALL values already in m, so m should come in fresh.
void split_echomail_body(std::string_view body, ArrivedMessage& m) {
    bool first = true;
    bool after_tear = false;
    while (!body.empty()) {
        std::size_t end = body.find(CR);
        std::string_view line = body.substr(0, end);
        // A last line without a CR is taken whole, and the body is then empty, which ends the
        // loop.
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        if (!body.empty() && body.front() == '\n') body.remove_prefix(1);
        if (!line.empty() && line.front() == '\n') line.remove_prefix(1);

        // Only the very first line can name the area; a later line beginning with "AREA:" is
        // ordinary text.
        if (first && starts_with(line, "AREA:")) {
            m.area.assign(line.substr(5));
            first = false;
            continue;
        }
        first = false;
        if (!line.empty() && line.front() == KLUDGE) {
            take_kludge(line.substr(1), m);
            continue;
        }
        std::string_view origin;
        // Tested before after_tear, since the origin line normally follows the tear line and would
        // be skipped with the rest. It also ends the text when no tear line came first.
        if (origin_text(line, origin)) {
            m.origin_line.assign(origin);
            after_tear = true;
            continue;
        }
        if (starts_with(line, "SEEN-BY:") || is_tear(line) || after_tear) {
            // The tear line ends the text; what follows it is the tossers' (or a second tear
            // line's), never the message's.
            after_tear = after_tear || is_tear(line);
            continue;
        }
        // The 1 is the CR added below. A line that does not fit is left out whole, and the walk
        // goes on so that kludges and the origin line further down are still read.
        if (m.text.size() + line.size() + 1 > MAX_TEXT) continue;
        m.text.append(line).push_back(CR);
    }
}

bool msgid_address(std::string_view msgid, Address& out) {
    // Without a blank the whole MSGID is tried as an address; "1:2/3 0000002a" gives "1:2/3".
    const std::size_t blank = msgid.find(' ');
    return parse_address(msgid.substr(0, blank), out);
}

Origins message_origins(const ArrivedMessage& m) {
    Origins o;
    const auto add = [&o](const Address& a) {
        for (std::size_t i = 0; i < o.count; ++i)
            if (o.list[i] == a) return;
        o.list[o.count++] = a;
    };
    Address a;
    if (msgid_address(m.msgid, a)) add(a);
    std::string_view line = m.origin_line;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    // The last parenthesis counts, as the origin's own text may hold some: "Home (north) (1:2/3)"
    // is cut at 13, and 20 - 13 - 2 = 5 characters give "1:2/3".
    const std::size_t open = line.rfind('(');
    if (!line.empty() && line.back() == ')' && open != std::string_view::npos &&
        parse_address(line.substr(open + 1, line.size() - open - 2), a))
        add(a);
    // The carrier is used only when neither the MSGID nor the origin line gave an address, so the
    // list never gets more than two entries.
    if (o.count == 0 && m.has_carrier) add(m.carrier);
    return o;
}

}  // namespace ftn
