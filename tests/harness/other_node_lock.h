// Test harness: another node inside its save, for the tests of nodes that share one wall. The
// wall's record is locked as a save locks it (an open-file write lock on its first bytes, which
// also keeps out a save in this same process) until the lock is released or goes. Plain POSIX,
// no test framework.
#pragma once

#include <cstddef>
#include <string>

namespace harness {

class OtherNodeLock {
public:
    // Opens the file at path (a link is followed, nothing is made) and locks bytes 0 to
    // record_size - 1 without waiting; held() says whether it worked.
    OtherNodeLock(const std::string& path, std::size_t record_size);
    ~OtherNodeLock() { release(); }
    OtherNodeLock(const OtherNodeLock&) = delete;
    OtherNodeLock& operator=(const OtherNodeLock&) = delete;

    bool held() const { return fd_ >= 0; }
    void release();  // the other node's save is done

private:
    int fd_ = -1;
};

}  // namespace harness
