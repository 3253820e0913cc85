// Log files on POSIX: opened without following a link at their name, read with pread, and
// written at a given end with the rest cut off, synced before the write counts as done.
#include "store/logfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "kit/fdio.h"
#include "kit/path.h"
#include "kit/regular_file.h"

namespace store {

LogFile::LogFile(LogFile&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }

LogFile& LogFile::operator=(LogFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

bool LogFile::open_read(const char* path) {
    close();
    fd_ = kit::open_regular(path, O_RDONLY | O_NOFOLLOW, error_);
    return fd_ >= 0;
}

bool LogFile::open_update(const char* path, const char* like) {
    close();
    struct stat owner {};
    const mode_t mode = static_cast<mode_t>(private_mode(::stat(like, &owner) == 0 ? owner.st_mode : 0660));
    fd_ = kit::open_regular(path, O_RDWR | O_NOFOLLOW, error_);
    struct stat st {};
    if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && (st.st_mode & 0007) != 0) {
        // Only its owner may change its mode: for another node's user it stays as it was.
        [[maybe_unused]] const int tightened = ::fchmod(fd_, st.st_mode & 07770);
    }
    if (fd_ < 0 && error_ == ENOENT) {
        fd_ = kit::open_regular(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, error_, mode);
        if (fd_ >= 0) {
            ::fchmod(fd_, mode);
            [[maybe_unused]] const int group_kept = ::fchown(fd_, static_cast<uid_t>(-1), owner.st_gid);
        } else if (error_ == EEXIST) {
            fd_ = kit::open_regular(path, O_RDWR | O_NOFOLLOW, error_);  // made by another at this moment
        }
    }
    return fd_ >= 0;
}

void LogFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long long LogFile::size() {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return -1;
    }
    return static_cast<long long>(st.st_size);
}

bool LogFile::is_at(const char* path) {
    struct stat here {}, there {};
    return fd_ >= 0 && ::fstat(fd_, &here) == 0 && ::stat(path, &there) == 0 && here.st_dev == there.st_dev &&
           here.st_ino == there.st_ino;
}

long LogFile::read_at(long long at, void* buf, std::size_t n) {
    const long got = kit::pread_whole(fd_, buf, n, static_cast<off_t>(at));
    if (got < 0) error_ = errno;
    return got;
}

bool LogFile::write_end(long long at, const void* data, std::size_t n) {
    const off_t end = static_cast<off_t>(at + static_cast<long long>(n));
    if (kit::pwrite_whole(fd_, data, n, static_cast<off_t>(at)) && ::ftruncate(fd_, end) == 0 &&
        ::fdatasync(fd_) == 0)
        return true;
    error_ = errno;
    return false;
}

}  // namespace store
