// The message store measured in this process and in forked nodes: one save with no other node
// about, and the slowest of 32 saves made by 32 nodes at the same moment, each of which must be
// stored; beside a plain write of a record of the same size with the same sync. And one save
// beside a history of 100,000 posts, beside a save that keeps no history.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/table.h"
#include "kit/session.h"
#include "tests/harness/temp_dir.h"
#include "wall/history.h"
#include "wall/history_settings.h"
#include "wall/quipwall.h"

namespace bench {

namespace {

using clock_type = std::chrono::steady_clock;
constexpr int NODES = 32;

double us_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::micro>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

// Microseconds of one save, or -1 when it failed.
double timed_save(const std::string& from) {
    const auto t0 = clock_type::now();
    const bool ok = saveFile(from.c_str(), "a line of a message", "and its second line", 7);
    return ok ? us_since(t0) : -1;
}

// The reference: the same number of bytes written to a new file and synced.
double plain_write_us() {
    std::vector<char> bytes(sizeof(fileStruct), 'x');
    const auto t0 = clock_type::now();
    const int fd = open("plain.dat", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    const bool ok = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    fsync(fd) == 0;
    close(fd);
    return ok ? us_since(t0) : -1;
}

// The nodes wait on one pipe and save together; each sends back its save's time (-1: failed).
std::vector<double> nodes_at_once(int round) {
    int go[2], times[2];
    if (pipe(go) != 0 || pipe(times) != 0) std::exit(1);
    std::vector<pid_t> pids;
    for (int i = 0; i < NODES; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            char c;
            (void)!read(go[0], &c, 1);
            const double us = timed_save("node " + std::to_string(round * NODES + i));
            (void)!write(times[1], &us, sizeof us);
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(times[1]);
    close(go[1]);
    std::vector<double> out;
    double us;
    while (read(times[0], &us, sizeof us) == static_cast<ssize_t>(sizeof us)) out.push_back(us);
    close(times[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    return out;
}

// After a round of NODES saves on a wall of at most 11: the wall is full of posts of that round,
// each once, so no save was lost or written over another.
bool round_stored(int round) {
    load_wall();
    std::set<std::string> seen;
    for (int slot = 1; slot <= fileptr->numOfRecs && slot <= 11; ++slot) {
        const std::string from(fileptr->from[slot], strnlen(fileptr->from[slot], FROM_SIZE));
        const int n = from.rfind("node ", 0) == 0 ? std::atoi(from.c_str() + 5) : -1;
        if (n < round * NODES || n >= (round + 1) * NODES || !seen.insert(from).second) return false;
    }
    return fileptr->numOfRecs == 11 && seen.size() == 11;
}

// A history of n posts beside the wall in the current directory, as the door writes them.
bool write_history(int n) {
    std::ofstream out("QUIPWALL.DAT.history", std::ios::binary | std::ios::trunc);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    history::Bytes b{};
    for (int i = 1; i <= n; ++i) {
        history::Entry e;
        e.id = static_cast<std::uint32_t>(i);
        e.time = now - (n - i);
        e.node = static_cast<std::uint16_t>(i % 16 + 1);
        e.user_num = static_cast<std::uint16_t>(i % 500);
        history::put_text(e.caller, "A Caller Of The Board");
        history::put_text(e.from, "A Caller");
        history::put_text(e.line1, ("a line of message " + std::to_string(i)).c_str());
        history::put_text(e.line2, "and its |12|second line");
        const std::size_t len = history::encode(e, b);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(len));
    }
    return static_cast<bool>(out);
}

// Saves in two walls by turns, so that both see the machine alike: one that keeps no history,
// one beside a history of 100,000 posts (kept whole: no prune in these saves).
void history_runs() {
    const auto here = std::filesystem::current_path();
    const auto none = here / "none", kept = here / "kept";
    std::filesystem::create_directory(none);
    std::filesystem::create_directory(kept);
    const HistorySettings saved = history_settings;
    std::filesystem::current_path(kept);
    if (!write_history(100000)) return;
    std::vector<double> without, beside;
    for (int n = 0; n < 100; ++n) {
        history_settings.keep.posts = 0;
        std::filesystem::current_path(none);
        if (n == 0) load_wall();
        without.push_back(timed_save("none " + std::to_string(n)));
        history_settings.keep = {HISTORY_KEEP_MAX, 0};
        std::filesystem::current_path(kept);
        if (n == 0) load_wall();
        beside.push_back(timed_save("kept " + std::to_string(n)));
    }
    const double with_history = median(beside), no_history = median(without);
    add_row({"One save beside a history of 100,000 posts",
             fmt("%.0f us (median of 100)", with_history),
             fmt("%.0f us (the same save keeping no history)", no_history), "within 1.5x",
             verdict(with_history >= 0 && no_history >= 0 && with_history <= 1.5 * no_history)});
    history_settings = saved;
    std::filesystem::current_path(here);
}

}  // namespace

void store_runs() {
    const harness::TempDir dir("quipwall-bench-store");
    const harness::CurrentDir in_dir(dir.path());
    if (!dir.ok() || !in_dir.ok()) return;
    kit::test_session_begin(nullptr);  // a local session: nothing goes to a caller
    fileStruct record{};
    fileptr = &record;
    maxMsgNum = 11;
    load_wall();

    std::vector<double> single, plain;
    for (int n = 0; n < 100; ++n) {
        single.push_back(timed_save("single " + std::to_string(n)));
        plain.push_back(plain_write_us());
    }
    add_row({"One save (re-read, insert, rewrite under lock)", fmt("%.0f us (median of 100)", median(single)),
             fmt("%.0f us (write and sync %zu bytes)", median(plain), sizeof(fileStruct)), "", ""});

    // The same saves made one after another: the longest the last of them could wait if the
    // nodes took turns with nothing lost between them.
    std::vector<double> in_a_row;
    for (int round = 0; round < 5; ++round) {
        const auto t0 = clock_type::now();
        for (int i = 0; i < NODES; ++i) timed_save("in a row " + std::to_string(i));
        in_a_row.push_back(us_since(t0));
    }

    double slowest = 0;
    bool all_stored = true;
    for (int round = 0; round < 5; ++round) {
        const std::vector<double> r = nodes_at_once(round);
        all_stored = all_stored && r.size() == NODES && round_stored(round) &&
                     std::none_of(r.begin(), r.end(), [](double us) { return us < 0; });
        if (!r.empty()) slowest = std::max(slowest, *std::max_element(r.begin(), r.end()));
    }
    add_row({"32 nodes saving at once: the slowest save (5 rounds)",
             fmt("%.0f us; %s", slowest, all_stored ? "every post stored" : "A POST WAS LOST"),
             fmt("%.0f us (32 saves one after another, median of 5 rounds)", median(in_a_row)),
             "every post stored", verdict(all_stored)});

    history_runs();

    kit::test_session_end();
    fileptr = nullptr;
}

}  // namespace bench
