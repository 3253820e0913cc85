// Output files replaced whole: written under a temporary name beside the file, synced, then
// renamed over it, so that a reader has either the old file or the new one.
#include "kit/outfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "kit/fdio.h"

namespace kit {

namespace {

// Closes fd after a write that went as ok says; false with err set when either failed.
bool close_after(int fd, bool ok, int& err) {
    if (!ok) err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    return ok;
}

bool write_in_place(const char* path, const char* data, std::size_t n, int& err) {
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        err = errno;
        return false;
    }
    return close_after(fd, write_whole(fd, data, n), err);
}

mode_t umask_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool write_file_whole(const char* path, const void* data, std::size_t n, int& err) {
    const auto* bytes = static_cast<const char*>(data);
    struct stat old {};
    const bool exists = ::lstat(path, &old) == 0;
    const bool replaced = exists ? S_ISREG(old.st_mode) : errno == ENOENT;
    if (!replaced) return write_in_place(path, bytes, n, err);

    // Hidden beside the file, in the same directory so that the rename stays on one file system.
    const std::string name = path;
    const std::size_t base = name.rfind('/') + 1;  // 0 without a directory
    std::string temp = name.substr(0, base) + "." + name.substr(base) + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        // A directory that lets this user write the file but make no new name in it: the file
        // is written as it always was rather than not at all.
        if (errno == EACCES || errno == EPERM) return write_in_place(path, bytes, n, err);
        err = errno;
        return false;
    }
    // The owner and group as they were, as far as this user may give them.
    if (exists && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        [[maybe_unused]] const int group_kept = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    bool ok = ::fchmod(fd, exists ? old.st_mode & 07777 : umask_mode()) == 0 &&
              write_whole(fd, bytes, n) && ::fsync(fd) == 0;
    ok = close_after(fd, ok, err);
    if (ok && ::rename(temp.c_str(), path) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace kit
