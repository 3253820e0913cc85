// The journal file on POSIX: its name, its layout (a header, the record before and after, a
// CRC-32 over all of it), writing it durably and reading it back.
#include "store/journal.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "kit/crc32.h"
#include "store/companion.h"
#include "kit/path.h"
#include "kit/regular_file.h"

namespace store::journal {
namespace {

// Layout, little-endian: the mark, the record's size, how many bytes the file held before, the
// file's inode number (8 bytes) and the CRC-32 of its real path, the append's length and offset
// (8 bytes; 0 and all ones for a save without one), the record before (padded to the size with zeros),
// the record after, the append's bytes, the CRC-32 of all that.
// Layouts of earlier versions, read still, name no file: QWJOURN1 has only the two sizes and no
// append, QWJOURN2 the two sizes and the append's length and offset.
constexpr std::array<char, 8> MARK{'Q', 'W', 'J', 'O', 'U', 'R', 'N', '3'};
constexpr std::array<char, 8> UNNAMED_MARK{'Q', 'W', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr std::array<char, 8> UNNAMED_APPEND_MARK{'Q', 'W', 'J', 'O', 'U', 'R', 'N', '2'};
constexpr std::size_t SIZES = MARK.size() + 4 + 4;
constexpr std::size_t NAME = 8 + 4;
constexpr std::size_t APPEND_FIELDS = 4 + 8;
constexpr std::size_t HEADER = SIZES + NAME + APPEND_FIELDS;
constexpr std::size_t TRAILER = 4;
const std::string_view SUFFIX = suffix_of(Companion::journal);
constexpr std::uint64_t NO_APPEND = ~std::uint64_t{0};

struct Layout {
    bool named;
    bool appends;
    std::size_t header;
    std::size_t append_fields;  // where the append's length and offset are
};
constexpr Layout NAMED{true, true, HEADER, SIZES + NAME};
constexpr Layout UNNAMED{false, false, SIZES, 0};
constexpr Layout UNNAMED_APPEND{false, true, SIZES + APPEND_FIELDS, SIZES};

std::size_t largest_journal(std::size_t n) { return HEADER + 2 * n + APPEND_MAX + TRAILER; }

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
void put64(unsigned char* at, std::uint64_t v) {
    put32(at, static_cast<std::uint32_t>(v));
    put32(at + 4, static_cast<std::uint32_t>(v >> 32));
}

// The record file's real path, as the journal's name was made from it.
std::uint32_t file_path_crc(const std::string& journal_path) {
    const std::size_t len = journal_path.size() >= SUFFIX.size()
                                ? journal_path.size() - (SUFFIX.size())
                                : journal_path.size();
    return kit::crc32(journal_path.data(), len);
}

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

bool write_all(int fd, iovec* iov, int count) {
    while (count > 0) {
        ssize_t w = ::writev(fd, iov, count);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = EIO;
            return false;
        }
        auto done = static_cast<std::size_t>(w);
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

bool write(const std::string& path, const struct stat& file, const void* before,
           std::size_t before_len, const void* after, std::size_t n, const Append* append) {
    if (before_len > n) before_len = n;
    if (append && append->n > APPEND_MAX) {
        errno = EFBIG;
        return false;
    }
    // Never through a link someone put at the journal's name: it would write another file.
    int open_err = 0;
    int fd = kit::open_regular(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, open_err,
                          file.st_mode & 0666);
    if (fd < 0) {
        errno = open_err;
        return false;
    }
    ::fchmod(fd, file.st_mode & 0666);
    [[maybe_unused]] int group_kept = ::fchown(fd, static_cast<uid_t>(-1), file.st_gid);

    std::array<unsigned char, HEADER> header{};
    const std::size_t header_len = HEADER;
    std::memcpy(header.data(), MARK.data(), MARK.size());
    put32(header.data() + MARK.size(), static_cast<std::uint32_t>(n));
    put32(header.data() + MARK.size() + 4, static_cast<std::uint32_t>(before_len));
    put64(header.data() + SIZES, static_cast<std::uint64_t>(file.st_ino));
    put32(header.data() + SIZES + 8, file_path_crc(path));
    put32(header.data() + NAMED.append_fields, append ? static_cast<std::uint32_t>(append->n) : 0);
    put64(header.data() + NAMED.append_fields + 4, append ? static_cast<std::uint64_t>(append->at) : NO_APPEND);
    const std::vector<unsigned char> padding(n - before_len, 0);
    const void* appended = append ? append->data : nullptr;
    const std::size_t appended_len = append ? append->n : 0;
    std::uint32_t crc = kit::crc32(header.data(), header_len);
    crc = kit::crc32(before, before_len, crc);
    crc = kit::crc32(padding.data(), padding.size(), crc);
    crc = kit::crc32(after, n, crc);
    crc = kit::crc32(appended, appended_len, crc);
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
    bool ok = write_all(fd, iov.data(), static_cast<int>(iov.size())) && ::fsync(fd) == 0;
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

ReadResult read(const std::string& path, const struct stat& file, std::size_t n,
                Contents& contents, int& error) {
    int fd = kit::open_regular(path.c_str(), O_RDONLY | O_NOFOLLOW, error);
    if (fd < 0) return error == ENOENT ? ReadResult::none : ReadResult::unreadable;
    // Up to one byte more than the longest journal: a longer file is not one of ours either.
    std::vector<unsigned char> bytes(HEADER + 2 * n + TRAILER + 1);
    std::size_t got = 0;
    for (;;) {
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
    const auto marked = [&](const std::array<char, 8>& mark) {
        return got >= mark.size() && std::memcmp(bytes.data(), mark.data(), mark.size()) == 0;
    };
    const Layout* layout = marked(MARK)                  ? &NAMED
                           : marked(UNNAMED_APPEND_MARK) ? &UNNAMED_APPEND
                           : marked(UNNAMED_MARK)        ? &UNNAMED
                                                         : nullptr;
    if (layout == nullptr || got < layout->header + TRAILER) return ReadResult::cut;
    const std::size_t append_len = layout->appends ? get32(bytes.data() + layout->append_fields) : 0;
    if (append_len > APPEND_MAX || got != layout->header + 2 * n + append_len + TRAILER ||
        get32(bytes.data() + MARK.size()) != n || get32(bytes.data() + MARK.size() + 4) > n ||
        get32(bytes.data() + got - TRAILER) != kit::crc32(bytes.data(), got - TRAILER))
        return ReadResult::cut;
    if (layout->named && (get64(bytes.data() + SIZES) != static_cast<std::uint64_t>(file.st_ino) ||
                          get32(bytes.data() + SIZES + 8) != file_path_crc(path)))
        return ReadResult::foreign;
    const std::size_t before_len = get32(bytes.data() + MARK.size() + 4);
    const unsigned char* before = bytes.data() + layout->header;
    contents.before.assign(before, before + before_len);
    contents.after.assign(before + n, before + 2 * n);
    const std::uint64_t at = layout->appends ? get64(bytes.data() + layout->append_fields + 4) : NO_APPEND;
    contents.append_at = at == NO_APPEND ? -1 : static_cast<long long>(at);
    contents.append.assign(before + 2 * n, before + 2 * n + append_len);
    contents.unnamed = !layout->named;
    return ReadResult::whole;
}

bool explains(const Contents& contents, const unsigned char* file, std::size_t file_len) {
    const std::size_t n = contents.after.size(), before_len = contents.before.size();
    // A write in place only ever makes the file longer, never shorter.
    if (file_len < before_len) return false;
    for (std::size_t i = 0; i < n; ++i) {
        const bool present = i < file_len;
        if (present && file[i] == contents.after[i]) continue;
        if (i < before_len ? present && file[i] == contents.before[i] : !present) continue;
        return false;
    }
    return true;
}

bool may_finish(const Contents& contents, const unsigned char* file, std::size_t file_len) {
    if (!contents.unnamed) return true;
    const std::size_t before_len = contents.before.size();
    // Longer than before, or any byte changed: the save was writing this very file.
    return file_len != before_len || std::memcmp(file, contents.before.data(), before_len) != 0;
}

}  // namespace store::journal
