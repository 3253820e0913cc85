// The in-memory JAM base and its message writer.
#include "tests/support/jam_memory.h"

#include <cstring>

namespace jam_test {

namespace {

// Keeps the files of a JAM message base as byte strings, so that a reader can be tested without a
// disk. empty_base lays down the fixed base header, and add_message then appends to the header,
// text and index strings together, keeping their offsets and the message count in step. Numbers
// are written byte by byte, lowest first, so the layout is the same on a host of any byte order.
// Readers come in through read_at, which file() directs to the right string.
void append32(std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void append16(std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
// Writes an 8-byte head, then the value without terminator or padding: "Joe" takes 11 bytes.
void subfield(std::string& s, std::uint16_t id, std::string_view value) {
    append16(s, id);
    append16(s, 0);
    append32(s, static_cast<std::uint32_t>(value.size()));
    s.append(value);
}
std::uint32_t get32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    // Starts at the highest byte. The unsigned cast stops a byte of 0x80 or more from being
    // sign-extended over the others.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
    return v;
}

}  // namespace

bool MemoryJam::read_at(ftn::jam::File f, std::uint64_t offset, void* buf, std::size_t n) {
    const std::string& s = file(f);
    // The offset is tested first so that the subtraction can't wrap. A read is all or nothing: 4
    // bytes at offset 8 of a 10-byte file fail and leave buf untouched.
    if (offset > s.size() || n > s.size() - offset) return false;
    std::memcpy(buf, s.data() + offset, n);
    return true;
}

std::string& MemoryJam::file(ftn::jam::File f) {
    switch (f) {
    case ftn::jam::File::header: return header;
    case ftn::jam::File::text: return text;
    case ftn::jam::File::index: return index;
    case ftn::jam::File::lastread: break;
    }
    return lastread;
}

// Overwrites in place and doesn't grow the string, so at + 4 must lie within it.
void put32(std::string& s, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

MemoryJam empty_base(std::uint32_t base_number) {
    MemoryJam base;
    // Sized before the fields are set, because put32 needs the bytes to exist. The explicit length
    // 4 keeps the signature's zero byte.
    base.header.assign(ftn::jam::BASE_HEADER_SIZE, '\0');
    base.header.replace(0, 4, std::string("JAM\0", 4));
    put32(base.header, 4, 1700000000);
    put32(base.header, 20, base_number);
    return base;
}

std::uint32_t add_message(MemoryJam& base, const NewMessage& m) {
    // An index entry is 8 bytes, so a base numbered from 1 with 16 bytes of index gives the next
    // message number 3.
    const std::uint32_t number =
        get32(base.header, 20) + static_cast<std::uint32_t>(base.index.size() / 8);
    // The subfields are built first because the fixed header in front of them states their total
    // length.
    std::string subs;
    subfield(subs, 2, m.from);
    subfield(subs, 3, m.to);
    subfield(subs, 6, m.subject);
    if (!m.msgid.empty()) subfield(subs, 4, m.msgid);
    for (const std::string& k : m.kludges) subfield(subs, 2000, k);
    if (!m.tzutc.empty()) subfield(subs, 2004, m.tzutc);

    std::string h("JAM\0", 4);
    append16(h, 1);
    append16(h, 0);
    append32(h, static_cast<std::uint32_t>(subs.size()));
    append32(h, 0);                 // TimesRead
    append32(h, 0x12345678);        // MsgIdCRC: wrong on purpose, as tossers leave it
    append32(h, 0);                 // ReplyCRC
    append32(h, 0);
    append32(h, 0);
    append32(h, 0);
    append32(h, m.date_written);
    append32(h, m.date_written);    // DateReceived
    append32(h, m.date_written);    // DateProcessed
    append32(h, number);
    append32(h, m.attribute);
    append32(h, 0);                 // Attribute2
    // The text's offset is the length before this message's text is appended; adding the text
    // earlier would point past it.
    append32(h, static_cast<std::uint32_t>(base.text.size()));
    append32(h, static_cast<std::uint32_t>(m.text.size()));
    append32(h, 0xFFFFFFFF);        // PasswordCRC
    append32(h, 0);                 // Cost
    // Headers lie back to back. The fixed part is 76 bytes and a default NewMessage has 78 bytes
    // of subfields, so the next header starts 154 bytes after this one.
    const auto at = static_cast<std::uint32_t>(base.header.size());
    base.header += h + subs;
    base.text += m.text;
    append32(base.index, 0xDEADBEEF);  // the receiver's CRC, wrong as well
    append32(base.index, at);
    // Offset 12 holds the base's count of active messages. It goes up whatever attribute the
    // message has.
    put32(base.header, 12, get32(base.header, 12) + 1);
    return at;
}

}  // namespace jam_test
