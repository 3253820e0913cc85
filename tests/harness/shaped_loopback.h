// A slow TCP line on this machine: the process moves into a network namespace of its own whose
// loopback is shaped by tc's token bucket to a modem's rate, in both directions, as a caller's
// line is. For the tests and benchmarks of what a caller on such a line receives; plain POSIX.
#pragma once

#include <string>

namespace harness {

// Moves this process (and the doors it starts after) into a new network namespace whose
// loopback carries about bytes_per_second. False, with why, where the machine does not allow
// it (not root, no unshare, no ip or tc, no token bucket in the kernel); the process is then
// left where it was or in a namespace with its loopback down.
bool enter_shaped_loopback(int bytes_per_second, std::string& why);

}  // namespace harness
