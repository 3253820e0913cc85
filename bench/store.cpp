// Measures the message store: the time of one save with no other node about, and the slowest
// save when sixteen nodes save at the same moment. Reports; asserts nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "kit/session.h"
#include "wall/quipwall.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The name is built before the clock starts, so only saveFile() is timed.
double timed_save(int n) {
    const std::string from = "bench" + std::to_string(n);
    const auto t0 = clock_type::now();
    const bool ok = saveFile(from.c_str(), "a line of a message", "and its second line", 7);
    const auto t1 = clock_type::now();
    if (!ok) std::fprintf(stderr, "save %d failed\n", n);
    return std::chrono::duration<double, std::micro>(t1 - t0).count();
}

// Takes its own copy, so sorting leaves the caller's order alone. The list must not be empty. With
// an even count the median is the upper of the two middle values: index 100 of 200.
void report(const char* what, std::vector<double> us) {
    std::sort(us.begin(), us.end());
    std::printf("%-44s n=%-4zu min %8.0f us  median %8.0f us  max %8.0f us\n", what, us.size(),
                us.front(), us[us.size() / 2], us.back());
}

// Sixteen forked nodes wait on one pipe and save together; each sends back its save's time.
std::vector<double> nodes_at_once(int nodes) {
    // Nothing is ever written to `go`: the nodes wait in read() until its last write end is
    // closed. `times` carries the results back.
    int go[2], times[2];
    if (pipe(go) != 0 || pipe(times) != 0) std::exit(1);
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; ++i) {
        pid_t pid = fork();
        if (pid == 0) {
            // A node that kept its copy of the write end would hold the pipe open and wait for
            // ever.
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            double us = timed_save(1000 + i);
            (void)!write(times[1], &us, sizeof us);
            // _exit() skips the exit handlers and does not flush the stdio buffers copied from the
            // parent, whose text would otherwise be printed again.
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    // The read loop below ends only when no write end is left, so the parent gives up its own.
    close(times[1]);
    // The starting signal, given after every node has been forked: end of file reaches them all
    // together.
    close(go[1]);
    std::vector<double> out;
    // A double is far below PIPE_BUF, so each node's write arrives whole and never mixed with
    // another's.
    double us;
    while (read(times[0], &us, sizeof us) == static_cast<ssize_t>(sizeof us)) out.push_back(us);
    close(times[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace

int main() {
    // A writable array, because mkdtemp() puts the real name in place of the X's.
    char tmpl[] = "/tmp/quipwall-bench-store-XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const auto old_dir = std::filesystem::current_path();
    std::filesystem::current_path(tmpl);

    kit::test_session_begin(nullptr);  // a local session: nothing goes to a caller
    fileStruct record{};
    // Points at a local of main(), so it is cleared before main() returns.
    fileptr = &record;
    maxMsgNum = 11;
    load_wall();

    std::vector<double> single;
    for (int n = 0; n < 200; ++n) single.push_back(timed_save(n));
    report("one save, no contention", single);

    std::vector<double> slowest, all;
    for (int round = 0; round < 10; ++round) {
        std::vector<double> r = nodes_at_once(16);
        // max_element() of an empty list gives end(), which must not be dereferenced.
        if (r.empty()) continue;
        // One value for each round, at most 10, while `all` gathers up to 160.
        slowest.push_back(*std::max_element(r.begin(), r.end()));
        all.insert(all.end(), r.begin(), r.end());
    }
    report("16 nodes at once: every save", all);
    report("16 nodes at once: slowest save of a round", slowest);

    kit::test_session_end();
    fileptr = nullptr;
    // Leaves the temporary directory before it is removed.
    std::filesystem::current_path(old_dir);
    std::filesystem::remove_all(tmpl);
    return 0;
}
