// A file written for readers that may open it at any moment (a web server, a BBS showing a
// bulletin): a regular file is replaced whole by a rename, never seen half written.
#pragma once

#include <cstddef>

namespace kit {

// Writes data[0..n) to path. A regular file, or one not there yet, is written under a hidden
// temporary name in its directory and renamed over it: the file keeps its mode and group, a
// new one gets the mode the umask gives. Anything else (a device such as /dev/stdout, a FIFO,
// a symbolic link) is written as it is, and so is a file whose directory takes no new name
// from this user. False with err set when it could not; a file replaced by a rename is then
// as it was, and no temporary file is left.
bool write_file_whole(const char* path, const void* data, std::size_t n, int& err);

}  // namespace kit
