// A packet's messages as arrived messages, through the packet and echomail codecs.
#include "tests/support/packet_messages.h"

#include "ftn/civil_time.h"
#include "ftn/echomail.h"

namespace packet_test {

ftn::PacketStatus messages_of_packet(std::string_view bytes,
                                     const std::function<bool(const ftn::ArrivedMessage&)>& each) {
    ftn::PacketHeader header;
    ftn::ArrivedMessage a;
    return ftn::read_packet(bytes, header, [&](const ftn::PackedMessage& m) {
        // One object serves every message, so it is emptied first; otherwise a date or body part
        // of the message before could show through. A callback that wants to keep a message must
        // copy it.
        a = ftn::ArrivedMessage{};
        a.from = m.from;
        a.to = m.to;
        a.subject = m.subject;
        a.carrier = m.orig;
        a.has_carrier = true;
        ftn::CivilTime t;
        a.has_written = ftn::parse_packet_date(m.date, t);
        // A date that does not parse leaves written at its default, with has_written false.
        if (a.has_written) a.written = ftn::to_seconds(t);
        ftn::split_echomail_body(m.body, a);
        return each(a);
    });
}

}  // namespace packet_test
