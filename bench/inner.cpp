// The inner output operations under Google Benchmark, each beside a reference that does the
// plain part of its work (the same bytes handed over ready-made): od_set_attrib, od_printf with
// colour words, od_puttext of a full window, and the local screen's interpreter on a large ANSI
// file. An ANSI caller on a line that takes everything.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <string>

#include "bench/table.h"
#include "door/doorkit.h"
#include "kit/line.h"
#include "kit/screen.h"
#include "kit/session.h"

namespace bench {

namespace {

// A caller who reads everything at once and never types; what it was sent is kept.
class SinkLine : public kit::Line {
public:
    kit::ReadResult read(unsigned char*, std::size_t, std::size_t& n) override {
        n = 0;
        return kit::ReadResult::nothing;
    }
    bool write(const unsigned char* buf, std::size_t n) override {
        if (keep) sent.append(reinterpret_cast<const char*>(buf), n);
        return true;
    }
    bool carrier() override { return true; }
    void hangup() override {}
    int input_fd() const override { return -1; }
    bool keep = false;
    std::string sent;
};
SinkLine* sink = nullptr;

// What an operation sends, handed over ready-made: the reference for building it.
std::string bytes_of(void (*op)()) {
    kit::tx_flush();
    sink->sent.clear();
    sink->keep = true;
    op();
    kit::tx_flush();
    sink->keep = false;
    return sink->sent;
}

void attrib_pair() {
    od_set_attrib(0x1E);
    od_set_attrib(0x07);
}
void colour_prompt() {
    od_printf("`bright yellow`Choose `red`Your `bright white on blue`Destiny`grey`: %s", "now");
}
std::string ansi_file;
std::string plain_file;

// Two window blocks that differ in every cell, put back in turn.
char block_a[80 * 23 * 2], block_b[80 * 23 * 2];
int which = 0;
void put_window() {
    od_puttext(1, 1, 80, 23, (which ^= 1) ? block_a : block_b);
}

// The bytes of block_a drawn over block_b, every cell changed: the same bytes however many
// times the benchmark drew the window before.
std::string window_bytes() {
    which = 1;
    put_window();  // block_b
    return bytes_of(put_window);
}

void BM_set_attrib(benchmark::State& state) {
    for (auto _ : state) attrib_pair();
}
void BM_set_attrib_ref(benchmark::State& state) {
    const std::string b = bytes_of(attrib_pair);
    for (auto _ : state) od_disp(b.data(), static_cast<int>(b.size()), FALSE);
}
void BM_printf_colours(benchmark::State& state) {
    for (auto _ : state) colour_prompt();
}
void BM_printf_colours_ref(benchmark::State& state) {
    const std::string b = bytes_of(colour_prompt);
    for (auto _ : state) od_disp(b.data(), static_cast<int>(b.size()), FALSE);
}
void BM_puttext(benchmark::State& state) {
    for (auto _ : state) put_window();
}
void BM_puttext_ref(benchmark::State& state) {
    const std::string b = window_bytes();
    for (auto _ : state) od_disp(b.data(), static_cast<int>(b.size()), FALSE);
}
void BM_interpreter(benchmark::State& state) {
    for (auto _ : state) phys_emu(ansi_file.data(), ansi_file.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * ansi_file.size()));
}
// The least an interpreter does with every byte: a character stored in the next cell of the
// screen, wrapping at its end; no code read, no colour, no scrolling.
void BM_interpreter_ref(benchmark::State& state) {
    std::array<screen_cell, SCREEN_COLS * SCREEN_ROWS> cells{};
    for (auto _ : state) {
        std::size_t at = 0;
        for (char c : plain_file) {
            cells[at] = {static_cast<unsigned char>(c), 0x07};
            if (++at == cells.size()) at = 0;
        }
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * plain_file.size()));
}

// About a megabyte of colourful ANSI art: positioned boxes, colour changes every few characters.
std::string ansi_art(std::size_t bytes) {
    std::string out = "\x1b[0m\x1b[2J";
    for (int n = 0; out.size() < bytes; ++n) {
        out += fmt("\x1b[%d;%dH\x1b[%d;%d;%dm", n % 23 + 1, n % 60 + 1, n % 2, 30 + n % 8,
                   40 + (n / 8) % 8);
        out += "\xc9\xcd\xcd\xcd\xcd\xbb Quip \xb0\xb1\xb2\xdb\r\n";
    }
    return out;
}

class Collect : public benchmark::BenchmarkReporter {
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            ns[r.benchmark_name()] = r.GetAdjustedRealTime();
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rate[r.benchmark_name()] = it->second.value;
        }
    }
    std::map<std::string, double> ns, rate;
};

}  // namespace

void inner_runs() {
    auto owned = std::make_unique<SinkLine>();
    sink = owned.get();
    kit::test_session_begin(std::move(owned));
    od_control.user_ansi = TRUE;
    for (std::size_t i = 0; i < sizeof block_a; i += 2) {
        block_a[i] = 'A';
        block_a[i + 1] = 0x1E;
        block_b[i] = 'b';
        block_b[i + 1] = 0x07;
    }
    ansi_file = ansi_art(1u << 20);
    plain_file.assign(ansi_file.size(), 'x');
    for (std::size_t i = 78; i < plain_file.size(); i += 80) plain_file[i] = '\n';

    benchmark::RegisterBenchmark("od_set_attrib", BM_set_attrib);
    benchmark::RegisterBenchmark("od_set_attrib_ref", BM_set_attrib_ref);
    benchmark::RegisterBenchmark("od_printf", BM_printf_colours);
    benchmark::RegisterBenchmark("od_printf_ref", BM_printf_colours_ref);
    benchmark::RegisterBenchmark("od_puttext", BM_puttext);
    benchmark::RegisterBenchmark("od_puttext_ref", BM_puttext_ref);
    benchmark::RegisterBenchmark("interpreter", BM_interpreter);
    benchmark::RegisterBenchmark("interpreter_ref", BM_interpreter_ref);
    int argc = 1;
    char name[] = "bench_table";
    char* argv[] = {name, nullptr};
    benchmark::Initialize(&argc, argv);
    Collect collect;
    benchmark::RunSpecifiedBenchmarks(&collect);
    const std::size_t put_bytes = window_bytes().size();
    kit::test_session_end();

    const auto ns = [&](const char* n) { return collect.ns[n]; };
    add_row({"od_set_attrib, a colour and back (ANSI)", fmt("%.0f ns", ns("od_set_attrib")),
             fmt("%.0f ns (od_disp of its bytes)", ns("od_set_attrib_ref")), "", ""});
    add_row({"od_printf, a prompt with four colour words", fmt("%.0f ns", ns("od_printf")),
             fmt("%.0f ns (od_disp of its bytes)", ns("od_printf_ref")), "", ""});
    add_row({"od_puttext, a full 80x23 window, every cell changed",
             fmt("%.1f us, %zu bytes", ns("od_puttext") / 1e3, put_bytes),
             fmt("%.1f us (od_disp of its bytes)", ns("od_puttext_ref") / 1e3), "", ""});
    add_row({"Local screen's interpreter, 1 MiB of ANSI art",
             fmt("%.0f MiB/s", collect.rate["interpreter"] / (1 << 20)),
             fmt("%.0f MiB/s (its bytes stored straight into the cells)", collect.rate["interpreter_ref"] / (1 << 20)),
             "", ""});
}

}  // namespace bench
