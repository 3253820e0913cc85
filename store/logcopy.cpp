// Log copies on POSIX: made by mkostemp beside the log, chmod'ed before a byte is written,
// held by an open-file-description lock for as long as they are written, renamed into place.
#include "store/logcopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "kit/fdio.h"
#include "store/logfile.h"

namespace store {
namespace {

constexpr std::size_t BLOCK = 64 * 1024;
// A copy this young and still empty may be one whose maker has not locked it yet.
constexpr std::time_t JUST_MADE_SECONDS = 5;

// A lock of the type on the whole file, held by this open (not by the process, so another open
// in the same process, or a process killed, never keeps it); false when another open holds a
// lock that excludes it.
bool lock_whole(int fd, short type) { return kit::lock_range(fd, type, 0, 0) == 0; }

struct Split {
    std::string dir, base;
};
Split split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

LogCopy::~LogCopy() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool LogCopy::begin(const std::string& path, const char* like) {
    path_ = path;
    const std::size_t base = path.rfind('/') + 1;  // 0 without a directory
    std::string temp = path.substr(0, base) + "." + path.substr(base) + ".XXXXXX";
    struct stat from {};
    const bool have = ::stat(path.c_str(), &from) == 0 || ::stat(like, &from) == 0;
    fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return false;
    }
    temp_ = temp;
    // mkostemp makes it 0600: the group's access as the log has it, none for others.
    const mode_t mode = have ? static_cast<mode_t>(private_mode(from.st_mode)) : 0600;
    if (!lock_whole(fd_, F_WRLCK) || ::fchmod(fd_, mode) != 0) {
        error_ = errno;
        return false;
    }
    if (have) {
        [[maybe_unused]] const int group_kept = ::fchown(fd_, static_cast<uid_t>(-1), from.st_gid);
    }
    buffer_.reserve(BLOCK);
    return true;
}

bool LogCopy::flush() {
    if (buffer_.empty()) return true;
    if (!kit::write_whole(fd_, buffer_.data(), buffer_.size())) {
        error_ = errno;
        return false;
    }
    buffer_.clear();
    return true;
}

bool LogCopy::append(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    if (buffer_.size() + n > BLOCK && !flush()) return false;
    if (n >= BLOCK) {
        if (kit::write_whole(fd_, p, n)) return true;
        error_ = errno;
        return false;
    }
    buffer_.insert(buffer_.end(), p, p + n);
    return true;
}

bool LogCopy::sync() {
    if (!flush()) return false;
    if (::fsync(fd_) == 0) return true;
    error_ = errno;
    return false;
}

bool LogCopy::replace() {
    if (!sync()) return false;
    if (::rename(temp_.c_str(), path_.c_str()) != 0) {
        error_ = errno;
        return false;
    }
    temp_.clear();
    return true;
}

void remove_stale_copies(const std::string& path) {
    const Split where = split(path);
    const std::string prefix = "." + where.base + ".";
    DIR* dir = ::opendir(where.dir.c_str());
    if (dir == nullptr) return;
    const int dfd = ::dirfd(dir);
    const std::time_t now = std::time(nullptr);
    while (const dirent* d = ::readdir(dir)) {
        const std::string name = d->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        // Read only, so that a node of the group that may not write another's copy still tells
        // it stale: a read lock is refused while its writer holds the write lock.
        const int fd = ::openat(dfd, d->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool young = ::fstat(fd, &st) == 0 && st.st_size == 0 && now - st.st_mtime < JUST_MADE_SECONDS;
        if (S_ISREG(st.st_mode) && !young && lock_whole(fd, F_RDLCK)) ::unlinkat(dfd, d->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

}  // namespace store
