// The seen ring and its file: "QWSN", a version, the next slot, a checksum (FNV-1a of the next
// slot and the keys), then the keys.
#include "ftn/seen_set.h"

#include <cstring>
#include <string>

#include "ftn/address.h"

namespace ftn {

namespace {

// Keeps a fixed ring of 64-bit keys for messages already met, and turns it into file bytes and
// back. A message's key comes from its MSGID or, apart from that, from its content; seen looks it
// up and remember stores it in the next slot, going round to the first after the last. Key 0 means
// no key throughout: it is not found and not stored. The file form carries a checksum over the
// slot number and the keys, which decoding computes again before it hands the set over.
constexpr unsigned char MAGIC[4] = {'Q', 'W', 'S', 'N'};
constexpr std::uint16_t VERSION = 1;

// Passing an earlier result as h carries the hash on, so hashing in pieces gives the same value as
// hashing them as one run.
std::uint64_t fnv1a(const unsigned char* p, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ULL) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::uint64_t text_key(std::string_view text) {
    const std::uint64_t h = fnv1a(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // 0 is kept for "no key", so a text that happens to hash to 0 gets 1.
    return h == 0 ? 1 : h;
}

// Lowest byte first whatever the machine's own order, so the file reads the same everywhere:
// 0x0102 in two bytes is 02 01. get reads it back from the top byte down.
void put(unsigned char* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint64_t get(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

std::uint64_t keys_checksum(const SeenSet& set, std::uint32_t next) {
    unsigned char n[4];
    put(n, next, 4);
    std::uint64_t h = fnv1a(n, 4);
    for (const std::uint64_t k : set.keys) {
        unsigned char b[8];
        put(b, k, 8);
        h = fnv1a(b, 8, h);
    }
    return h;
}

}  // namespace

std::uint64_t msgid_key(std::string_view msgid) {
    while (!msgid.empty() && msgid.front() == ' ') msgid.remove_prefix(1);
    while (!msgid.empty() && msgid.back() == ' ') msgid.remove_suffix(1);
    if (msgid.empty()) return 0;
    const std::size_t blank = msgid.find(' ');
    Address a;
    // A MSGID that does not begin with an address and a blank is hashed as it stands, its case
    // kept.
    if (blank == std::string_view::npos || !parse_address(msgid.substr(0, blank), a)) return text_key(msgid);
    char address[ADDRESS_TEXT];
    std::string canonical(address, format_address(a, address, sizeof address));
    canonical.push_back(' ');
    // The serial is compared without regard to case: "1A2B" and "1a2b" after the same address give
    // one key.
    for (char c : msgid.substr(blank + 1)) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        canonical.push_back(c);
    }
    return text_key(canonical);
}

std::uint64_t content_key(const Address* origin, std::int64_t written, std::string_view from, std::string_view text) {
    // A MSGID's key is of "<address> <serial>"; this text begins with a byte no MSGID holds.
    std::string canonical("\x01");
    char address[ADDRESS_TEXT] = {};
    if (origin != nullptr) format_address(*origin, address, sizeof address);
    // The separator keeps neighbouring fields apart: sender "ab" with text "c" must not give the
    // key of "a" with "bc". Without an origin the address is empty but its separator stays.
    canonical.append(address).push_back('\x01');
    canonical.append(std::to_string(written)).push_back('\x01');
    canonical.append(from).push_back('\x01');
    canonical.append(text);
    return text_key(canonical);
}

bool seen(const SeenSet& set, std::uint64_t key) {
    if (key == 0) return false;
    for (const std::uint64_t k : set.keys)
        if (k == key) return true;
    return false;
}

void remember(SeenSet& set, std::uint64_t key) {
    // A key already held keeps its slot and does not move next, so a repeat pushes no other key
    // out.
    if (key == 0 || seen(set, key)) return;
    // Once the ring has gone round, this overwrites the key stored longest ago.
    set.keys[set.next % SEEN_ENTRIES] = key;
    set.next = static_cast<std::uint32_t>((set.next + 1) % SEEN_ENTRIES);
}

void encode_seen(const SeenSet& set, unsigned char (&out)[SEEN_FILE_SIZE]) {
    // The header is cleared first so that bytes no field covers, such as 6 and 7, are written as
    // 0.
    std::memset(out, 0, SEEN_HEADER);
    std::memcpy(out, MAGIC, 4);
    put(out + 4, VERSION, 2);
    put(out + 8, set.next, 4);
    put(out + 16, keys_checksum(set, set.next), 8);
    for (std::size_t i = 0; i < SEEN_ENTRIES; ++i) put(out + SEEN_HEADER + i * 8, set.keys[i], 8);
}

bool decode_seen(const unsigned char* bytes, std::size_t n, SeenSet& out) {
    // The size is tested first, so the reads after it stay within bytes.
    if (n != SEEN_FILE_SIZE || std::memcmp(bytes, MAGIC, 4) != 0 || get(bytes + 4, 2) != VERSION) return false;
    SeenSet set;
    const auto next = static_cast<std::uint32_t>(get(bytes + 8, 4));
    // Refused even if the checksum would agree, since next must name a slot.
    if (next >= SEEN_ENTRIES) return false;
    set.next = next;
    for (std::size_t i = 0; i < SEEN_ENTRIES; ++i) set.keys[i] = get(bytes + SEEN_HEADER + i * 8, 8);
    if (keys_checksum(set, next) != get(bytes + 16, 8)) return false;
    out = set;
    return true;
}

// The clock's seconds when they are ahead of the last serial, otherwise one more than it: last
// 1000 gives 1001 at time 900 and 5000 at time 5000. So several serials in one second, or a clock
// set back, still go upward; past the 32-bit top the count goes on from 1, leaving out 0.
std::uint32_t next_serial(std::uint32_t last, std::int64_t now) {
    const auto clock = static_cast<std::uint32_t>(now);
    const std::uint32_t after = last + 1 == 0 ? 1 : last + 1;
    return clock > after ? clock : after;
}

}  // namespace ftn
