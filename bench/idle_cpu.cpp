// Processor time of a door that waits at its menu for a key that never comes, over 10 s, on
// each kind of caller's line: the kernel should sleep in poll, not spin. Measured from the
// child's scheduler statistics. Reports, asserts nothing.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "tests/harness/door_process.h"

namespace {

// Nanoseconds the process has run on a processor (all its threads), or -1.
long long cpu_ns(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    if (!(f >> ns)) return -1;
    return ns;
}

struct Kind {
    harness::LineKind kind;
    const char* name;
};

bool measure(const Kind& k, int seconds) {
    harness::TempDir dir;
    harness::Caller caller;
    caller.ansi = false;
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.line = k.kind;
    // The longest inactivity limit (about nine hours), so that the door waits the whole time;
    // 32768 and more would count as 0 and keep the 200 s default.
    dir.write("QUIPWALL.CFG", "MAXMESSAGES 11\r\nInactivityTimeout 32767\r\n");
    dir.write("QMENU.ASC", "Idle menu\n\r");
    if (k.kind == harness::LineKind::socket) {
        dir.write("DOOR32.SYS", harness::door32_sys(caller, o.socket_fd));
        o.args = {dir.file("DOOR32.SYS")};
    } else {
        dir.write("DOOR.SYS", harness::door_sys(caller));
        o.args = {dir.file("DOOR.SYS")};
    }
    harness::DoorProcess door;
    if (!door.start(o) || !door.wait_for("Idle menu", 10000)) {
        std::printf("%-7s could not reach the menu: %s\n", k.name, door.error().c_str());
        return false;
    }
    door.settle(300);
    long long before = cpu_ns(door.pid());
    auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long long after = cpu_ns(door.pid());
    double wall_ns = static_cast<double>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0)
            .count());
    bool alive = !door.exited() && door.output().size() > 0;
    door.close_input();
    door.wait_exit(3000);
    if (before < 0 || after < 0 || !alive) {
        std::printf("%-7s no measurement (schedstat unreadable or the door ended)\n", k.name);
        return false;
    }
    double pct = 100.0 * static_cast<double>(after - before) / wall_ns;
    std::printf("%-7s %6.3f ms of processor time in %.1f s waiting: %.4f%% of one core (target < 0.5%%)\n",
                k.name, static_cast<double>(after - before) / 1e6, wall_ns / 1e9, pct);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    if (seconds <= 0) seconds = 10;
    std::printf("door waiting for a key at its menu, %d s per line kind\n", seconds);
    for (Kind k : {Kind{harness::LineKind::pipes, "pipes"}, Kind{harness::LineKind::pty, "pty"},
                   Kind{harness::LineKind::socket, "socket"}})
        measure(k, seconds);
    return 0;
}
