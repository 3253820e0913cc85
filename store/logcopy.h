// A new copy of a log file, written beside it under a hidden name and put in its place by a
// rename: private to its owner and group from the first byte, and locked while it is written,
// so that a copy left by a process killed meanwhile is told from one being written now.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace store {

class LogCopy {
public:
    LogCopy() = default;
    ~LogCopy();  // a copy not put in place is removed
    LogCopy(const LogCopy&) = delete;
    LogCopy& operator=(const LogCopy&) = delete;

    // Makes the copy of the log at path (".NAME.XXXXXX" in its directory), with the log's group
    // and its mode for owner and group (like's when there is no log). False with error() set.
    bool begin(const std::string& path, const char* like);
    // Adds n bytes; written out in blocks.
    bool append(const void* data, std::size_t n);
    // Everything added on disk, synced.
    bool sync();
    // Synced and renamed over the log: readers have the old log or the new one, whole.
    bool replace();
    int error() const { return error_; }

private:
    bool flush();
    int fd_ = -1;
    int error_ = 0;
    std::string path_, temp_;
    std::vector<unsigned char> buffer_;
};

// Removes the copies of the log at path that no process is writing (none holds its lock): left
// by a process killed during a rewrite, or by a version that did not lock them. A copy made so
// recently that its maker may not have locked it yet is left to a later call.
void remove_stale_copies(const std::string& path);

}  // namespace store
