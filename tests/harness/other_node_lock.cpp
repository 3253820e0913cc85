// Another node's lock on the wall, taken with the system's calls rather than the door's own, so
// that a door locking the wrong bytes or the wrong way does not find it.
#include "tests/harness/other_node_lock.h"

#include <fcntl.h>
#include <unistd.h>

namespace harness {

OtherNodeLock::OtherNodeLock(const std::string& path, std::size_t record_size) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_len = static_cast<off_t>(record_size);
    if (fd_ >= 0 && ::fcntl(fd_, F_OFD_SETLK, &fl) != 0) release();
}

void OtherNodeLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace harness
