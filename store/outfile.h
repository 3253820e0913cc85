// A file written for readers that may open it at any moment (a web server, a BBS showing a
// bulletin): a regular file is replaced whole by a rename, never seen half written.
#pragma once

#include <cstddef>
#include <string>

namespace store {

// A file written piece by piece and put in place whole at the end. A regular file, or one not
// there yet, is written under a hidden temporary name in its directory and renamed over it:
// the file keeps its mode and group, a new one gets the mode the umask gives. Anything else (a
// device such as /dev/stdout, a FIFO, a symbolic link) is written as it is, and so is a file
// whose directory takes no new name from this user. A file replaced by a rename stays as it
// was until finish, and as it was when anything fails; no temporary file is left.
class OutFile {
public:
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool begin(const char* path, int& err);
    bool write(const void* data, std::size_t n, int& err);
    // Synced and renamed into place (or closed, written in place); false with err set.
    bool finish(int& err);

private:
    int fd_ = -1;
    std::string path_, temp_;  // temp_ empty: written in place
};

// Writes data[0..n) to path as OutFile does. False with err set when it could not.
bool write_file_whole(const char* path, const void* data, std::size_t n, int& err);

}  // namespace store
