// The echo's files beside the wall: small records with a checksum, read whole and written
// whole in place by the holder of the wall's lock.
#include "wall/net_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kit/journal.h"
#include "kit/logfile.h"

namespace netstate {
namespace {

// Numbers are stored lowest byte first, so this value puts 0x51, the letter Q, at the start of the
// file.
constexpr std::uint32_t STATE_MAGIC = 0x54465751;    // "QWFT"
constexpr std::uint32_t PENDING_MAGIC = 0x4b505751;  // "QWPK"
// Magic 4, serial 4, import time 8, then taken, read, total and position at 4 each make 32; the
// checksum brings it to 36.
constexpr std::size_t STATE_SIZE = 36;
// Magic 4, serial 4, time 8, packet length 4, reason length 1 and a zero byte. The reason, the
// packet and a checksum of 4 follow.
constexpr std::size_t PENDING_HEAD = 22;
constexpr std::size_t MAX_PENDING_PACKET = 128 * 1024;
// The reason's length is stored in a single byte, so this may not go above 255.
constexpr std::size_t MAX_REASON = 200;

void put32(unsigned char* p, std::uint32_t v) {
    // Shifting makes the file the same on every machine: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put64(unsigned char* p, std::int64_t v) {
    // Shifted as unsigned, so that a negative time keeps its bits and get64 gives it back
    // unchanged.
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(u >> (8 * i));
}
std::uint32_t get32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::int64_t get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return static_cast<std::int64_t>(v);
}

std::vector<unsigned char> read_whole(const std::string& path, std::size_t most) {
    std::vector<unsigned char> bytes;
    kit::LogFile f;
    if (!f.open_read(path.c_str())) return bytes;
    const long long size = f.size();
    // A file that is missing, empty or larger than most gives an empty result, and a short read
    // gives fewer bytes. Callers have to check the size before they look inside.
    if (size <= 0 || static_cast<unsigned long long>(size) > most) return bytes;
    bytes.resize(static_cast<std::size_t>(size));
    const long got = f.read_at(0, bytes.data(), bytes.size());
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

bool write_whole(const char* wall, const std::string& path, const void* data, std::size_t n, int& err) {
    kit::LogFile f;
    if (!f.open_update(path.c_str(), wall) || !f.write_end(0, data, n)) {
        err = f.error();
        return false;
    }
    return true;
}

void encode_pending(const Pending& p, std::vector<unsigned char>& out) {
    // The record is added behind whatever out already holds, so write_pending can chain several. A
    // reason of 40 bytes and a packet of 1000 take 22 + 40 + 1000 + 4 = 1066.
    const std::size_t reason = std::min(p.reason.size(), MAX_REASON);
    const std::size_t start = out.size();
    out.resize(start + PENDING_HEAD + reason + p.packet.size() + 4);
    unsigned char* h = out.data() + start;
    put32(h, PENDING_MAGIC);
    put32(h + 4, p.serial);
    put64(h + 8, p.time);
    put32(h + 16, static_cast<std::uint32_t>(p.packet.size()));
    h[20] = static_cast<unsigned char>(reason);
    h[21] = 0;
    std::memcpy(h + PENDING_HEAD, p.reason.data(), reason);
    std::memcpy(h + PENDING_HEAD + reason, p.packet.data(), p.packet.size());
    const std::size_t body = PENDING_HEAD + reason + p.packet.size();
    // The checksum covers head, reason and packet, so a record cut off while being written does
    // not pass in read_pending.
    put32(h + body, kit::journal::crc32(h, body));
}

}  // namespace

std::string state_path(const char* wall) { return kit::beside_real(wall, ".ftn"); }
std::string seen_path(const char* wall) { return kit::beside_real(wall, ".seen"); }
std::string pending_path(const char* wall) { return kit::beside_real(wall, ".pending"); }

State read_state(const char* wall) {
    const std::vector<unsigned char> b = read_whole(state_path(wall), STATE_SIZE);
    State s;
    // The size is tested first, which keeps the reads after it inside the buffer. A state that
    // fails any test counts as none, and the caller gets the defaults. The offsets below must stay
    // those of write_state.
    if (b.size() != STATE_SIZE || get32(b.data()) != STATE_MAGIC ||
        get32(b.data() + STATE_SIZE - 4) != kit::journal::crc32(b.data(), STATE_SIZE - 4))
        return s;
    s.serial = get32(b.data() + 4);
    s.last_import = get64(b.data() + 8);
    s.last_taken = get32(b.data() + 16);
    s.last_read = get32(b.data() + 20);
    s.taken_total = get32(b.data() + 24);
    s.position = get32(b.data() + 28);
    return s;
}

bool write_state(const char* wall, const State& s, int& err) {
    unsigned char b[STATE_SIZE] = {};
    put32(b, STATE_MAGIC);
    put32(b + 4, s.serial);
    put64(b + 8, s.last_import);
    put32(b + 16, s.last_taken);
    put32(b + 20, s.last_read);
    put32(b + 24, s.taken_total);
    put32(b + 28, s.position);
    put32(b + STATE_SIZE - 4, kit::journal::crc32(b, STATE_SIZE - 4));
    return write_whole(wall, state_path(wall), b, sizeof b, err);
}

ftn::SeenSet read_seen(const char* wall) {
    // A missing file reaches decode_seen as zero bytes.
    const std::vector<unsigned char> b = read_whole(seen_path(wall), ftn::SEEN_FILE_SIZE);
    ftn::SeenSet set;
    ftn::decode_seen(b.data(), b.size(), set);
    return set;
}

bool write_seen(const char* wall, const ftn::SeenSet& set, int& err) {
    unsigned char bytes[ftn::SEEN_FILE_SIZE];
    ftn::encode_seen(set, bytes);
    return write_whole(wall, seen_path(wall), bytes, sizeof bytes, err);
}

bool append_pending(const char* wall, const Pending& p, int& err) {
    // Refused at the door because read_pending stops at a record above this size and would not
    // reach those behind it.
    if (p.packet.size() > MAX_PENDING_PACKET) {
        err = EFBIG;
        return false;
    }
    kit::LogFile f;
    const std::string path = pending_path(wall);
    if (!f.open_update(path.c_str(), wall)) {
        err = f.error();
        return false;
    }
    // After the last whole record: a cut append before is written over.
    long long end = 0;
    // The lengths are added up as encode_pending lays them out: two records of 1066 bytes put the
    // new one at 2132.
    for (const Pending& q : read_pending(wall)) end += static_cast<long long>(PENDING_HEAD + std::min(q.reason.size(), MAX_REASON) + q.packet.size() + 4);
    std::vector<unsigned char> bytes;
    encode_pending(p, bytes);
    if (!f.write_end(end, bytes.data(), bytes.size())) {
        err = f.error();
        return false;
    }
    return true;
}

std::vector<Pending> read_pending(const char* wall) {
    std::vector<Pending> list;
    const std::vector<unsigned char> b = read_whole(pending_path(wall), 64 * MAX_PENDING_PACKET);
    std::size_t at = 0;
    // at never passes the end, since each step was checked against the bytes left, so the
    // subtraction cannot wrap. A tail too short for a head and a checksum ends the walk.
    while (b.size() - at >= PENDING_HEAD + 4) {
        const unsigned char* h = b.data() + at;
        if (get32(h) != PENDING_MAGIC) break;
        const std::size_t packet = get32(h + 16), reason = h[20];
        // Both lengths come from the file and are checked before they are used to reach the
        // checksum. The packet's limit comes first, which keeps the sum small.
        if (packet > MAX_PENDING_PACKET || b.size() - at - PENDING_HEAD - 4 < packet + reason) break;
        const std::size_t body = PENDING_HEAD + reason + packet;
        // The walk ends at the first record that fails and does not search beyond it, as the start
        // of the next one is known only from this one's lengths.
        if (get32(h + body) != kit::journal::crc32(h, body)) break;
        Pending p;
        p.serial = get32(h + 4);
        p.time = get64(h + 8);
        p.reason.assign(reinterpret_cast<const char*>(h + PENDING_HEAD), reason);
        p.packet.assign(reinterpret_cast<const char*>(h + PENDING_HEAD + reason), packet);
        list.push_back(std::move(p));
        at += body + 4;
    }
    return list;
}

bool write_pending(const char* wall, const std::vector<Pending>& list, int& err) {
    std::vector<unsigned char> bytes;
    // The records are joined in memory in the list's order, back to back as read_pending walks
    // them, and go out in one write.
    for (const Pending& p : list) encode_pending(p, bytes);
    return write_whole(wall, pending_path(wall), bytes.data(), bytes.size(), err);
}

}  // namespace netstate
