// The echo measured: an import of 1000 network messages from a JAM base onto the wall (each
// into the history too), beside one local save; the sysop's import of a backlog of 100,000
// (its time and peak memory) beside one of 10,000; and the door's start to the RIP query with
// 20 and with 100,000 new messages waiting in the area, and with the base locked by the
// tosser, beside the same start with none.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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
#include "tests/harness/other_node_lock.h"
#include "tests/harness/temp_dir.h"
#include "tests/support/jam_memory.h"
#include "echo/import.h"
#include "echo/session.h"
#include "wall/net_settings.h"
#include "wall/quipwall.h"

namespace bench {

namespace {

// A base of n messages in the inter-BBS layout from another board.
jam_test::MemoryJam make_base(int n) {
    jam_test::MemoryJam base = jam_test::empty_base();
    for (int i = 0; i < n; ++i) {
        jam_test::NewMessage m;
        m.from = "Far Caller " + std::to_string(i);
        char msgid[32];
        std::snprintf(msgid, sizeof msgid, "99:1/200 %08x", static_cast<unsigned>(i + 1));
        m.msgid = msgid;
        m.date_written = 1800000000u + static_cast<std::uint32_t>(i);
        m.text = "Author: " + m.from + "\rSource: Board B\rOneliner: |12a line of message " + std::to_string(i) +
                 "\rOneliner: and its |14second line\r";
        jam_test::add_message(base, m);
    }
    return base;
}

// The area's base at stem.
bool write_base(const std::string& stem, const jam_test::MemoryJam& base) {
    std::ofstream(stem + ".jhr", std::ios::binary | std::ios::trunc) << base.header;
    std::ofstream(stem + ".jdt", std::ios::binary | std::ios::trunc) << base.text;
    std::ofstream(stem + ".jdx", std::ios::binary | std::ios::trunc) << base.index;
    std::ofstream(stem + ".jlr", std::ios::binary | std::ios::trunc) << base.lastread;
    return true;
}

void no_pause(int) {}
void no_locks() {}

// One import of 1000 messages into a fresh wall beside a save of one local post, by turns.
void import_runs() {
    const auto here = std::filesystem::current_path();
    std::vector<double> imports, saves;
    bool all_taken = true;
    echo::install();  // the save as the door makes it, the echo's hooks in
    for (int round = 0; round < 5; ++round) {
        const harness::TempDir dir("quipwall-bench-net");
        std::filesystem::current_path(dir.path());
        kit::test_session_begin(nullptr);
        fileStruct record{};
        fileptr = &record;
        maxMsgNum = 11;
        load_wall();
        net_settings = NetSettings{};
        net_settings.import = true;
        std::snprintf(net_settings.jam_base, sizeof net_settings.jam_base, "%s/quipwall", dir.path().c_str());
        write_base(net_settings.jam_base, make_base(1000));
        auto t0 = clock_type::now();
        const echo::NetImport r = echo::net_import("QUIPWALL.DAT", net_settings, wallfile::Hooks{no_pause, no_locks},
                                       static_cast<std::int64_t>(std::time(nullptr)), echo::NetImportRun::all);
        imports.push_back(ms_since(t0));
        all_taken = all_taken && r.taken == 1000;
        t0 = clock_type::now();
        saveFile("A Caller", "a line of a message", "and its second line", 7);
        saves.push_back(ms_since(t0));
        kit::test_session_end();
        fileptr = nullptr;
        std::filesystem::current_path(here);
    }
    net_settings = NetSettings{};
    const double im = median(imports), one = median(saves);
    add_row({"Importing 1000 network messages (wall and history)",
             fmt("%.1f ms (median of 5); %s", im, all_taken ? "all 1000 taken" : "NOT ALL TAKEN"),
             fmt("%.1f ms (one local save)", one), "within 20 local saves",
             verdict(all_taken && im >= 0 && one > 0 && im <= 20 * one)});
}

std::string door32() {
    harness::Caller caller;
    caller.ansi = true;
    return harness::door32_sys(caller, -1);
}

// A door directory whose configuration takes posts from the area's base, which holds base's
// messages, none read yet.
bool prepare(const harness::TempDir& dir, const jam_test::MemoryJam& base) {
    if (!dir.ok() || !dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs")) return false;
    std::string config;
    dir.read("QUIPWALL.CFG", config);
    write_base(dir.file("quipwall"), base);
    return dir.write("QUIPWALL.CFG", config + "\r\nInactivityTimeout 32767\r\nFtnJamBase " + dir.file("quipwall") +
                                         "\r\nFtnImport Yes\r\n") &&
           dir.write("DOOR32.SYS", door32());
}

double to_rip_query(const harness::TempDir& dir) {
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.args = {dir.file("DOOR32.SYS")};
    o.line = harness::LineKind::pipes;
    harness::DoorProcess p;
    const auto t0 = clock_type::now();
    if (!p.start(o) || !p.wait_for("Detecting Rip\x1b[0!", 10000)) return -1;
    const double ms = ms_since(t0);
    p.close_input();
    p.wait_exit(5000);
    return ms;
}

// Fresh directories each round, with and without messages waiting, by turns.
void start_runs() {
    const jam_test::MemoryJam twenty = make_base(20), none = make_base(0);
    std::vector<double> with, without;
    for (int round = 0; round < 21; ++round) {
        const harness::TempDir pending("quipwall-bench-net"), idle("quipwall-bench-net");
        if (!prepare(pending, twenty) || !prepare(idle, none)) return;
        with.push_back(to_rip_query(pending));
        without.push_back(to_rip_query(idle));
    }
    const double w = median(with), wo = median(without);
    add_row({"Start to the RIP query with 20 network posts to take", fmt("%.2f ms", w),
             fmt("%.2f ms (the same start with none waiting)", wo), "within 3x",
             verdict(w > 0 && wo > 0 && w <= 3 * wo)});
}

// The tosser holding the base's lock throughout the start: the session leaves the posts.
void locked_runs() {
    const jam_test::MemoryJam twenty = make_base(20), none = make_base(0);
    std::vector<double> locked, free;
    for (int round = 0; round < 21; ++round) {
        const harness::TempDir held("quipwall-bench-net"), idle("quipwall-bench-net");
        if (!prepare(held, twenty) || !prepare(idle, none)) return;
        const harness::OtherNodeLock tosser(held.file("quipwall.jhr"), 1);
        if (!tosser.held()) return;
        locked.push_back(to_rip_query(held));
        free.push_back(to_rip_query(idle));
    }
    const double l = median(locked), f = median(free);
    add_row({"Start to the RIP query with 20 posts waiting in a base the tosser holds locked", fmt("%.2f ms", l),
             fmt("%.2f ms (the same start with none waiting)", f), "within 1.5x",
             verdict(l > 0 && f > 0 && l <= 1.5 * f)});
}

struct ToolRun {
    double ms = -1;
    long peak_kib = -1;
    std::string output;
};

// quipwall-sysop network import in dir: its time, its peak resident memory and what it said.
// The peak comes from GNU time, whose small process starts the tool: the tool's own figure
// would include this program's memory, which a fork copies.
ToolRun tool_import(const harness::TempDir& dir) {
    ToolRun r;
    const bool timed = access("/usr/bin/time", X_OK) == 0;
    const std::string peak_file = dir.file("peak.txt");
    int out[2];
    if (pipe(out) != 0) return r;
    const auto t0 = clock_type::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(120);
        dup2(out[1], 1);
        dup2(out[1], 2);
        close(out[0]);
        if (timed)
            execl("/usr/bin/time", "/usr/bin/time", "-f", "%M", "-o", peak_file.c_str(), QUIPWALL_SYSOP_BIN,
                  "--config", "QUIPWALL.CFG", "network", "import", static_cast<char*>(nullptr));
        else
            execl(QUIPWALL_SYSOP_BIN, QUIPWALL_SYSOP_BIN, "--config", "QUIPWALL.CFG", "network", "import",
                  static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) r.output.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return r;
    r.ms = ms_since(t0);
    std::ifstream peak(peak_file);
    if (!(peak >> r.peak_kib)) r.peak_kib = -1;
    return r;
}

// A backlog as after weeks offline: 100,000 messages waiting, drained by the sysop's import
// batch by batch, beside the same import of 10,000 (the history's default HistoryKeep, which
// the import onto a full wall reads for the slots' times, so the memory both need); then the door's start with the 100,000
// waiting (it takes one batch), beside the start with none, by turns.
void backlog_runs() {
    constexpr int BACKLOG = 100000;
    const jam_test::MemoryJam big = make_base(BACKLOG), kept = make_base(10000), none = make_base(0);
    const harness::TempDir drained("quipwall-bench-net"), reference("quipwall-bench-net");
    if (!prepare(drained, big) || !prepare(reference, kept)) return;
    const ToolRun all = tool_import(drained), some = tool_import(reference);
    const bool taken = all.output.find("Read 100000, took") != std::string::npos;
    add_row({"network import of 100,000 waiting messages (every batch): time; peak memory",
             fmt("%.1f s; %ld KiB; %s", all.ms / 1000, all.peak_kib, taken ? "all 100000 read" : "NOT ALL READ"),
             fmt("%.2f s; %ld KiB (the same import of 10,000%s)", some.ms / 1000, some.peak_kib,
                 all.peak_kib < 0 ? "; no /usr/bin/time: memory not measured" : ""),
             "memory within 1.5x of the 10,000's",
             verdict(taken && all.peak_kib > 0 && some.peak_kib > 0 && all.peak_kib * 2 <= some.peak_kib * 3)});

    std::vector<double> with, without;
    for (int round = 0; round < 7; ++round) {
        const harness::TempDir pending("quipwall-bench-net"), idle("quipwall-bench-net");
        if (!prepare(pending, big) || !prepare(idle, none)) return;
        with.push_back(to_rip_query(pending));
        without.push_back(to_rip_query(idle));
    }
    // One batch's import, as the start takes it, measured in the same directories' way.
    const harness::TempDir one("quipwall-bench-net");
    if (!prepare(one, make_base(static_cast<int>(echo::NET_BATCH)))) return;
    const ToolRun batch = tool_import(one);
    const double w = median(with), wo = median(without);
    add_row({"Start to the RIP query with 100,000 network posts waiting (one batch taken)",
             fmt("%.2f ms (median of 7)", w),
             fmt("%.2f ms (the same start with none waiting); %.1f ms (network import of one batch, %zu)", wo,
                 batch.ms, echo::NET_BATCH),
             "within the start with none plus one batch",
             verdict(w > 0 && wo > 0 && batch.ms > 0 && w <= wo + batch.ms)});
}

}  // namespace

void net_runs() {
    import_runs();
    start_runs();
    locked_runs();
    backlog_runs();
}

}  // namespace bench
