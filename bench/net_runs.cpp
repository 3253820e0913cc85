// The echo measured: an import of 1000 network messages from a JAM base onto the wall (each
// into the history too), beside one local save; and the door's start to the RIP query with
// 20 new messages waiting in the area, beside the same start with none waiting.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/table.h"
#include "kit/session.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/support/jam_memory.h"
#include "wall/net_import.h"
#include "wall/net_settings.h"
#include "wall/quipwall.h"

namespace bench {

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The area's base at stem with n messages in the inter-BBS layout from another board.
bool write_base(const std::string& stem, int n) {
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
        write_base(net_settings.jam_base, 1000);
        auto t0 = clock_type::now();
        const NetImport r = net_import("QUIPWALL.DAT", net_settings, wallfile::Hooks{no_pause, no_locks},
                                       static_cast<std::int64_t>(std::time(nullptr)));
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

// A door directory whose configuration takes posts from the area's base; pending: the base
// holds 20 messages the wall has not read (else none).
bool prepare(const harness::TempDir& dir, bool pending) {
    if (!dir.ok() || !dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs")) return false;
    std::string config;
    dir.read("QUIPWALL.CFG", config);
    write_base(dir.file("quipwall"), pending ? 20 : 0);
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
    std::vector<double> with, without;
    for (int round = 0; round < 21; ++round) {
        const harness::TempDir pending("quipwall-bench-net"), idle("quipwall-bench-net");
        if (!prepare(pending, true) || !prepare(idle, false)) return;
        with.push_back(to_rip_query(pending));
        without.push_back(to_rip_query(idle));
    }
    const double w = median(with), wo = median(without);
    add_row({"Start to the RIP query with 20 network posts to take", fmt("%.2f ms", w),
             fmt("%.2f ms (the same start with none waiting)", wo), "within 3x",
             verdict(w > 0 && wo > 0 && w <= 3 * wo)});
}

}  // namespace

void net_runs() {
    import_runs();
    start_runs();
}

}  // namespace bench
