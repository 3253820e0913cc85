// Data files of other programs on POSIX: pread/pwrite at offsets, fcntl byte-range locks, and
// new files placed by a rename that refuses to replace (renameat2's RENAME_NOREPLACE, or a
// hard link where the file system lacks it).
#include "store/datafile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "kit/fdio.h"
#include "kit/regular_file.h"

namespace store {

int open_data_file(const char* path, OpenFor mode, int& err) {
    return kit::open_regular(path, mode == OpenFor::update ? O_RDWR : O_RDONLY, err);
}

DataFile& DataFile::operator=(DataFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        error_ = other.error_;
        update_ = other.update_;
        other.fd_ = -1;
    }
    return *this;
}

bool DataFile::open(const char* path, OpenFor mode) {
    close();
    fd_ = open_data_file(path, mode, error_);
    update_ = mode == OpenFor::update;
    return fd_ >= 0;
}

void DataFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::uint64_t DataFile::size() {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return 0;
    return st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

bool DataFile::read_at(std::uint64_t offset, void* buf, std::size_t n) {
    if (fd_ < 0) return false;
    const long got = kit::pread_whole(fd_, buf, n, static_cast<off_t>(offset));
    if (got == static_cast<long>(n)) return true;
    error_ = got < 0 ? errno : 0;  // 0: the file ends before them
    return false;
}

bool DataFile::write_at(std::uint64_t offset, const void* data, std::size_t n) {
    if (fd_ < 0) return false;
    if (kit::pwrite_whole(fd_, data, n, static_cast<off_t>(offset))) return true;
    error_ = errno;
    return false;
}

LockResult DataFile::lock(std::uint64_t start, std::uint64_t len) {
    if (fd_ < 0) return LockResult::unavailable;
    const int err = kit::lock_range(fd_, update_ ? F_WRLCK : F_RDLCK, static_cast<off_t>(start), static_cast<off_t>(len));
    if (err != 0) error_ = err;
    return lock_result(err);
}

namespace {

// Gives temp the name final unless final exists: 0, or the error.
int name_if_free(const char* temp, const char* final_name) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temp, AT_FDCWD, final_name, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (::link(temp, final_name) != 0) return errno;
    ::unlink(temp);
    return 0;
}

}  // namespace

bool place_new_file(const char* dir, std::uint32_t number, const char* extension, const void* data,
                    std::size_t n, char* name_out, std::size_t name_cap, int& err) {
    const std::string base = std::string(dir) + "/";
    std::string temp = base + ".quipwall.XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(fd, 0666 & ~mask) == 0 && kit::write_whole(fd, data, n) && ::fsync(fd) == 0;
    if (!ok) err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok) {
        ok = false;
        err = EEXIST;
        for (int attempt = 0; attempt < 256 && err == EEXIST; ++attempt) {
            char name[32];
            std::snprintf(name, sizeof name, "%08x.%s", static_cast<unsigned>(number + attempt),
                          extension);
            err = name_if_free(temp.c_str(), (base + name).c_str());
            if (err == 0) {
                std::snprintf(name_out, name_cap, "%s", name);
                ok = true;
            }
        }
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace store
