// A log file beside a shared record file: records only ever added at its end, by the holder of
// the record file's lock, and read anywhere by anyone. Opened and closed with its owner (RAII).
#pragma once

#include <cstddef>
#include <string>

namespace store {

class LogFile {
public:
    LogFile() = default;
    ~LogFile() { close(); }
    LogFile(LogFile&& other) noexcept;
    LogFile& operator=(LogFile&& other) noexcept;
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // False with error() set when it cannot be opened (ENOENT: there is none). Never through
    // a symbolic link at its name: the log is written only where its owner put it.
    bool open_read(const char* path);
    // Reading and writing; made when missing, with the group of the file at like (the record
    // file it belongs to) and its mode for owner and group, so that every node that may write
    // that may write this; other users get no access whatever the umask (a log may hold what
    // the record file does not show), and a log made before with access for them loses it.
    bool open_update(const char* path, const char* like);
    bool is_open() const { return fd_ >= 0; }
    int error() const { return error_; }
    void close();

    long long size();  // -1 on error
    // Whether path names the file open here (not another put at that name since).
    bool is_at(const char* path);
    // Up to n bytes from offset at; the count read, or -1 on error.
    long read_at(long long at, void* buf, std::size_t n);
    // Writes n bytes at offset at and cuts the file there, so that it is exactly at + n long
    // (whatever a cut write left after at is gone), then syncs it. False with error() set.
    bool write_end(long long at, const void* data, std::size_t n);

private:
    int fd_ = -1;
    int error_ = 0;
};

// The mode a private companion of the file with mode like gets: its owner's and group's access,
// none for others.
inline unsigned private_mode(unsigned like) { return like & 0660; }

}  // namespace store
