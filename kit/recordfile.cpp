// Shared record files on POSIX: open-file-description record locks (plain fcntl locks where
// those are missing), and whole-record replacement through a synced temporary file and rename.
#include "kit/recordfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kit {
namespace {

bool write_all(int fd, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return false;
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string directory_of(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (!slash) return ".";
    if (slash == path) return "/";
    return std::string(path, static_cast<std::size_t>(slash - path));
}

// Makes the new directory entry durable; a file system that cannot sync directories is fine.
void sync_directory(const char* path) {
    int d = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

// A temporary file is named path, ".saving." and six random letters or digits: a name no
// sysop gives a copy of the file, so that leftovers can be told apart and removed.
constexpr const char* TEMP_MARK = ".saving.";
constexpr std::size_t TEMP_RANDOM = 6;

bool is_temporary_name(const char* name, const char* base) {
    const std::size_t b = std::strlen(base), m = std::strlen(TEMP_MARK);
    if (std::strncmp(name, base, b) != 0 || std::strncmp(name + b, TEMP_MARK, m) != 0)
        return false;
    const char* random = name + b + m;
    for (std::size_t i = 0; i < TEMP_RANDOM; ++i) {
        const char c = random[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return random[TEMP_RANDOM] == '\0';
}

// A temporary file beside path holding the n bytes, synced; its name in tmp. -1 on failure
// (errno set, nothing left behind).
int write_temporary(const char* path, const void* data, std::size_t n, std::string& tmp) {
    tmp = std::string(path) + TEMP_MARK + std::string(TEMP_RANDOM, 'X');
    int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    if (!write_all(fd, data, n) || ::fsync(fd) != 0) {
        int err = errno;
        ::close(fd);
        ::unlink(tmp.c_str());
        errno = err;
        return -1;
    }
    return fd;
}

bool close_temporary(int fd, const std::string& tmp) {
    if (::close(fd) == 0) return true;
    int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return false;
}

}  // namespace

RecordFile::RecordFile(RecordFile&& other) noexcept : fd_(other.fd_), error_(other.error_) {
    other.fd_ = -1;
}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        other.fd_ = -1;
    }
    return *this;
}

bool RecordFile::open_read(const char* path) {
    close();
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    error_ = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

bool RecordFile::open_update(const char* path) {
    close();
    fd_ = ::open(path, O_RDWR | O_CLOEXEC);
    error_ = fd_ < 0 ? errno : 0;
    return fd_ >= 0;
}

void RecordFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

long RecordFile::read_start(void* buf, std::size_t n) {
    char* p = static_cast<char*>(buf);
    std::size_t got = 0;
    while (got < n) {
        ssize_t r = ::pread(fd_, p + got, n - got, static_cast<off_t>(got));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            error_ = errno;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<std::size_t>(r);
    }
    return static_cast<long>(got);
}

LockResult RecordFile::lock(std::size_t len) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = static_cast<off_t>(len);
    auto set_lock = [&](int command) {
        int r;
        do {
            r = ::fcntl(fd_, command, &fl);
        } while (r < 0 && errno == EINTR);
        return r;
    };
    int r = -1;
    bool tried = false;
#ifdef F_OFD_SETLK
    // Locks of the open file, not of the process: closing another descriptor of the same file
    // cannot drop them, and two opens in one process exclude each other as two nodes do.
    r = set_lock(F_OFD_SETLK);
    tried = !(r < 0 && errno == EINVAL);
#endif
    if (!tried) r = set_lock(F_SETLK);
    if (r == 0) return LockResult::locked;
    error_ = errno;
    return (errno == EAGAIN || errno == EACCES) ? LockResult::refused : LockResult::unavailable;
}

bool RecordFile::is_file_at(const char* path) const {
    struct stat mine {}, named {};
    if (fd_ < 0 || ::fstat(fd_, &mine) != 0 || ::stat(path, &named) != 0) return false;
    return mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

bool RecordFile::replace(const char* path, const void* data, std::size_t n) {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        error_ = fd_ < 0 ? EBADF : errno;
        return false;
    }
    std::string tmp;
    int fd = write_temporary(path, data, n, tmp);
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    // The other nodes must still be able to write the wall: same permissions, and the same
    // owner where the system lets us keep it.
    ::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
        // Not permitted for an ordinary user; the file then belongs to this one.
    }
    if (!close_temporary(fd, tmp)) {
        error_ = errno;
        return false;
    }
    if (::rename(tmp.c_str(), path) != 0) {
        error_ = errno;
        ::unlink(tmp.c_str());
        return false;
    }
    sync_directory(path);
    return true;
}

CreateResult create_record_file(const char* path, const void* data, std::size_t n, int& error) {
    std::string tmp;
    int fd = write_temporary(path, data, n, tmp);
    if (fd < 0) {
        error = errno;
        return CreateResult::failed;
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (!close_temporary(fd, tmp)) {
        error = errno;
        return CreateResult::failed;
    }
    // link() puts the whole file in place only if the name is free: a node starting at the
    // same moment never has its wall replaced by this empty one.
    CreateResult result = CreateResult::created;
    if (::link(tmp.c_str(), path) != 0) {
        error = errno;
        result = errno == EEXIST ? CreateResult::exists : CreateResult::failed;
        if (result == CreateResult::failed && error != EACCES && error != ENOSPC) {
            // A file system without hard links: an exclusive create, written in place.
            int out = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (out < 0) {
                error = errno;
                result = errno == EEXIST ? CreateResult::exists : CreateResult::failed;
            } else {
                bool ok = write_all(out, data, n) && ::fsync(out) == 0;
                error = ok ? 0 : errno;
                ::close(out);
                result = ok ? CreateResult::created : CreateResult::failed;
            }
        }
    }
    ::unlink(tmp.c_str());
    if (result == CreateResult::created) sync_directory(path);
    return result;
}

void remove_stale_temporaries(const char* path, int min_age_s) {
    const std::string dir = directory_of(path);
    const char* slash = std::strrchr(path, '/');
    const char* base = slash ? slash + 1 : path;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const int dfd = ::dirfd(d);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* e = ::readdir(d)) {
        if (!is_temporary_name(e->d_name, base)) continue;
        struct stat st {};
        // Only plain files, never what a link points to, and only ones left alone for a while.
        if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now.tv_sec - st.st_mtim.tv_sec < min_age_s) continue;
        ::unlinkat(dfd, e->d_name, 0);
    }
    ::closedir(d);
}

bool may_write(const char* path, int& error) {
    struct stat st {};
    if (::stat(path, &st) != 0) {
        error = errno;
        return false;
    }
    // Read-only means no write permission bits at all, whoever we are (root included).
    if ((st.st_mode & 0222) == 0 || ::access(path, W_OK) != 0) {
        error = (st.st_mode & 0222) == 0 ? EACCES : errno;
        return false;
    }
    return true;
}

void pause_ms(int ms) {
    timespec ts{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    ::nanosleep(&ts, nullptr);
}

}  // namespace kit
