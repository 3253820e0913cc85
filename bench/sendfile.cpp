// Display-file throughput and memory: the built door sends a menu file of several megabytes to
// a plain-ASCII caller on a pipe line, beside `cat` of the same file; the door's peak resident
// size is compared with the same door sending a small menu. Reports, asserts nothing.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/harness/door_process.h"

namespace {

using clock_type = std::chrono::steady_clock;

// The timing runs from the arrival of this mark to the arrival of END_MARK, which leaves out the
// start of the process.
constexpr const char* START_MARK = "<<menu starts>>";
constexpr const char* END_MARK = "<<menu ends>>";

// A menu of `bytes` bytes (about), 79-character lines ending in CR LF, between two marks.
std::string make_menu(std::size_t bytes) {
    std::string out = std::string(START_MARK) + "\r\n";
    const std::string row =
        "1 Add  2 View  3 Good-bye  4 Quit   ....:....|....:....|....:....|....:....|..\r\n";
    while (out.size() + row.size() < bytes) out += row;
    // Added after the loop whatever the size asked for, so even a tiny menu has both marks.
    out += std::string(END_MARK) + "\r\n";
    return out;
}

// VmHWM is the kernel's high-water mark of resident memory, in kB. The process must still be there
// to be asked; without the file or the line the answer is -1. A line "VmHWM:  5120 kB" gives 5120,
// as stol skips the blanks and stops at the unit.
long peak_rss_kib(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Waits until the log holds `mark` after `from`, searching only what is new; the time it came.
bool wait_mark(harness::DoorProcess& p, const std::string& mark, std::size_t from, int timeout_ms,
               clock_type::time_point* when) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    // Everything before this offset is known not to hold the start of a complete mark.
    std::size_t searched = from;
    while (clock_type::now() < deadline) {
        const std::string& log = p.output();
        if (log.find(mark, searched) != std::string::npos) {
            *when = clock_type::now();
            return true;
        }
        // Steps back by the length of the mark, since its first part may already be at the end of
        // the log: with 1000 bytes read and a 13-character mark the next search starts at 987. The
        // size test keeps the unsigned subtraction from wrapping, and max() keeps the search from
        // going back before `from`.
        if (log.size() > mark.size()) searched = std::max(from, log.size() - mark.size());
        // Tested after the search, so a mark already in the log counts even when the process has
        // ended.
        if (p.exited()) return false;
        // A short wait for more output; its result is not used, as the search at the top of the
        // loop decides and takes the time.
        p.wait_for(mark, 5, searched);
    }
    return false;
}

// ok stays false unless the run got to its end, and peak_kib stays -1 for cat, whose memory is not
// read.
struct Run {
    bool ok = false;
    double seconds = 0;
    std::size_t bytes = 0;
    long peak_kib = -1;
};

// Sets up a fresh door directory, starts the door, times the menu between its marks, reads the
// peak memory and then lets the door end. An early return leaves ok false.
Run run_door(const std::string& menu) {
    Run r;
    harness::TempDir dir;
    if (!dir.ok() || !dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs")) return r;
    harness::Caller caller;
    caller.ansi = false;
    // Written after the copy, so that these two files replace any of the same name from the
    // example directory.
    dir.write("DOOR.SYS", harness::door_sys(caller));
    dir.write("QMENU.ASC", menu);

    harness::DoorProcess door;
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.args = {dir.file("DOOR.SYS")};
    o.line = harness::LineKind::pipes;
    if (!door.start(o)) {
        std::fprintf(stderr, "door did not start: %s\n", door.error().c_str());
        return r;
    }
    clock_type::time_point start, end;
    if (!wait_mark(door, START_MARK, 0, 30000, &start)) return r;
    // The end mark is looked for from here on, past whatever the door sent before the menu.
    const std::size_t first = door.output().find(START_MARK);
    if (!wait_mark(door, END_MARK, first, 300000, &end)) return r;
    r.bytes = menu.size();
    r.seconds = std::chrono::duration<double>(end - start).count();
    // Read before the key is sent: once the door has ended and been waited for, its /proc entry is
    // gone.
    r.peak_kib = peak_rss_kib(door.pid());
    door.send("Q");
    door.wait_exit(10000);
    r.ok = true;
    return r;
}

// Uses the same pipes and the same wait_mark() as run_door(), so the cost of reading and searching
// the output falls on both sides of the comparison.
Run run_cat(const std::string& menu) {
    Run r;
    harness::TempDir dir;
    if (!dir.ok() || !dir.write("menu", menu)) return r;
    harness::DoorProcess cat;
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.program = "/bin/cat";
    o.args = {dir.file("menu")};
    o.line = harness::LineKind::pipes;
    if (!cat.start(o)) return r;
    clock_type::time_point start, end;
    if (!wait_mark(cat, START_MARK, 0, 30000, &start)) return r;
    if (!wait_mark(cat, END_MARK, 0, 300000, &end)) return r;
    cat.wait_exit(10000);
    r.bytes = menu.size();
    r.seconds = std::chrono::duration<double>(end - start).count();
    r.ok = true;
    return r;
}

double mib_per_s(const Run& r) { return r.seconds > 0 ? r.bytes / r.seconds / (1024.0 * 1024.0) : 0; }

}  // namespace

int main(int argc, char** argv) {
    // The optional argument is in MiB; without it the menu is 8 * 1024 * 1024 = 8388608 bytes.
    const std::size_t big = (argc > 1 ? std::stoul(argv[1]) : 8) * 1024 * 1024;
    // About 2 KiB, so that this run's peak stands for the door's own memory and the difference
    // shows what the big file adds.
    const std::string small_menu = make_menu(2 * 1024);
    const std::string big_menu = make_menu(big);

    const Run small = run_door(small_menu);
    const Run door = run_door(big_menu);
    const Run cat = run_cat(big_menu);
    // The report compares the three runs with each other, so one that failed leaves nothing to
    // print.
    if (!small.ok || !door.ok || !cat.ok) {
        std::fprintf(stderr, "a run did not complete (small %d, big %d, cat %d)\n", small.ok,
                     door.ok, cat.ok);
        return 1;
    }
    std::printf("display file to a plain-ASCII caller on a pipe line\n");
    std::printf("  door, %7zu bytes: peak RSS %ld KiB\n", small.bytes, small.peak_kib);
    std::printf("  door, %7zu bytes: peak RSS %ld KiB (%+ld KiB against the small file)\n",
                door.bytes, door.peak_kib, door.peak_kib - small.peak_kib);
    std::printf("  door: %.3f s, %.1f MiB/s\n", door.seconds, mib_per_s(door));
    // The rate against cat is the inverse ratio of the times: cat in 0.5 s and the door in 2 s
    // give 25%.
    std::printf("  cat:  %.3f s, %.1f MiB/s (the door at %.0f%% of cat)\n", cat.seconds,
                mib_per_s(cat), cat.seconds > 0 ? 100.0 * cat.seconds / door.seconds : 0.0);
    return 0;
}
