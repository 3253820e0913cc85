// The journal file on POSIX: its name, its layout (a header, the record before and after, a
// CRC-32 over all of it), writing it durably and reading it back.
#include "kit/journal.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kit::journal {
namespace {

// Layout, little-endian: the mark, the record's size, how many bytes the file held before, the
// record before (padded to the size with zeros), the record after, the CRC-32 of all that.
// A save with an append to the companion has the second mark, and after the two sizes the
// append's length and offset (8 bytes), and after the record its bytes.
constexpr std::array<char, 8> MARK{'Q', 'W', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr std::array<char, 8> MARK_APPEND{'Q', 'W', 'J', 'O', 'U', 'R', 'N', '2'};
// 16 bytes here and 28 with an append; the fields both layouts share sit at the same offsets, so
// read can check the sizes before it cares which mark it found.
constexpr std::size_t HEADER = MARK.size() + 4 + 4;
constexpr std::size_t APPEND_HEADER = HEADER + 4 + 8;
constexpr std::size_t TRAILER = 4;

// For a record of 100 bytes this is 16 + 200 + 4 = 220: the record before always takes the full n,
// however short the file was.
std::size_t journal_size(std::size_t n) { return HEADER + 2 * n + TRAILER; }
std::size_t largest_journal(std::size_t n) { return APPEND_HEADER + 2 * n + APPEND_MAX + TRAILER; }

// Shifting gives the same bytes on any host: 0x01020304 is stored as 04 03 02 01.
void put32(unsigned char* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}
std::uint32_t get32(const unsigned char* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}
std::uint64_t get64(const unsigned char* at) {
    return get32(at) | (static_cast<std::uint64_t>(get32(at + 4)) << 32);
}

// The directory whose entry must be synced: "/d/x" gives "/d", "/x" gives "/" rather than an empty
// string, and a bare "x" gives the current directory.
std::string directory_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a new directory entry durable; a file system that cannot sync directories is fine.
void sync_directory(const std::string& path) {
    int d = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

// Writes every entry, or returns false with errno set. The caller's iov array is used up on the
// way: its pointers and lengths are moved past what was written.
bool write_all(int fd, iovec* iov, int count) {
    while (count > 0) {
        ssize_t w = ::writev(fd, iov, count);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        auto done = static_cast<std::size_t>(w);
        // With entries of 28, 10 and 0 bytes, a write of 30 drops the first and leaves 8 bytes of
        // the second. The >= also drops empty entries once done is 0; left alone at the end, they
        // would make writev return 0, which counts as an error above.
        while (count > 0 && done >= iov->iov_len) {
            done -= iov->iov_len;
            ++iov;
            --count;
        }
        if (count > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + done;
            iov->iov_len -= done;
        }
    }
    return true;
}

}  // namespace

// Can be run piece by piece: passing the result for one piece as crc for the next gives the same
// value as one pass over both. The inversion on entry undoes the one on return, which is what
// makes this work.
std::uint32_t crc32(const void* data, std::size_t n, std::uint32_t crc) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    const auto* p = static_cast<const unsigned char*>(data);
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::string path_for(const char* file_path) {
    // Symbolic links are resolved first, so that every link to a file leads to the same journal.
    // When realpath fails, the name is used as given.
    std::array<char, PATH_MAX> real{};
    const char* base = ::realpath(file_path, real.data()) ? real.data() : file_path;
    return std::string(base) + ".journal";
}

bool write(const std::string& path, const struct stat& file, const void* before,
           std::size_t before_len, const void* after, std::size_t n, const Append* append) {
    // Keeps n - before_len, the size of the padding, from wrapping around.
    if (before_len > n) before_len = n;
    if (append && append->n > APPEND_MAX) {
        errno = EFBIG;
        return false;
    }
    // Never through a link someone put at the journal's name: it would write another file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                    file.st_mode & 0666);
    if (fd < 0) return false;
    ::fchmod(fd, file.st_mode & 0666);
    [[maybe_unused]] int group_kept = ::fchown(fd, static_cast<uid_t>(-1), file.st_gid);

    std::array<unsigned char, APPEND_HEADER> header{};
    const std::size_t header_len = append ? APPEND_HEADER : HEADER;
    std::memcpy(header.data(), (append ? MARK_APPEND : MARK).data(), MARK.size());
    put32(header.data() + MARK.size(), static_cast<std::uint32_t>(n));
    put32(header.data() + MARK.size() + 4, static_cast<std::uint32_t>(before_len));
    if (append) {
        const auto at = static_cast<std::uint64_t>(append->at);
        put32(header.data() + HEADER, static_cast<std::uint32_t>(append->n));
        put32(header.data() + HEADER + 4, static_cast<std::uint32_t>(at));
        put32(header.data() + HEADER + 8, static_cast<std::uint32_t>(at >> 32));
    }
    // Padding puts the record after at header_len + n whatever before_len is: with n 100 and
    // before_len 60, 40 zeros follow.
    const std::vector<unsigned char> padding(n - before_len, 0);
    const void* appended = append ? append->data : nullptr;
    const std::size_t appended_len = append ? append->n : 0;
    // The pieces are summed in the order iov writes them, since read checks the file's bytes in a
    // single pass.
    std::uint32_t crc = crc32(header.data(), header_len);
    crc = crc32(before, before_len, crc);
    crc = crc32(padding.data(), padding.size(), crc);
    crc = crc32(after, n, crc);
    crc = crc32(appended, appended_len, crc);
    std::array<unsigned char, TRAILER> trailer{};
    put32(trailer.data(), crc);

    std::array<iovec, 6> iov{{
        {header.data(), header_len},
        {const_cast<void*>(before), before_len},
        {const_cast<unsigned char*>(padding.data()), padding.size()},
        {const_cast<void*>(after), n},
        {const_cast<void*>(appended), appended_len},
        {trailer.data(), trailer.size()},
    }};
    // The contents are synced before the directory entry is, so success means that both have been
    // handed to the disk in that order.
    bool ok = write_all(fd, iov.data(), static_cast<int>(iov.size())) && ::fsync(fd) == 0;
    // Saved now, because close and unlink below may overwrite errno before the caller sees it.
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(path.c_str());
        errno = err;
        return false;
    }
    sync_directory(path);
    return true;
}

ReadResult read(const std::string& path, std::size_t n, Contents& contents, int& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return errno == ENOENT ? ReadResult::none : ReadResult::unreadable;
    }
    // Up to one byte more than the longest journal: a longer file is not one of ours either.
    std::vector<unsigned char> bytes(journal_size(n) + 1);
    std::size_t got = 0;
    for (;;) {
        // A full buffer may mean an append follows. For n 100 it starts at 221 bytes, so a plain
        // journal of 220 ends without growing; otherwise it doubles up to one byte over the
        // largest size. Filling even that leaves got too large for the length check below.
        if (got == bytes.size()) {
            if (bytes.size() > largest_journal(n)) break;
            bytes.resize(std::min(bytes.size() * 2, largest_journal(n) + 1));
        }
        ssize_t r = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error = errno;
            ::close(fd);
            return ReadResult::unreadable;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    ::close(fd);
    // The length test comes first, so the append's fields are looked at only when they were really
    // read.
    const bool appends = got >= APPEND_HEADER && std::memcmp(bytes.data(), MARK_APPEND.data(), MARK.size()) == 0;
    const std::size_t append_len = appends ? get32(bytes.data() + HEADER) : 0;
    const std::size_t header_len = appends ? APPEND_HEADER : HEADER;
    // The order matters: the mark and minimum length are settled before the size fields are read,
    // and the exact length before the CRC is located from the end. With n 100 and 5 appended
    // bytes, got must be 28 + 200 + 5 + 4 = 237. A journal whose writing was interrupted fails
    // here.
    if ((!appends && (got < HEADER || std::memcmp(bytes.data(), MARK.data(), MARK.size()) != 0)) ||
        append_len > APPEND_MAX || got != header_len + 2 * n + append_len + TRAILER ||
        get32(bytes.data() + MARK.size()) != n || get32(bytes.data() + MARK.size() + 4) > n ||
        get32(bytes.data() + got - TRAILER) != crc32(bytes.data(), got - TRAILER))
        return ReadResult::cut;
    const std::size_t before_len = get32(bytes.data() + MARK.size() + 4);
    const unsigned char* before = bytes.data() + header_len;
    contents.before.assign(before, before + before_len);
    // Starts at n, not before_len, to step over the padding.
    contents.after.assign(before + n, before + 2 * n);
    contents.append_at = appends ? static_cast<long long>(get64(bytes.data() + HEADER + 4)) : -1;
    contents.append.assign(before + 2 * n, before + 2 * n + append_len);
    return ReadResult::whole;
}

// Tells whether the file could be what an interrupted write of this record left: each position
// must hold its new byte or still be in its old state. With before "AB" and after "XYZ", "XB" and
// "ABZ" pass, while "AQ" does not.
bool explains(const Contents& contents, const unsigned char* file, std::size_t file_len) {
    const std::size_t n = contents.after.size(), before_len = contents.before.size();
    // A write in place only ever makes the file longer, never shorter.
    if (file_len < before_len) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool present = i < file_len;
        if (present && file[i] == contents.after[i]) continue;
        // The old state of a position is its old byte below before_len, and no byte at all from
        // there on, where the file had not yet grown.
        if (i < before_len ? present && file[i] == contents.before[i] : !present) continue;
        return false;
    }
    return true;
}

}  // namespace kit::journal
