// JAM's layout: little-endian numbers, a 1024-byte base header, 76-byte message headers each
// followed by its subfields, eight-byte index entries, sixteen-byte lastread records.
#include "ftn/jam.h"

#include "ftn/civil_time.h"

#include <array>
#include <cstring>
#include <vector>

namespace ftn::jam {

namespace {

// Reads a message base through the caller's JamFiles and turns its little-endian records into
// Message values. read_after drives the work: it checks the base header, works out the highest
// number from the index size, then goes from index entry to message header, subfields and text
// before calling the caller's function. Subfields fill the names and kludges first, and the text
// body is then split into the same ArrivedMessage. The position reached travels back in the
// result, to be given as `after` in the next call. Lastread records are found and encoded
// separately, keyed by the CRC of a lowercased text.
constexpr std::array<unsigned char, 4> SIGNATURE{'J', 'A', 'M', 0};
// As an index entry's header offset this means no message. It also bounds the numbers: the highest
// usable one is 0xFFFFFFFE.
constexpr std::uint32_t NONE = 0xFFFFFFFF;

enum Subfield : std::uint16_t {
    OADDRESS = 0,
    DADDRESS = 1,
    SENDERNAME = 2,
    RECEIVERNAME = 3,
    MSGID = 4,
    REPLYID = 5,
    SUBJECT = 6,
    PID = 7,
    FTSKLUDGE = 2000,
    TZUTCINFO = 2004,
};

// The bytes are widened before shifting, since a top byte of 0x80 or more shifted by 24 would not
// fit a signed int. Bytes 4C 00 00 00 give 76 on a host of either byte order.
std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t get16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A subfield's text as it is kept: a tosser may end it with a NUL it counted in.
std::string_view subfield_text(const unsigned char* p, std::uint32_t n) {
    std::string_view s(reinterpret_cast<const char*>(p), n);
    const std::size_t nul = s.find('\0');
    // Without a NUL the position is npos and substr keeps the whole text. The view points into the
    // caller's bytes, so what is kept must be copied.
    return s.substr(0, nul);
}

void take_subfields(const std::vector<unsigned char>& bytes, ArrivedMessage& m) {
    std::size_t at = 0;
    // `at` never passes the end, so the subtraction cannot wrap. Fewer than eight bytes left
    // cannot hold a subfield's id and length, and end the walk.
    while (bytes.size() - at >= 8) {
        const std::uint16_t id = get16(&bytes[at]);
        const std::uint32_t len = get32(&bytes[at + 4]);
        at += 8;
        if (len > bytes.size() - at) return;  // cut short: what came before is kept
        const std::string_view value = subfield_text(&bytes[at], len);
        switch (id) {
        case SENDERNAME: m.from.assign(value); break;
        case RECEIVERNAME: m.to.assign(value); break;
        case SUBJECT: m.subject.assign(value); break;
        case MSGID: m.msgid.assign(value); break;
        case TZUTCINFO: m.has_tzutc = parse_tzutc(value, m.tzutc_minutes); break;
        case FTSKLUDGE: take_kludge(value, m); break;
        case OADDRESS: m.has_carrier = parse_address(value, m.carrier); break;
        default: break;  // PID, SEEN-BY and PATH: not the wall's business
        }
        at += len;
    }
}

// What became of one index entry's message; read_after counts the three cases separately and hands
// over only the delivered ones.
enum class One { delivered, deleted, damaged };

One read_message(JamFiles& files, std::uint32_t number, std::uint64_t header_at, Message& m) {
    std::array<unsigned char, MESSAGE_HEADER_SIZE> h{};
    if (!files.read_at(File::header, header_at, h.data(), h.size())) return One::damaged;
    if (std::memcmp(h.data(), SIGNATURE.data(), SIGNATURE.size()) != 0) return One::damaged;
    const std::uint32_t subfields = get32(&h[8]);
    const std::uint32_t attribute = get32(&h[52]);
    const std::uint32_t text_at = get32(&h[60]);
    const std::uint32_t text_len = get32(&h[64]);
    // The header must carry the number its index entry stands for, otherwise the entry points at
    // some other message's header.
    if (get32(&h[48]) != number) return One::damaged;
    // Tested before the lengths, so a deleted message whose text is already gone counts as deleted
    // and not as damaged.
    if (attribute & MSG_DELETED) return One::deleted;
    const std::uint64_t header_size = files.size(File::header);
    const std::uint64_t text_size = files.size(File::text);
    // The sums are made in 64 bits: a text offset of 0xFFFFFFF0 with length 0x20 would wrap to
    // 0x10 in 32 bits and pass. Checking here also bounds the buffers allocated below.
    if (subfields > MAX_SUBFIELDS || header_at + MESSAGE_HEADER_SIZE + subfields > header_size ||
        text_len > MAX_TEXT_BYTES || static_cast<std::uint64_t>(text_at) + text_len > text_size)
        return One::damaged;

    // m is reused from message to message, so it is cleared here lest a missing subfield leave the
    // previous message's value.
    m = Message{};
    m.number = number;
    m.attribute = attribute;
    m.date_written = get32(&h[36]);
    m.date_processed = get32(&h[44]);
    m.text.written = m.date_written;
    m.text.has_written = true;
    std::vector<unsigned char> bytes(subfields);
    if (subfields > 0 &&
        !files.read_at(File::header, header_at + MESSAGE_HEADER_SIZE, bytes.data(), subfields))
        return One::damaged;
    take_subfields(bytes, m.text);
    std::string text(text_len, '\0');
    if (text_len > 0 && !files.read_at(File::text, text_at, text.data(), text_len))
        return One::damaged;
    // The text holds no kludges in a JAM base, but a tosser may have left some there: the
    // echomail body's reading takes them, the tear and the origin apart alike.
    split_echomail_body(text, m.text);
    return One::delivered;
}

// Entry i is byte i put through eight steps of the reflected CRC-32 polynomial, which lets
// crc32_lower take a whole byte per lookup.
std::array<std::uint32_t, 256> crc_table() {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

}  // namespace

bool read_base_header(JamFiles& files, BaseHeader& out) {
    std::array<unsigned char, BASE_HEADER_SIZE> h{};
    if (!files.read_at(File::header, 0, h.data(), h.size())) return false;
    if (std::memcmp(h.data(), SIGNATURE.data(), SIGNATURE.size()) != 0) return false;
    out.created = get32(&h[4]);
    out.mod_counter = get32(&h[8]);
    out.active = get32(&h[12]);
    out.base_number = get32(&h[20]);
    return true;
}

std::uint32_t highest_number(JamFiles& files, const BaseHeader& base) {
    // The division drops an incomplete last entry. With base number 1, an index of 800 bytes has
    // 100 entries and the highest number is 100.
    const std::uint64_t entries = files.size(File::index) / INDEX_ENTRY_SIZE;
    if (entries == 0) return base.base_number > 0 ? base.base_number - 1 : 0;
    const std::uint64_t highest = base.base_number + entries - 1;
    return highest > NONE - 1 ? NONE - 1 : static_cast<std::uint32_t>(highest);
}

ReadResult read_after(JamFiles& files, std::uint32_t after, std::size_t most,
                      const std::function<bool(const Message&)>& each) {
    ReadResult r;
    r.last = after;
    BaseHeader base;
    if (!read_base_header(files, base)) return r;
    r.base_ok = true;
    const std::uint32_t highest = highest_number(files, base);
    // Example: after 500 in a base now ending at 120 starts over from the first message, and last
    // falls back to 0 so that the old position is not returned.
    if (after != NONE && after > highest) {
        r.renumbered = true;
        after = 0;
        r.last = 0;
    }
    // With base number 50, after 10 starts at 50 and after 60 starts at 61.
    std::uint32_t number = after < base.base_number ? base.base_number : after + 1;
    // For this value after + 1 has wrapped to 0, so the call must end before the loop; the base is
    // reported as read, with nothing delivered.
    if (after == NONE) return r;
    Message m;
    std::size_t looked = 0;
    for (; number <= highest && r.delivered < most && looked < MAX_LOOKED; ++number, ++looked) {
        std::array<unsigned char, INDEX_ENTRY_SIZE> entry{};
        const std::uint64_t at = static_cast<std::uint64_t>(number - base.base_number) * INDEX_ENTRY_SIZE;
        // Leaves before last is moved, so the next call tries this entry again.
        if (!files.read_at(File::index, at, entry.data(), entry.size())) break;
        // Set before the entry is judged, so deleted and damaged messages move the position on and
        // are not met again by the next call.
        r.last = number;
        const std::uint32_t header_at = get32(&entry[4]);
        if (header_at == NONE) {
            ++r.deleted;
            continue;
        }
        // An offset inside the base header cannot be a message's header.
        if (header_at < BASE_HEADER_SIZE) {
            ++r.damaged;
            continue;
        }
        switch (read_message(files, number, header_at, m)) {
        case One::deleted: ++r.deleted; break;
        case One::damaged: ++r.damaged; break;
        case One::delivered:
            ++r.delivered;
            // The message has already been counted and last already names it, so a later call goes
            // on with the one after it.
            if (!each(m)) return r;
            break;
        }
        if (number == NONE - 1) break;
    }
    return r;
}

std::uint32_t crc32_lower(std::string_view text) {
    static const std::array<std::uint32_t, 256> table = crc_table();
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        // Folds ASCII capitals only; bytes above 127 enter the CRC as they are, whatever the
        // locale.
        if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + 32);
        crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8);
    }
    // Empty text gives 0xFFFFFFFF. For "123456789" the usual CRC-32 is CBF43926, and this returns
    // its complement, 340BC6D9.
    return crc;
}

bool find_lastread(JamFiles& files, std::uint32_t user_crc, LastRead& out, std::size_t& index) {
    const std::uint64_t records = files.size(File::lastread) / LASTREAD_SIZE;
    std::array<unsigned char, LASTREAD_SIZE> r{};
    for (std::uint64_t i = 0; i < records; ++i) {
        if (!files.read_at(File::lastread, i * LASTREAD_SIZE, r.data(), r.size())) return false;
        // The first record with the CRC wins. Until one matches, out and index stay untouched, so
        // they mean something only after true.
        if (get32(&r[0]) != user_crc) continue;
        out = LastRead{get32(&r[0]), get32(&r[4]), get32(&r[8]), get32(&r[12])};
        index = static_cast<std::size_t>(i);
        return true;
    }
    return false;
}

// The fields stand at the offsets find_lastread reads them from, so the two must change together.
// The record belongs at index * LASTREAD_SIZE in the lastread file.
void encode_lastread(const LastRead& r, unsigned char (&out)[LASTREAD_SIZE]) {
    put32(out, r.user_crc);
    put32(out + 4, r.user_id);
    put32(out + 8, r.last_read);
    put32(out + 12, r.high_read);
}

}  // namespace ftn::jam
