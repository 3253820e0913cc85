// The message store measured in this process and in forked nodes: one save with no other node
// about, beside a plain write of a record of the same size with the same sync; 8, 32 and 128
// nodes saving at the same moment (each save must be stored), their wait for the lock and how
// often each went to sleep on the way to it, beside the same saves made one after another. And
// one save beside a history of 100,000 posts, beside a save that keeps no history.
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
#include "bench/timing.h"
#include "kit/session.h"
#include "tests/harness/temp_dir.h"
#include "history/record.h"
#include "wall/history_settings.h"
#include "wall/quipwall.h"
#include "wall/wallfile.h"

namespace bench {

namespace {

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

// How many times this process has gone to sleep of its own accord so far.
long voluntary_switches() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
    return -1;
}

// One node's save through the store's change under the lock (what the door's save does): the
// save's time, the time until it held the lock and the sleeps on the way there.
struct NodeSave {
    double us = -1, wait_us = -1;
    long sleeps = -1;
};
NodeSave node_save(const std::string& from) {
    NodeSave r;
    const auto t0 = clock_type::now();
    const long before = voluntary_switches();
    int err = 0;
    const wallfile::Outcome outcome = wallfile::change(
        "QUIPWALL.DAT", *fileptr, {store::pause_ms, [] {}},
        [&](fileStruct& rec) {
            r.wait_us = us_since(t0);
            r.sleeps = voluntary_switches() - before;
            if (rec.numOfRecs >= 11) {
                std::memmove(&rec.from[1], &rec.from[2], sizeof rec.from[0] * 10);
                std::memmove(&rec.line1[1], &rec.line1[2], sizeof rec.line1[0] * 10);
                std::memmove(&rec.line2[1], &rec.line2[2], sizeof rec.line2[0] * 10);
                rec.numOfRecs = 10;
            }
            const int slot = ++rec.numOfRecs;
            std::snprintf(rec.from[slot], FROM_SIZE, "%s", from.c_str());
            std::snprintf(rec.line1[slot], LINE_SIZE, "a line of a message");
            std::snprintf(rec.line2[slot], LINE_SIZE, "and its second line");
            return true;
        },
        err);
    if (outcome == wallfile::Outcome::stored) r.us = us_since(t0);
    return r;
}

// The nodes wait on one pipe and save together; each sends back its save (us -1: failed).
std::vector<NodeSave> nodes_at_once(int nodes, int round) {
    int go[2], results[2];
    if (pipe(go) != 0 || pipe(results) != 0) std::exit(1);
    std::vector<pid_t> pids;
    for (int i = 0; i < nodes; ++i) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            close(results[0]);
            char c;
            (void)!read(go[0], &c, 1);
            const NodeSave r = node_save("node " + std::to_string(round * nodes + i));
            (void)!write(results[1], &r, sizeof r);
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(results[1]);
    close(go[1]);
    std::vector<NodeSave> out;
    NodeSave r;
    while (read(results[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) out.push_back(r);
    close(results[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    return out;
}

// After a round of saves on a wall of at most 11: its newest slots (all 11, or as many as there
// were nodes) hold posts of that round, each once, so no save was lost or written over another.
bool round_stored(int nodes, int round) {
    load_wall();
    std::set<std::string> seen;
    const int newest = std::min(nodes, 11);
    for (int slot = 12 - newest; slot <= fileptr->numOfRecs && slot <= 11; ++slot) {
        const std::string from(fileptr->from[slot], strnlen(fileptr->from[slot], FROM_SIZE));
        const int n = from.rfind("node ", 0) == 0 ? std::atoi(from.c_str() + 5) : -1;
        if (n < round * nodes || n >= (round + 1) * nodes || !seen.insert(from).second) return false;
    }
    return fileptr->numOfRecs == 11 && static_cast<int>(seen.size()) == newest;
}

// Nodes saving at once, three rounds, beside the same saves made one after another by one
// process (measured in the same run, by turns with the rounds).
void nodes_rows(int nodes) {
    double slowest_wait = 0, slowest = 0, in_a_row = 0;
    long most_sleeps = 0, sleeps = 0, saves = 0;
    bool all_stored = true;
    constexpr int ROUNDS = 3;
    for (int round = 0; round < ROUNDS; ++round) {
        const std::vector<NodeSave> r = nodes_at_once(nodes, round);
        all_stored = all_stored && static_cast<int>(r.size()) == nodes && round_stored(nodes, round) &&
                     std::none_of(r.begin(), r.end(), [](const NodeSave& s) { return s.us < 0; });
        for (const NodeSave& s : r) {
            slowest = std::max(slowest, s.us);
            slowest_wait = std::max(slowest_wait, s.wait_us);
            most_sleeps = std::max(most_sleeps, s.sleeps);
            sleeps += s.sleeps;
            ++saves;
        }
        const auto t0 = clock_type::now();
        for (int i = 0; i < nodes; ++i) node_save("row " + std::to_string(i));
        in_a_row = std::max(in_a_row, us_since(t0));
    }
    const double mean_sleeps = saves ? static_cast<double>(sleeps) / static_cast<double>(saves) : -1;
    add_row({fmt("%d nodes saving at once (3 rounds): the slowest save; its wait for the lock", nodes),
             fmt("%.0f us; %.0f us; %s", slowest, slowest_wait, all_stored ? "every post stored" : "A POST WAS LOST"),
             fmt("%.0f us (the same %d saves one after another, the slowest round)", in_a_row, nodes),
             "every post stored; within 1.5x", verdict(all_stored && slowest <= 1.5 * in_a_row)});
    add_row({fmt("%d nodes saving at once: sleeps on the way to the lock, per node (most; mean)", nodes),
             fmt("%ld; %.1f", most_sleeps, mean_sleeps), "0 (a save that finds the wall free)",
             "mean <= 3, most <= 30", verdict(mean_sleeps >= 0 && mean_sleeps <= 3 && most_sleeps <= 30)});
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

    for (int nodes : {8, 32, 128}) nodes_rows(nodes);

    history_runs();

    kit::test_session_end();
    fileptr = nullptr;
}

}  // namespace bench
