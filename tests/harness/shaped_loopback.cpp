// The shaped loopback: unshare(CLONE_NEWNET), then ip and tc as a sysop would type them.
#include "tests/harness/shaped_loopback.h"

#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace harness {

namespace {

// Runs the command (looked up on PATH, with /usr/sbin and /sbin tried too) and waits for it;
// true when it ran and exited 0.
bool run(std::vector<std::string> words, std::string& why) {
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (const char* dir : {"", "/usr/sbin/", "/sbin/"}) {
        const std::string path = dir + words[0];
        pid_t pid = -1;
        const int spawned = *dir ? posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ)
                                 : posix_spawnp(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
        if (spawned == ENOENT) continue;
        int status = 0;
        if (spawned != 0 || ::waitpid(pid, &status, 0) != pid) break;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
        break;
    }
    why = "`" + words[0];
    for (std::size_t i = 1; i < words.size(); ++i) {
        why += ' ';
        why += words[i];
    }
    why += "` failed (ip and tc from iproute2, and the kernel's token bucket, are needed)";
    return false;
}

}  // namespace

bool enter_shaped_loopback(int bytes_per_second, std::string& why) {
    if (::unshare(CLONE_NEWNET) != 0) {
        why = std::string("no network namespace of our own (root is needed): ") + std::strerror(errno);
        return false;
    }
    // The bucket holds a packet or so; the queue behind it about a second and a half, as a
    // modem's buffer does. (A queue of only two or three packets drops one whenever a sender
    // has a few in flight, and TCP then sits out its retransmission timer.)
    const std::string rate = std::to_string(bytes_per_second * 8) + "bit";
    return run({"ip", "link", "set", "lo", "mtu", "1500", "up"}, why) &&
           run({"tc", "qdisc", "add", "dev", "lo", "root", "tbf", "rate", rate, "burst", "1600",
                "limit", "8000"},
               why);
}

}  // namespace harness
