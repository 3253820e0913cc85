// The echo's files beside the wall: small records with a checksum, read whole and written
// whole in place by the holder of the wall's lock.
#include "echo/state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/journal.h"
#include "store/logfile.h"
#include "kit/crc32.h"
#include "store/companion.h"

namespace echo::state {
namespace {

// Turns the echo's state, the batch of an import under way and the packets still to be sent into
// bytes and back. Each of these records opens with its own magic number and closes with a checksum
// of the bytes before it, so a cut or foreign file is told from a whole one and read as if there
// were none. Contents come in through read_whole and go out through write_whole, except that
// append_pending writes behind the records already there. Reading and writing back are separate
// calls, so the caller must hold the wall's lock across both.
constexpr std::uint32_t STATE_MAGIC = 0x54465751;    // "QWFT"
constexpr std::uint32_t PENDING_MAGIC = 0x4b505751;  // "QWPK"
constexpr std::uint32_t IMPORT_MAGIC = 0x49465751;   // "QWFI"
// The first form of the state (36 bytes) is read too: its fields are the start of this one.
constexpr std::size_t OLD_STATE_SIZE = 36;
// The old 32 bytes of fields, two sets of counts of 24 bytes each, the 8-byte token and the 4-byte
// checksum: 32 + 48 + 8 + 4 = 92.
constexpr std::size_t STATE_SIZE = 92;
// The key count is the head's last field, at 56 to 59; the keys follow from 60, 8 bytes each, and
// then the checksum.
constexpr std::size_t IMPORT_HEAD = 60;
constexpr std::size_t MAX_IMPORT_KEYS = 64 * 1024;
// Magic 4, serial 4, time 8, packet length 4, reason length 1 and a zero byte: 22. The reason, the
// packet and a 4-byte checksum follow.
constexpr std::size_t PENDING_HEAD = 22;
constexpr std::size_t MAX_PENDING_PACKET = 128 * 1024;
// Must stay at 255 or below, as the reason's length is stored in a single byte.
constexpr std::size_t MAX_REASON = 200;

// Low byte first whatever the machine's own order, so 0x54465751 is stored as 51 57 46 54, which
// reads "QWFT" in the file.
void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
// Shifted as unsigned, so that a negative time keeps its bits: -1 becomes eight FF bytes, and
// get64 gives -1 back.
void put64(unsigned char* p, std::int64_t v) {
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

// A file that is missing, empty or longer than most gives no bytes at all; callers see these cases
// alike. The size is tested before the buffer is made, so an overgrown file costs no memory.
std::vector<unsigned char> read_whole(const std::string& path, std::size_t most) {
    std::vector<unsigned char> bytes;
    store::LogFile f;
    if (!f.open_read(path.c_str())) return bytes;
    const long long size = f.size();
    if (size <= 0 || static_cast<unsigned long long>(size) > most) return bytes;
    bytes.resize(static_cast<std::size_t>(size));
    const long got = f.read_at(0, bytes.data(), bytes.size());
    // A short read leaves only the bytes that arrived, and a failed one none, so the caller's size
    // and checksum tests never run over the zeros resize put there.
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

// Sets err only on failure. The old contents are overwritten in place, so a write cut short can
// leave a mixed file; the checksum is what shows it to the next reader.
bool write_whole(const char* wall, const std::string& path, const void* data, std::size_t n, int& err) {
    store::LogFile f;
    if (!f.open_update(path.c_str(), wall) || !f.write_end(0, data, n)) {
        err = f.error();
        return false;
    }
    return true;
}

// Appends one record to out, so that write_pending can lay several end to end. A reason of 10
// bytes with a packet of 300 takes 22 + 10 + 300 + 4 = 336 bytes.
void encode_pending(const Pending& p, std::vector<unsigned char>& out) {
    const std::size_t reason = std::min(p.reason.size(), MAX_REASON);
    const std::size_t start = out.size();
    out.resize(start + PENDING_HEAD + reason + p.packet.size() + 4);
    // Taken after the resize, which may move the buffer.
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
    put32(h + body, kit::crc32(h, body));
}

// Six counts of 4 bytes, 24 in all; get_counts must read them in this same order, which is also
// the order of the members of Counts.
void put_counts(unsigned char* p, const Counts& c) {
    put32(p, c.read);
    put32(p + 4, c.taken);
    put32(p + 8, c.too_old);
    put32(p + 12, c.seen);
    put32(p + 16, c.refused);
    put32(p + 20, c.other);
}
Counts get_counts(const unsigned char* p) {
    return Counts{get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16), get32(p + 20)};
}

// The 8 bytes asked for keep the magic and the checksum from overlapping, and the subtraction of 4
// from wrapping round. The checksum is sought in the last 4 bytes, so one test serves records of
// different lengths.
bool checked(const std::vector<unsigned char>& b, std::uint32_t magic) {
    return b.size() >= 8 && get32(b.data()) == magic &&
           get32(b.data() + b.size() - 4) == kit::crc32(b.data(), b.size() - 4);
}

}  // namespace

// The counts are unsigned and wrap round to 0 past 4294967295.
void add_counts(Counts& total, const Counts& more) {
    total.read += more.read;
    total.taken += more.taken;
    total.too_old += more.too_old;
    total.seen += more.seen;
    total.refused += more.refused;
    total.other += more.other;
}


State read_state(const char* wall) {
    const std::vector<unsigned char> b = read_whole(store::companion_path(wall, store::Companion::echo_state), STATE_SIZE);
    State s;
    // Both forms carry the same magic, so the size alone tells them apart. Anything else returns
    // the defaults.
    if ((b.size() != STATE_SIZE && b.size() != OLD_STATE_SIZE) || !checked(b, STATE_MAGIC)) return s;
    s.serial = get32(b.data() + 4);
    s.last_import = get64(b.data() + 8);
    // The old form knows only these three counts; the others stay 0. In the present form the full
    // sets read below replace them.
    s.last.taken = get32(b.data() + 16);
    s.last.read = get32(b.data() + 20);
    s.total.taken = get32(b.data() + 24);
    s.position = get32(b.data() + 28);
    if (b.size() == STATE_SIZE) {
        s.last = get_counts(b.data() + 32);
        s.total = get_counts(b.data() + 56);
        s.applied = static_cast<std::uint64_t>(get64(b.data() + 80));
    }
    return s;
}

bool write_state(const char* wall, const State& s, int& err) {
    unsigned char b[STATE_SIZE] = {};
    put32(b, STATE_MAGIC);
    put32(b + 4, s.serial);
    put64(b + 8, s.last_import);
    // These three counts are written again within the full sets, because the first 32 bytes must
    // keep the old form's layout.
    put32(b + 16, s.last.taken);
    put32(b + 20, s.last.read);
    put32(b + 24, s.total.taken);
    put32(b + 28, s.position);
    put_counts(b + 32, s.last);
    put_counts(b + 56, s.total);
    put64(b + 80, static_cast<std::int64_t>(s.applied));
    put32(b + STATE_SIZE - 4, kit::crc32(b, STATE_SIZE - 4));
    return write_whole(wall, store::companion_path(wall, store::Companion::echo_state), b, sizeof b, err);
}

// Leaves out untouched unless the whole record has passed its tests.
bool read_importing(const char* wall, Importing& out) {
    const std::vector<unsigned char> b = read_whole(store::companion_path(wall, store::Companion::import), IMPORT_HEAD + 8 * MAX_IMPORT_KEYS + 4);
    if (b.size() < IMPORT_HEAD + 4 || !checked(b, IMPORT_MAGIC)) return false;
    const std::size_t keys = get32(b.data() + 56);
    // The count must agree with the file's size before it is used to size the keys: 3 keys need
    // exactly 60 + 24 + 4 = 88 bytes.
    if (b.size() != IMPORT_HEAD + 8 * keys + 4) return false;
    Importing m;
    m.token = static_cast<std::uint64_t>(get64(b.data() + 4));
    m.position = get32(b.data() + 12);
    m.first_id = get32(b.data() + 16);
    m.first_crc = get32(b.data() + 20);
    m.wall_crc = get32(b.data() + 24);
    m.wall_changed = b[28] != 0;
    m.counts = get_counts(b.data() + 32);
    m.keys.resize(keys);
    for (std::size_t i = 0; i < keys; ++i)
        m.keys[i] = static_cast<std::uint64_t>(get64(b.data() + IMPORT_HEAD + 8 * i));
    out = std::move(m);
    return true;
}

bool write_importing(const char* wall, const Importing& m, int& err) {
    // Refused before the file is opened, since read_importing would not read back a file longer
    // than this many keys make it.
    if (m.keys.size() > MAX_IMPORT_KEYS) {
        err = EFBIG;
        return false;
    }
    std::vector<unsigned char> b(IMPORT_HEAD + 8 * m.keys.size() + 4);
    put32(b.data(), IMPORT_MAGIC);
    put64(b.data() + 4, static_cast<std::int64_t>(m.token));
    put32(b.data() + 12, m.position);
    put32(b.data() + 16, m.first_id);
    put32(b.data() + 20, m.first_crc);
    put32(b.data() + 24, m.wall_crc);
    // Bytes 29 to 31 stay zero from the vector's construction and are covered by the checksum; the
    // counts start at 32.
    b[28] = m.wall_changed ? 1 : 0;
    put_counts(b.data() + 32, m.counts);
    put32(b.data() + 56, static_cast<std::uint32_t>(m.keys.size()));
    for (std::size_t i = 0; i < m.keys.size(); ++i)
        put64(b.data() + IMPORT_HEAD + 8 * i, static_cast<std::int64_t>(m.keys[i]));
    put32(b.data() + b.size() - 4, kit::crc32(b.data(), b.size() - 4));
    return write_whole(wall, store::companion_path(wall, store::Companion::import), b.data(), b.size(), err);
}

bool clear_importing(const char* wall, int& err) {
    Importing none;
    // With no readable batch there is nothing to clear, so no file is made or written; a damaged
    // one stays as it is, as read_importing refuses it anyway.
    if (!read_importing(wall, none)) return true;
    return write_whole(wall, store::companion_path(wall, store::Companion::import), nullptr, 0, err);
}

ftn::SeenSet read_seen(const char* wall) {
    const std::vector<unsigned char> b = read_whole(store::companion_path(wall, store::Companion::seen), ftn::SEEN_FILE_SIZE);
    ftn::SeenSet set;
    ftn::decode_seen(b.data(), b.size(), set);
    return set;
}

bool write_seen(const char* wall, const ftn::SeenSet& set, int& err) {
    unsigned char bytes[ftn::SEEN_FILE_SIZE];
    ftn::encode_seen(set, bytes);
    return write_whole(wall, store::companion_path(wall, store::Companion::seen), bytes, sizeof bytes, err);
}

// The packet's size is tested first, as read_pending stops at a record with a larger one and would
// lose those behind it.
bool append_pending(const char* wall, const Pending& p, int& err) {
    if (p.packet.size() > MAX_PENDING_PACKET) {
        err = EFBIG;
        return false;
    }
    store::LogFile f;
    const std::string path = store::companion_path(wall, store::Companion::pending);
    if (!f.open_update(path.c_str(), wall)) {
        err = f.error();
        return false;
    }
    // After the last whole record: a cut append before is written over.
    long long end = 0;
    // Adds up the lengths encode_pending gave the records, so the new one starts where
    // read_pending stopped: after a single record of 336 bytes, at 336.
    for (const Pending& q : read_pending(wall)) end += static_cast<long long>(PENDING_HEAD + std::min(q.reason.size(), MAX_REASON) + q.packet.size() + 4);
    std::vector<unsigned char> bytes;
    encode_pending(p, bytes);
    if (!f.write_end(end, bytes.data(), bytes.size())) {
        err = f.error();
        return false;
    }
    return true;
}

// Looks at the size only, so it can say yes where read_pending finds no whole record.
bool any_pending(const char* wall) {
    store::LogFile f;
    return f.open_read(store::companion_path(wall, store::Companion::pending).c_str()) && f.size() > 0;
}

std::vector<Pending> read_pending(const char* wall) {
    std::vector<Pending> list;
    const std::vector<unsigned char> b = read_whole(store::companion_path(wall, store::Companion::pending), 64 * MAX_PENDING_PACKET);
    std::size_t at = 0;
    // at never passes b.size(), so the unsigned difference cannot wrap; fewer than 26 bytes cannot
    // hold even an empty record.
    while (b.size() - at >= PENDING_HEAD + 4) {
        const unsigned char* h = b.data() + at;
        if (get32(h) != PENDING_MAGIC) break;
        const std::size_t packet = get32(h + 16), reason = h[20];
        // The 26 fixed bytes are known to be there from the loop's test, so this subtraction
        // cannot wrap either. It must come before the checksum is read, whose place depends on
        // both lengths.
        if (packet > MAX_PENDING_PACKET || b.size() - at - PENDING_HEAD - 4 < packet + reason) break;
        const std::size_t body = PENDING_HEAD + reason + packet;
        if (get32(h + body) != kit::crc32(h, body)) break;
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
    for (const Pending& p : list) encode_pending(p, bytes);
    return write_whole(wall, store::companion_path(wall, store::Companion::pending), bytes.data(), bytes.size(), err);
}

}  // namespace echo::state
