// One command's benchmark table: runs every measurement and prints one table in Markdown, each
// figure beside its reference from the same run. Reports; asserts nothing.
#include "bench/table.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

namespace {
std::vector<Row> rows;
}

void add_row(Row row) {
    std::fprintf(stderr, "  %s: %s\n", row.what.c_str(), row.figure.c_str());
    rows.push_back(std::move(row));
}

std::string fmt(const char* format, ...) {
    char buf[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

const char* verdict(bool met) { return met ? "met" : "not met"; }

bool part(const char* name) {
    const char* only = std::getenv("BENCH_ONLY");
    return only == nullptr || std::strcmp(only, name) == 0;
}

}  // namespace bench

int main(int argc, char** argv) {
    // A whole minute by default: the wake-ups of an idle minute are counted, not scaled up.
    int idle_seconds = 60;
    if (argc > 1) idle_seconds = std::atoi(argv[1]);
    if (idle_seconds <= 0) idle_seconds = 60;
    std::fprintf(stderr, "measuring (this takes a few minutes)...\n");
    bench::door_runs(idle_seconds);
    bench::caller_runs();
    if (bench::part("store")) bench::store_runs();
    if (bench::part("net")) bench::net_runs();
    if (bench::part("history")) bench::big_history_runs();
    if (bench::part("inner")) bench::inner_runs();
    std::printf("| What | Figure | Reference (same run) | Target | |\n|---|---|---|---|---|\n");
    for (const bench::Row& r : bench::rows)
        std::printf("| %s | %s | %s | %s | %s |\n", r.what.c_str(), r.figure.c_str(),
                    r.reference.c_str(), r.target.c_str(), r.verdict.c_str());
    return 0;
}
