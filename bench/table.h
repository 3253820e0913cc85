// The benchmark table: one row per figure, each beside the reference measured in the same run,
// the target and whether it is met; the parts that measure fill it, main prints it.
#pragma once

#include <string>
#include <vector>

namespace bench {

struct Row {
    std::string what;
    std::string figure;
    std::string reference;
    std::string target;
    std::string verdict;  // "met", "not met", or "" where there is no target
};

void add_row(Row row);
std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* verdict(bool met);
// True when the part is to be measured: every part, or the one named by BENCH_ONLY.
bool part(const char* name);

// The door through the harness: idle processor time, system calls and bytes per screen for each
// kind of caller, start-up time, peak memory, a large display file beside cat.
void door_runs(int idle_seconds);  // parts idle, calls, start, memory, display
// What callers and sysops feel: start to the menu, memory per node with 1 to 128 nodes, the
// bytes a telnet caller on a line at modem speed still gets after Stop.
void caller_runs();  // parts start, memory, stop
// The message store: one save, and 32 nodes saving at once.
void store_runs();  // part store
// The echo: an import of 1000 network messages, and a start with posts to take.
void net_runs();  // part net
// The history at 200 MB: a start importing onto a full wall, the sysop's list and exports
// (memory and time), and a pruning save beside nodes posting (their lock waits).
void big_history_runs();  // part history
// The inner operations under Google Benchmark, when it was built in.
void inner_runs();  // part inner

}  // namespace bench
