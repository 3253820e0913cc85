// The type 2+ packet layout, little-endian throughout. The reader takes the zone and point
// from the type 2+ fields when the capability word (and its byte-swapped copy) says type 2+,
// from the older zone copies otherwise.
#include "ftn/packet.h"

#include <cstring>

namespace ftn {

namespace {

// Turns packet values into bytes and back, with the layout held twice: as the order of appends in
// write_header and write_packet, and as fixed offsets in read_header and read_packet, so a change
// to one needs the other. Writing checks the texts of all messages before the first byte and hands
// the buffer over at the end. Reading moves one offset through the messages and passes each whole
// one to the callback, with zone and point filled in from the packet header.
constexpr std::uint16_t CAPABILITY_2PLUS = 0x0001;
constexpr std::uint16_t POINT_NET = 0xFFFF;

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

std::uint16_t get16(std::string_view b, std::size_t at) {
    // Through unsigned char, since a plain char may be signed and 0xFF would then fill the upper
    // bits. The caller makes sure that at + 1 is inside b.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

bool fits(std::string_view text, std::size_t field) {
    // Strictly less leaves a byte for the NUL: 35 bytes fit a field of 36. A NUL inside would end
    // the text early for a reader and shift every text after it.
    return text.size() < field && text.find('\0') == std::string_view::npos;
}

void put_text(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\0');
}

void write_header(const PacketHeader& h, std::string& out) {
    const bool point = h.orig.point != 0;
    put16(out, h.orig.node);
    put16(out, h.dest.node);
    put16(out, static_cast<std::uint16_t>(h.created.year));
    // Months count from 0 in the packet: January is 0, and read_header adds the 1 back.
    put16(out, static_cast<std::uint16_t>(h.created.month - 1));
    put16(out, static_cast<std::uint16_t>(h.created.day));
    put16(out, static_cast<std::uint16_t>(h.created.hour));
    put16(out, static_cast<std::uint16_t>(h.created.minute));
    put16(out, static_cast<std::uint16_t>(h.created.second));
    put16(out, 0);  // baud
    put16(out, 2);  // packet version
    put16(out, point ? POINT_NET : h.orig.net);
    put16(out, h.dest.net);
    out.push_back(static_cast<char>(h.product & 0xFF));
    out.push_back(static_cast<char>(h.revision_major));
    char password[PACKET_PASSWORD] = {};
    std::memcpy(password, h.password, strnlen(h.password, PACKET_PASSWORD));
    out.append(password, PACKET_PASSWORD);
    put16(out, h.orig.zone);
    put16(out, h.dest.zone);
    // For net 100, point 5, the net field holds 0xFFFF and this one 100, from which read_header
    // restores the net.
    put16(out, point ? h.orig.net : 0);  // auxNet
    put16(out, 0x0100);                  // the capability word byte-swapped
    out.push_back(static_cast<char>(h.product >> 8));
    out.push_back(static_cast<char>(h.revision_minor));
    put16(out, CAPABILITY_2PLUS);
    put16(out, h.orig.zone);
    put16(out, h.dest.zone);
    put16(out, h.orig.point);
    put16(out, h.dest.point);
    out.append(4, '\0');  // product-specific data
}

bool read_header(std::string_view b, PacketHeader& h) {
    // The size is checked first, so every fixed offset below lies inside b; on false h is
    // untouched.
    if (b.size() < PACKET_HEADER_SIZE || get16(b, 18) != 2) return false;
    h.orig.node = get16(b, 0);
    h.dest.node = get16(b, 2);
    h.created.year = get16(b, 4);
    h.created.month = get16(b, 6) + 1;
    h.created.day = get16(b, 8);
    h.created.hour = get16(b, 10);
    h.created.minute = get16(b, 12);
    h.created.second = get16(b, 14);
    h.orig.net = get16(b, 20);
    h.dest.net = get16(b, 22);
    h.product = static_cast<std::uint16_t>(static_cast<unsigned char>(b[24]) |
                                           static_cast<unsigned char>(b[42]) << 8);
    h.revision_major = static_cast<std::uint8_t>(b[25]);
    h.revision_minor = static_cast<std::uint8_t>(b[43]);
    // The array has one byte more than the field, so a password of all eight bytes still ends with
    // a NUL.
    std::memset(h.password, 0, sizeof h.password);
    std::memcpy(h.password, b.data() + 26, strnlen(b.data() + 26, PACKET_PASSWORD));
    const std::uint16_t capability = get16(b, 44);
    const std::uint16_t swapped = get16(b, 40);
    // The bit must be set as well as the copies agree, since two zero words also match. 0x0001
    // passes with a swapped copy of 0x0100.
    const bool two_plus = (capability & CAPABILITY_2PLUS) != 0 &&
                          static_cast<std::uint16_t>(swapped >> 8 | (swapped & 0xFF) << 8) == capability;
    if (two_plus) {
        h.orig.zone = get16(b, 46);
        h.dest.zone = get16(b, 48);
        h.orig.point = get16(b, 50);
        h.dest.point = get16(b, 52);
        if (h.orig.net == POINT_NET) h.orig.net = get16(b, 38);
    } else {
        h.orig.zone = get16(b, 34);
        h.dest.zone = get16(b, 36);
        h.orig.point = 0;
        h.dest.point = 0;
    }
    return true;
}

// A NUL-terminated text of at most field bytes with its NUL at b[at]; at moves past the NUL.
bool read_text(std::string_view b, std::size_t& at, std::size_t field, std::string& out) {
    // The search stops at the field's limit or the end of the data, whichever is nearer; with no
    // bytes left room is 0 and the text is refused.
    const std::size_t room = b.size() - at < field ? b.size() - at : field;
    const void* nul = std::memchr(b.data() + at, '\0', room);
    if (nul == nullptr) return false;
    const auto n = static_cast<std::size_t>(static_cast<const char*>(nul) - (b.data() + at));
    out.assign(b.data() + at, n);
    at += n + 1;
    return true;
}

}  // namespace

bool write_packet(const PacketHeader& header, const PackedMessage* messages, std::size_t count,
                  std::string& out) {
    for (std::size_t i = 0; i < count; ++i) {
        const PackedMessage& m = messages[i];
        if (!fits(m.to, TO_FIELD) || !fits(m.from, FROM_NAME_FIELD) ||
            !fits(m.subject, SUBJECT_FIELD) || !fits(m.body, MAX_BODY + 1) || m.date.size() > 19 ||
            m.date.find('\0') != std::string::npos)
            return false;
    }
    std::string bytes;
    write_header(header, bytes);
    for (std::size_t i = 0; i < count; ++i) {
        const PackedMessage& m = messages[i];
        put16(bytes, 2);
        put16(bytes, m.orig.node);
        put16(bytes, m.dest.node);
        put16(bytes, m.orig.net);
        put16(bytes, m.dest.net);
        put16(bytes, m.attribute);
        put16(bytes, m.cost);
        // DateTime takes a fixed 20 bytes, padded with NULs, unlike the texts after it, which end
        // at their NUL.
        char date[20] = {};
        std::memcpy(date, m.date.data(), m.date.size());
        bytes.append(date, sizeof date);
        put_text(bytes, m.to);
        put_text(bytes, m.from);
        put_text(bytes, m.subject);
        put_text(bytes, m.body);
    }
    put16(bytes, 0);
    out = std::move(bytes);
    return true;
}

PacketStatus read_packet(std::string_view b, PacketHeader& header,
                         const std::function<bool(const PackedMessage&)>& each) {
    if (!read_header(b, header)) return PacketStatus::not_a_packet;
    std::size_t at = PACKET_HEADER_SIZE;
    // Reused for each message, so a callback that keeps a message must copy it.
    PackedMessage m;
    for (;;) {
        if (b.size() - at < 2) return PacketStatus::damaged;
        const std::uint16_t type = get16(b, at);
        if (type == 0) return PacketStatus::ok;
        if (type != 2 || b.size() - at < PACKED_HEADER_SIZE) return PacketStatus::damaged;
        m.orig = Address{header.orig.zone, get16(b, at + 6), get16(b, at + 2), header.orig.point};
        m.dest = Address{header.dest.zone, get16(b, at + 8), get16(b, at + 4), header.dest.point};
        m.attribute = get16(b, at + 10);
        m.cost = get16(b, at + 12);
        const char* date = b.data() + at + 14;
        // All 20 bytes may be used without a NUL; write_packet would refuse such a date, as it
        // takes 19 at most.
        m.date.assign(date, strnlen(date, 20));
        at += PACKED_HEADER_SIZE;
        // Read in packet order, as each text begins where the one before ended.
        if (!read_text(b, at, TO_FIELD, m.to) || !read_text(b, at, FROM_NAME_FIELD, m.from) ||
            !read_text(b, at, SUBJECT_FIELD, m.subject) || !read_text(b, at, MAX_BODY + 1, m.body))
            return PacketStatus::damaged;
        if (!each(m)) return PacketStatus::ok;
    }
}

}  // namespace ftn
