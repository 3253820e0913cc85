// Output files replaced whole: written under a temporary name beside the file, synced, then
// renamed over it, so that a reader has either the old file or the new one.
#include "store/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kit/fdio.h"

namespace store {

namespace {

mode_t umask_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

OutFile::~OutFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temp_.empty()) ::unlink(temp_.c_str());
}

bool OutFile::begin(const char* path, int& err) {
    path_ = path;
    struct stat old {};
    const bool exists = ::lstat(path, &old) == 0;
    const bool replaced = exists ? S_ISREG(old.st_mode) : errno == ENOENT;
    if (replaced) {
        // Hidden beside the file, in the same directory so that the rename stays on one file system.
        const std::size_t base = path_.rfind('/') + 1;  // 0 without a directory
        std::string temp = path_.substr(0, base) + "." + path_.substr(base) + ".XXXXXX";
        fd_ = ::mkostemp(temp.data(), O_CLOEXEC);
        if (fd_ >= 0) {
            temp_ = temp;
            // The owner and group as they were, as far as this user may give them.
            if (exists && ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
                [[maybe_unused]] const int group_kept = ::fchown(fd_, static_cast<uid_t>(-1), old.st_gid);
            }
            if (::fchmod(fd_, exists ? old.st_mode & 07777 : umask_mode()) == 0) return true;
            err = errno;
            return false;
        }
        // A directory that lets this user write the file but make no new name in it: the file
        // is written as it always was rather than not at all.
        if (errno != EACCES && errno != EPERM) {
            err = errno;
            return false;
        }
    }
    fd_ = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ >= 0) return true;
    err = errno;
    return false;
}

bool OutFile::write(const void* data, std::size_t n, int& err) {
    if (kit::write_whole(fd_, data, n)) return true;
    err = errno;
    return false;
}

bool OutFile::finish(int& err) {
    bool ok = temp_.empty() || ::fsync(fd_) == 0;
    if (!ok) err = errno;
    if (::close(fd_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    fd_ = -1;
    if (ok && !temp_.empty()) {
        if (::rename(temp_.c_str(), path_.c_str()) != 0) {
            ok = false;
            err = errno;
        } else {
            temp_.clear();
        }
    }
    return ok;
}

bool write_file_whole(const char* path, const void* data, std::size_t n, int& err) {
    OutFile out;
    return out.begin(path, err) && out.write(data, n, err) && out.finish(err);
}

}  // namespace store
