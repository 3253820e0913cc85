// The history's record: its bytes written and read back, and the scan that finds every whole
// record in a stretch of the log whatever a cut write or damage left between them.
#include "history/record.h"

#include <cstring>

#include "store/journal.h"
#include "kit/crc32.h"

namespace history {
namespace {

// scan searches for the first byte alone and leaves the other three to decode, so a NUL inside a
// number costs only one failed try.
constexpr std::array<unsigned char, 4> MARK{0x00, 'Q', 'H', 0x01};
// decode refuses any other value. Raising it alone would make scan skip the records already in a
// log and report their end as 0.
constexpr unsigned char VERSION = 1;

// Low byte first whatever the machine's own order, so a log reads the same everywhere: 300 is
// stored as 44, 1.
void put16(unsigned char* at, std::uint16_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint16_t get16(const unsigned char* at) {
    return static_cast<std::uint16_t>(at[0] | (at[1] << 8));
}
std::uint32_t get32(const unsigned char* at) {
    std::uint32_t v = 0;
    // Widened before the shift: a byte of 128 or more moved up 24 places would not fit a signed
    // int.
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

// Stops at N - 1 even when the field has no NUL, so a written length always passes decode's check
// that it is below the field's size.
template <std::size_t N>
std::size_t text_length(const std::array<char, N>& field) {
    return strnlen(field.data(), N - 1);
}

// The fields' lengths and their places in the head.
struct Texts {
    std::size_t caller, from, line1, line2, origin;
    std::size_t total() const { return caller + from + line1 + line2 + origin; }
};

// A text from a record into its field; false when it holds a NUL (no stored text does).
template <std::size_t N>
bool take_text(std::array<char, N>& field, const unsigned char*& at, std::size_t n) {
    if (std::memchr(at, 0, n) != nullptr) return false;
    std::memcpy(field.data(), at, n);
    std::memset(field.data() + n, 0, N - n);
    at += n;
    return true;
}

}  // namespace

std::uint32_t name_key(const char* name, std::size_t size) {
    std::array<unsigned char, NAME_SIZE> upper{};
    std::size_t n = 0;
    for (; n < size && n < upper.size() && name[n] != '\0'; ++n) {
        const auto c = static_cast<unsigned char>(name[n]);
        upper[n] = (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
    }
    // Only the n bytes taken are summed, not the zeros after them, so the key doesn't depend on
    // the size of the caller's buffer.
    return kit::crc32(upper.data(), n);
}

std::size_t encode(const Entry& e, Bytes& out) {
    const Texts t{text_length(e.caller), text_length(e.from), text_length(e.line1),
                  text_length(e.line2), text_length(e.origin)};
    const std::size_t len = HEAD_SIZE + t.total() + TAIL_SIZE;
    unsigned char* p = out.data();
    std::memcpy(p, MARK.data(), MARK.size());
    // Fits 16 bits: file.cpp asserts that two of the longest records are smaller than its 64 KB
    // block.
    put16(p + 4, static_cast<std::uint16_t>(len));
    p[6] = VERSION;
    p[7] = static_cast<unsigned char>(e.how);
    put32(p + 8, e.id);
    // The time goes as two halves, low one first, made unsigned so that a negative time also comes
    // back unchanged.
    put32(p + 12, static_cast<std::uint32_t>(static_cast<std::uint64_t>(e.time)));
    put32(p + 16, static_cast<std::uint32_t>(static_cast<std::uint64_t>(e.time) >> 32));
    put16(p + 20, e.node);
    put16(p + 22, e.user_num);
    put32(p + 24, e.caller_key);
    put16(p + 28, static_cast<std::uint16_t>(e.colour));
    p[30] = static_cast<unsigned char>(t.caller);
    p[31] = static_cast<unsigned char>(t.from);
    put16(p + 32, static_cast<std::uint16_t>(t.line1));
    put16(p + 34, static_cast<std::uint16_t>(t.line2));
    p[36] = static_cast<unsigned char>(t.origin);
    unsigned char* at = p + HEAD_SIZE;
    // The texts lie end to end with no separators. Their order must match decode's, which finds
    // each one only by the lengths before it.
    for (const auto& [text, n] : {std::pair{e.caller.data(), t.caller}, std::pair{e.from.data(), t.from},
                                  std::pair{e.line1.data(), t.line1}, std::pair{e.line2.data(), t.line2},
                                  std::pair{e.origin.data(), t.origin}}) {
        std::memcpy(at, text, n);
        at += n;
    }
    // With 7 bytes of text the record is 37 + 7 + 6 = 50 long: the CRC covers bytes 0 to 43 and
    // lies at 44, the second length at 48.
    put32(at, kit::crc32(p, len - TAIL_SIZE));
    put16(at + 4, static_cast<std::uint16_t>(len));
    return len;
}

// On false e is untouched, but len may already hold a refused length, so it counts only on true.
bool decode(const unsigned char* at, std::size_t avail, Entry& e, std::size_t& len) {
    if (avail < MIN_RECORD || std::memcmp(at, MARK.data(), MARK.size()) != 0) return false;
    len = get16(at + 4);
    // Must come before the checks below, which read at the record's end and sum len - TAIL_SIZE
    // bytes.
    if (len < MIN_RECORD || len > MAX_RECORD || len > avail || at[6] != VERSION) return false;
    const Texts t{at[30], at[31], get16(at + 32), get16(at + 34), at[36]};
    if (t.caller >= NAME_SIZE || t.from >= ftn::POST_FROM || t.line1 >= ftn::POST_LINE ||
        t.line2 >= ftn::POST_LINE || t.origin >= ORIGIN_SIZE || HEAD_SIZE + t.total() + TAIL_SIZE != len ||
        at[7] > static_cast<unsigned char>(ftn::Signed::handle) || get16(at + len - 2) != len ||
        get32(at + len - TAIL_SIZE) != kit::crc32(at, len - TAIL_SIZE))
        return false;
    Entry d;
    d.how = static_cast<ftn::Signed>(at[7]);
    d.id = get32(at + 8);
    d.time = static_cast<std::int64_t>(get32(at + 12) | (static_cast<std::uint64_t>(get32(at + 16)) << 32));
    d.node = get16(at + 20);
    d.user_num = get16(at + 22);
    d.caller_key = get32(at + 24);
    d.colour = static_cast<std::int16_t>(get16(at + 28));
    const unsigned char* text = at + HEAD_SIZE;
    if (!take_text(d.caller, text, t.caller) || !take_text(d.from, text, t.from) ||
        !take_text(d.line1, text, t.line1) || !take_text(d.line2, text, t.line2) ||
        !take_text(d.origin, text, t.origin))
        return false;
    // Copied only once every text has passed, so a refusal halfway leaves no mixed entry.
    e = d;
    return true;
}

std::size_t scan(const unsigned char* bytes, std::size_t n, const EachRecord& each) {
    std::size_t at = 0, end = 0, len = 0;
    // One entry serves every call: each must copy what it wants to keep, as the next record
    // overwrites it.
    Entry e;
    while (at + MIN_RECORD <= n) {
        if (decode(bytes + at, n - at, e, len)) {
            each(e, at, len);
            at += len;
            end = at;
            continue;
        }
        // Not a record here: on to the next mark (a mark begins with the NUL no text holds).
        const void* next = std::memchr(bytes + at + 1, MARK[0], n - at - 1);
        if (next == nullptr) break;
        // Goes on from the next NUL, not by the refused record's length, which may itself be
        // damaged.
        at = static_cast<std::size_t>(static_cast<const unsigned char*>(next) - bytes);
    }
    // 0 when no record was found. A 50-byte record followed by 20 bytes of a cut one gives 50,
    // while damage between two whole records lies before the end returned.
    return end;
}

}  // namespace history
