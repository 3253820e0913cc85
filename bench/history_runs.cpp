// The history at 200 MB (a million full posts): the peak memory and time of a door start that
// imports onto a full wall, of the sysop's list and of each export, each beside the same on a
// history of a thousand posts; and a pruning save made while other nodes post, their longest
// wait for the wall's lock beside the same nodes posting with no prune.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/table.h"
#include "bench/timing.h"
#include "kit/session.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/support/jam_memory.h"
#include "history/record.h"
#include "wall/history_settings.h"
#include "wall/quipwall.h"
#include "wall/wallfile.h"

namespace bench {

namespace {

constexpr int BIG = 1000000;   // posts in the big history
constexpr int SMALL = 1000;    // posts in the reference's

// The wall's post in slot k of a full wall, and the history's record of it.
std::string slot_line(int k) { return "the wall's post in slot " + std::to_string(k); }

// A full wall (11 posts) and a history of n full-length posts beside it, its newest 11 records
// those of the wall's slots. The history's size in bytes.
long long write_wall_and_history(const std::filesystem::path& dir, int n) {
    fileStruct rec{};
    rec.numOfRecs = 11;
    for (int k = 1; k <= 11; ++k) {
        std::snprintf(rec.from[k], FROM_SIZE, "A Caller");
        std::snprintf(rec.line1[k], LINE_SIZE, "%s", slot_line(k).c_str());
        std::snprintf(rec.line2[k], LINE_SIZE, "and its second line");
        rec.mesgColor[k] = 7;
    }
    std::ofstream(dir / "QUIPWALL.DAT", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(&rec), sizeof rec);
    std::ofstream out(dir / "QUIPWALL.DAT.history", std::ios::binary | std::ios::trunc);
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    const std::string filler(60, 'x');
    history::Bytes b{};
    for (int i = 1; i <= n; ++i) {
        history::Entry e;
        e.id = static_cast<std::uint32_t>(i);
        e.time = now - 3600 - (n - i);  // older than the posts a start takes
        e.node = static_cast<std::uint16_t>(i % 16 + 1);
        e.user_num = static_cast<std::uint16_t>(i % 500);
        history::put_text(e.caller, "A Caller Of The Board");
        const int slot = i - (n - 11);
        history::put_text(e.from, "A Caller");
        history::put_text(e.line1, slot >= 1 ? slot_line(slot).c_str() : ("|12a line of message " + std::to_string(i) + " " + filler).c_str());
        history::put_text(e.line2, slot >= 1 ? "and its second line" : ("and its |14second line " + filler).c_str());
        const std::size_t len = history::encode(e, b);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(len));
    }
    out.close();
    // On the disk before anything is measured, as a history that has grown over months is: the
    // first save's sync would otherwise write the whole file out.
    const int fd = open((dir / "QUIPWALL.DAT.history").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        (void)!fsync(fd);
        close(fd);
    }
    std::error_code ec;
    return static_cast<long long>(std::filesystem::file_size(dir / "QUIPWALL.DAT.history", ec));
}

struct Run {
    double ms = -1;
    long peak_kib = -1;
    int status = -1;
};

// The sysop's tool run in dir with words, its output to /dev/null: time and peak memory.
Run run_tool(const std::filesystem::path& dir, const std::vector<std::string>& words) {
    Run r;
    const auto t0 = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        std::vector<char*> argv;
        std::string bin = QUIPWALL_SYSOP_BIN;
        argv.push_back(bin.data());
        std::vector<std::string> copy = words;
        for (std::string& w : copy) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(bin.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return r;
    r.ms = ms_since(t0);
    r.peak_kib = usage.ru_maxrss;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// A door directory with the area's base holding 20 posts to take, a full wall and its history.
bool prepare_door(const harness::TempDir& dir, int posts) {
    if (!dir.ok() || !dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs")) return false;
    jam_test::MemoryJam base = jam_test::empty_base();
    for (int i = 0; i < 20; ++i) {
        jam_test::NewMessage m;
        m.from = "Far Caller " + std::to_string(i);
        char msgid[32];
        std::snprintf(msgid, sizeof msgid, "99:1/200 %08x", static_cast<unsigned>(i + 1));
        m.msgid = msgid;
        m.date_written = static_cast<std::uint32_t>(std::time(nullptr)) - 60 + static_cast<std::uint32_t>(i);
        m.text = "Author: " + m.from + "\rSource: Board B\rOneliner: a post to take " + std::to_string(i) + "\r";
        jam_test::add_message(base, m);
    }
    const std::string stem = dir.file("quipwall");
    std::ofstream(stem + ".jhr", std::ios::binary) << base.header;
    std::ofstream(stem + ".jdt", std::ios::binary) << base.text;
    std::ofstream(stem + ".jdx", std::ios::binary) << base.index;
    std::ofstream(stem + ".jlr", std::ios::binary) << base.lastread;
    write_wall_and_history(dir.path(), posts);
    std::string config;
    dir.read("QUIPWALL.CFG", config);
    harness::Caller caller;
    caller.ansi = true;
    return dir.write("QUIPWALL.CFG", config + "\r\nInactivityTimeout 32767\r\nHistoryKeep 1000000\r\nHistoryDays 0\r\n"
                                              "FtnJamBase " + stem + "\r\nFtnImport Yes\r\n") &&
           dir.write("DOOR32.SYS", harness::door32_sys(caller, -1));
}

long proc_peak_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// The door's start to the RIP query (the import onto the full wall done by then).
Run door_start(const harness::TempDir& dir) {
    Run r;
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.args = {dir.file("DOOR32.SYS")};
    o.line = harness::LineKind::pipes;
    harness::DoorProcess p;
    const auto t0 = clock_type::now();
    if (!p.start(o) || !p.wait_for("Detecting Rip\x1b[0!", 30000)) return r;
    r.ms = ms_since(t0);
    r.peak_kib = proc_peak_kib(p.pid());
    p.close_input();
    p.wait_exit(5000);
    std::string wall;
    dir.read("QUIPWALL.DAT", wall);
    r.status = wall.find("a post to take 19") != std::string::npos ? 0 : 1;
    return r;
}

std::string mb(long kib) { return fmt("%.1f MB", static_cast<double>(kib) / 1024.0); }

void memory_rows() {
    const harness::TempDir big("quipwall-bench-history"), small("quipwall-bench-history");
    if (!prepare_door(big, BIG) || !prepare_door(small, SMALL)) return;
    std::error_code ec;
    const double big_mb = static_cast<double>(std::filesystem::file_size(big.file("QUIPWALL.DAT.history"), ec)) / 1e6;
    const Run start_big = door_start(big), start_small = door_start(small);
    add_row({fmt("A door start taking 20 posts onto a full wall beside a %.0f MB history: peak memory; to the RIP query", big_mb),
             fmt("%s; %.1f ms%s", mb(start_big.peak_kib).c_str(), start_big.ms, start_big.status == 0 ? "" : "; POSTS NOT TAKEN"),
             fmt("%s; %.1f ms (the same beside a history of %d posts)", mb(start_small.peak_kib).c_str(), start_small.ms, SMALL),
             "memory within 1 MB of it", verdict(start_big.status == 0 && start_big.peak_kib > 0 &&
                                                 start_big.peak_kib <= start_small.peak_kib + 1024)});
    struct Command {
        const char* what;
        std::vector<std::string> words;
    };
    const Command commands[] = {
        {"list --history", {"list", "--history"}},
        {"export --history --format text", {"export", "--history", "--format", "text", "--output", "/dev/null"}},
        {"export --history --format ansi", {"export", "--history", "--format", "ansi", "--output", "/dev/null"}},
        {"export --history --format json", {"export", "--history", "--format", "json", "--output", "/dev/null"}},
        {"export --history --format json --newest-first",
         {"export", "--history", "--format", "json", "--newest-first", "--output", "/dev/null"}},
        {"export --history --format html (pages)", {"export", "--history", "--format", "html", "--output", "pages"}},
    };
    for (const Command& c : commands) {
        const Run b = run_tool(big.path(), c.words), s = run_tool(small.path(), c.words);
        add_row({fmt("quipwall-sysop %s, a %.0f MB history: peak memory; time", c.what, big_mb),
                 fmt("%s; %.0f ms%s", mb(b.peak_kib).c_str(), b.ms, b.status == 0 ? "" : "; FAILED"),
                 fmt("%s; %.0f ms (a history of %d posts)", mb(s.peak_kib).c_str(), s.ms, SMALL),
                 "memory within 2 MB of it", verdict(b.status == 0 && b.peak_kib <= s.peak_kib + 2048)});
    }
}

// --- a pruning save beside nodes posting ---

struct NodePosts {
    double longest_wait_us = -1;
    int stored = 0;
};

// One node posting count times, each through the save a door makes (the post into the wall
// and the history): its longest wait for the lock.
NodePosts node_posts(int node, int count) {
    NodePosts r;
    fileStruct rec{};
    for (int i = 0; i < count; ++i) {
        const auto t0 = clock_type::now();
        int err = 0;
        const wallfile::Outcome o = wallfile::change_with_history(
            "QUIPWALL.DAT", rec, {store::pause_ms, [] {}},
            [&](fileStruct& w, std::vector<history::Entry>& added) {
                r.longest_wait_us = std::max(r.longest_wait_us,
                                             std::chrono::duration<double, std::micro>(clock_type::now() - t0).count());
                const int slot = std::min<int>(w.numOfRecs + 1, 11);  // the last slot written over when full
                w.numOfRecs = static_cast<std::int16_t>(slot);
                std::snprintf(w.line1[slot], LINE_SIZE, "node %d post %d", node, i);
                history::Entry e;
                e.time = static_cast<std::int64_t>(std::time(nullptr));
                e.node = static_cast<std::uint16_t>(node);
                history::put_text(e.line1, w.line1[slot]);
                added.push_back(e);
                return true;
            },
            err);
        if (o == wallfile::Outcome::stored) ++r.stored;
    }
    return r;
}

struct Round {
    double longest_wait_us = 0;
    double prune_ms = -1;
    bool all_stored = true;
};

// nodes nodes posting posts each, and (prune) one more node's save that prunes the history,
// started together.
Round posting_round(int nodes, int posts, bool prune) {
    int go[2], results[2];
    if (pipe(go) != 0 || pipe(results) != 0) std::exit(1);
    std::vector<pid_t> pids;
    for (int i = 0; i <= nodes; ++i) {
        const bool pruner = i == nodes;
        if (pruner && !prune) break;
        const pid_t pid = fork();
        if (pid == 0) {
            close(go[1]);
            close(results[0]);
            char c;
            (void)!read(go[0], &c, 1);
            NodePosts r;
            if (pruner) {
                history_settings.keep = {BIG * 9 / 10, 0};  // over by more than the margin: this save prunes
                const auto t0 = clock_type::now();
                r = node_posts(99, 1);
                r.longest_wait_us = -ms_since(t0);  // the whole save, the prune in it
            } else {
                usleep(20000);  // the pruning save holds the lock first
                r = node_posts(i + 1, posts);
            }
            (void)!write(results[1], &r, sizeof r);
            _exit(0);
        }
        pids.push_back(pid);
    }
    close(go[0]);
    close(results[1]);
    close(go[1]);
    Round out;
    NodePosts r;
    int node_count = 0;
    while (read(results[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r)) {
        if (r.longest_wait_us < 0) {
            out.prune_ms = -r.longest_wait_us;
            continue;
        }
        ++node_count;
        out.longest_wait_us = std::max(out.longest_wait_us, r.longest_wait_us);
        out.all_stored = out.all_stored && r.stored == posts;
    }
    close(results[0]);
    for (pid_t pid : pids) waitpid(pid, nullptr, 0);
    out.all_stored = out.all_stored && node_count == nodes;
    return out;
}

void prune_rows() {
    const harness::TempDir dir("quipwall-bench-prune");
    const harness::CurrentDir in_dir(dir.path());
    if (!dir.ok() || !in_dir.ok()) return;
    kit::test_session_begin(nullptr);
    const HistorySettings saved = history_settings;
    history_settings.keep = {HISTORY_KEEP_MAX, 0};
    constexpr int NODES = 8, POSTS = 40;
    Round ordinary, pruning;
    ordinary.all_stored = true;
    for (int round = 0; round < 3; ++round) {
        const long long size = write_wall_and_history(dir.path(), BIG);
        const Round p = posting_round(NODES, POSTS, true);
        const Round o = posting_round(NODES, POSTS, false);
        pruning.longest_wait_us = std::max(pruning.longest_wait_us, p.longest_wait_us);
        pruning.prune_ms = std::max(pruning.prune_ms, p.prune_ms);
        pruning.all_stored = pruning.all_stored && p.all_stored;
        ordinary.longest_wait_us = std::max(ordinary.longest_wait_us, o.longest_wait_us);
        ordinary.all_stored = ordinary.all_stored && o.all_stored;
        std::error_code ec;
        const auto after = static_cast<long long>(std::filesystem::file_size("QUIPWALL.DAT.history", ec));
        pruning.all_stored = pruning.all_stored && after < size;  // the prune was done
    }
    add_row({fmt("%d nodes posting %d times each while a save prunes a history of %d posts (3 rounds): their longest lock wait; the pruning save",
                 NODES, POSTS, BIG),
             fmt("%.1f ms; %.0f ms%s", pruning.longest_wait_us / 1000, pruning.prune_ms,
                 pruning.all_stored ? "" : "; A POST WAS LOST OR NO PRUNE"),
             fmt("%.1f ms (the same nodes posting, no prune)", ordinary.longest_wait_us / 1000),
             "within 2x", verdict(pruning.all_stored && ordinary.all_stored &&
                                  pruning.longest_wait_us <= 2 * ordinary.longest_wait_us)});
    history_settings = saved;
    kit::test_session_end();
}

}  // namespace

void big_history_runs() {
    memory_rows();
    prune_rows();
}

}  // namespace bench
