// The door measured from outside, through the harness, as a BBS runs it: processor time while it
// waits, its system calls (traced with strace) and bytes per screen for ASCII, ANSI and AVATAR
// callers, the time to the RIP query, peak memory over a whole session, and a display file of
// several megabytes beside cat.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/door_setup.h"
#include "bench/table.h"
#include "bench/timing.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"

namespace bench {

namespace {

constexpr const char* RIP_QUERY = "Detecting Rip\x1b[0!";
constexpr std::size_t TX_BUFFER = 1024;  // the transmit buffer's default size

long long cpu_ns(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/schedstat");
    long long ns = -1;
    f >> ns;
    return ns;
}

long peak_rss_kib(pid_t pid) { return proc_field(pid, "status", "VmHWM:"); }

// The times a process was put back to run: woken from a sleep, or taken up again after the
// scheduler put it aside.
long wake_ups(pid_t pid) {
    const long woken = proc_field(pid, "status", "voluntary_ctxt_switches:");
    const long resumed = proc_field(pid, "status", "nonvoluntary_ctxt_switches:");
    return woken < 0 || resumed < 0 ? -1 : woken + resumed;
}

double ms_between(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The kinds of caller: DOOR32.SYS emulation 0 ASCII, 1 ANSI, 2 AVATAR.
struct Kind {
    const char* name;
    char emulation;
};
constexpr Kind KINDS[] = {{"ASCII", '0'}, {"ANSI", '1'}, {"AVATAR", '2'}};

// -- processor time while waiting --------------------------------------------------------------

void idle_cpu(int seconds) {
    harness::TempDir dir;
    if (!prepare_bbs(dir, '0')) return;
    harness::DoorProcess door;
    if (!door.start(door_options(dir))) return;
    door.settle(3000, 15000);  // past the RIP window, the menu drawn
    // The reference: a process blocked in a read of a pipe that never gets a byte.
    int p[2];
    if (pipe(p) != 0) return;
    const pid_t blocked = fork();
    if (blocked == 0) {
        close(p[1]);
        char c;
        _exit(read(p[0], &c, 1) < 0 ? 1 : 0);
    }
    close(p[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long long d0 = cpu_ns(door.pid()), r0 = cpu_ns(blocked);
    const long w0 = wake_ups(door.pid()), b0 = wake_ups(blocked);
    const auto t0 = clock_type::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const long long d1 = cpu_ns(door.pid()), r1 = cpu_ns(blocked);
    const long w1 = wake_ups(door.pid()), b1 = wake_ups(blocked);
    const double wall_ns = ms_between(t0, clock_type::now()) * 1e6;
    close(p[1]);
    waitpid(blocked, nullptr, 0);
    const bool alive = !door.exited();
    door.send("Q");
    door.wait_exit(5000);
    if (d0 < 0 || !alive) return;
    const double door_pct = 100.0 * static_cast<double>(d1 - d0) / wall_ns;
    const double ref_pct = 100.0 * static_cast<double>(r1 - r0) / wall_ns;
    add_row({fmt("Processor time at the menu, %d s (ASCII, pipes)", seconds),
             fmt("%.4f%% of a core (%.2f ms)", door_pct, static_cast<double>(d1 - d0) / 1e6),
             fmt("%.4f%% (a process blocked in a read)", ref_pct), "< 0.5% of a core",
             verdict(door_pct < 0.5)});
    // Due in a minute at the menu: the caller's minute; nothing else, with no console.
    const double per_minute = static_cast<double>(w1 - w0) * 60.0 / seconds;
    add_row({fmt("Wake-ups per idle minute at the menu, over %d s (ASCII, pipes)", seconds),
             fmt("%ld in %d s: %.1f a minute", w1 - w0, seconds, per_minute),
             fmt("%ld (a process blocked in a read)", b1 - b0), "<= 3 a minute",
             verdict(w0 >= 0 && per_minute <= 3)});
}

// -- system calls per screen -------------------------------------------------------------------

struct Calls {
    int line_reads = 0, empty_reads = 0, line_writes = 0, polls = 0, waits = 0, others = 0;
};

// Counts the calls of strace's lines [from, to): reads of the line's input (fd 0, or the socket),
// writes to its output (fd 1, or the socket), polls (those with a timeout are waits), and
// everything else.
Calls count_calls(const std::vector<std::string>& lines, std::size_t from, std::size_t to,
                  const std::string& in_fd, const std::string& out_fd) {
    Calls c;
    for (std::size_t i = from; i < to && i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (l.empty() || l[0] == '-' || l[0] == '+') continue;
        const std::size_t paren = l.find('(');
        if (paren == std::string::npos) continue;
        const std::string name = l.substr(0, paren);
        const std::string first = l.substr(paren + 1, l.find_first_of(",)", paren) - paren - 1);
        const std::size_t eq = l.rfind(") = ");
        const std::string result = eq == std::string::npos ? "" : l.substr(eq + 4);
        if (name == "read" && first == in_fd) {
            ++c.line_reads;
            if (result.rfind("-1", 0) == 0) ++c.empty_reads;
        } else if ((name == "write" || name == "sendto") && first == out_fd) {
            ++c.line_writes;
        } else if (name == "poll" || name == "ppoll") {
            ++c.polls;
            const std::string args = eq == std::string::npos ? "" : l.substr(0, eq);
            const bool zero = name == "poll" ? args.size() >= 3 && args.compare(args.size() - 3, 3, ", 0") == 0
                                             : args.find("{tv_sec=0, tv_nsec=0}") != std::string::npos;
            if (!zero) ++c.waits;
        } else {
            ++c.others;
        }
    }
    return c;
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream f(path);
    std::string line;
    while (std::getline(f, line)) out.push_back(line);
    return out;
}

std::size_t line_count(const std::string& path) { return read_lines(path).size(); }

struct Phase {
    std::string name;
    std::size_t trace_from = 0, trace_to = 0, bytes = 0;
    int keys = 0;
};

// Drives one whole session, a screen at a time, noting where each screen's calls and bytes
// begin and end. Screens: the menu (after the wall view's last question), a full wall page (the
// first), and a whole post typed key by key. An ASCII caller is the plain interface; the others
// are full-screen, where the wall starts without a banner and ESC changes colour in a line.
class Session {
public:
    Session(harness::DoorProcess& door, std::string trace, bool ascii)
        : door_(door), trace_(std::move(trace)), ascii_(ascii) {}
    void settle() { door_.settle(400, 20000); }
    void begin(const char* name) {
        settle();
        phase_.name = name;
        phase_.trace_from = trace_.empty() ? 0 : line_count(trace_);
        phase_.keys = 0;
        bytes0_ = door_.output().size();
    }
    void keys(const std::string& k, bool one_by_one = false) {
        if (!one_by_one) {
            door_.send(k);
            phase_.keys += static_cast<int>(k.size());
            settle();
            return;
        }
        for (char c : k) {
            door_.send(std::string(1, c));
            ++phase_.keys;
            door_.settle(30, 1000);
        }
    }
    void end() {
        settle();
        phase_.trace_to = trace_.empty() ? 0 : line_count(trace_);
        phase_.bytes = door_.output().size() - bytes0_;
        phases.push_back(phase_);
    }
    // The whole session: start, wall view with a page of three messages, the menu, a post.
    void run() {
        settle();
        door_.settle(2500, 20000);  // the RIP window and the first menu
        begin("a full wall page");
        keys("V");
        if (ascii_) keys(" ");  // the banner's key; the first page follows
        end();
        keys("   ");  // the remaining pages
        begin("the menu");
        keys("N");
        end();
        begin("a whole post");
        keys("A");
        if (!ascii_) {
            keys("\x1b");  // the colour window, and colour 12 typed after it as a person does
            keys("12\r");
        }
        keys(std::string(ascii_ ? "|12|" : "") + "A message of the wall typed one key at a time\r",
             true);
        keys("and its second line, also typed key by key\r", true);
        keys("2");
        keys("Y");
        keys(" ");
        end();
    }
    std::vector<Phase> phases;

private:
    harness::DoorProcess& door_;
    std::string trace_;
    bool ascii_;
    Phase phase_;
    std::size_t bytes0_ = 0;
};

// How one session is run: with LeanOutput No in the configuration (every move sent, beside the
// default's lean bytes), on a telnet socket instead of pipes, for a caller on a UTF-8 terminal.
struct Variant {
    bool lean_off = false;
    bool socket = false;
    bool utf8 = false;
};

std::string variant_name(const Variant& v) {
    std::string name = " caller";
    if (v.lean_off) name += ", LeanOutput No";
    if (v.socket) name += ", telnet socket";
    if (v.utf8) name += ", UTF-8 terminal";
    return name;
}

// The rates at which the time a screen takes on the line is shown, bits a second (ten bits a
// byte), and the longest a screen should take at the slower one.
constexpr int SLOW_BPS = 9600, FAST_BPS = 38400;
constexpr double SCREEN_AIM_S = 3.0;

// The calls and bytes of each screen of one session. The aims are the kit's rules for any
// screen: one write per full transmit buffer and one for what is left when the screen waits
// for each of its keys; at most one read per key, none finding nothing.
void syscalls(const Kind& kind, const Variant& v = {}) {
    harness::TempDir dir;
    const int socket_fd = 3;
    if (!prepare_bbs(dir, kind.emulation, v.lean_off ? "LeanOutput No\r\n" : "", v.socket ? socket_fd : -1))
        return;
    const std::string trace = dir.file("trace");
    harness::DoorOptions o = door_options(dir);
    o.program = "/usr/bin/strace";
    o.args = {"-qq", "-o", trace, QUIPWALL_BIN, dir.file("DOOR32.SYS")};
    if (v.utf8) o.args.push_back("UTF8");
    if (v.socket) {
        o.line = harness::LineKind::socket;
        o.socket_fd = socket_fd;
    }
    const std::string in_fd = v.socket ? std::to_string(socket_fd) : "0";
    const std::string out_fd = v.socket ? in_fd : "1";
    harness::DoorProcess door;
    const std::string caller = variant_name(v);
    if (access(o.program.c_str(), X_OK) != 0 || !door.start(o)) {
        add_row({fmt("System calls, %s%s", kind.name, caller.c_str()), "strace not found", "", "", ""});
        return;
    }
    Session s(door, trace, kind.emulation == '0');
    s.run();
    door.send("Q");
    door.wait_exit(10000);
    const std::vector<std::string> lines = read_lines(trace);
    for (const Phase& p : s.phases) {
        const Calls c = count_calls(lines, p.trace_from, p.trace_to, in_fd, out_fd);
        const std::size_t aim_writes = p.bytes / TX_BUFFER + static_cast<std::size_t>(p.keys);
        const std::size_t aim_reads = static_cast<std::size_t>(p.keys);
        const bool met = c.line_writes <= static_cast<int>(aim_writes) &&
                         c.line_reads <= static_cast<int>(aim_reads) && c.empty_reads == 0;
        add_row({fmt("%s, %s%s: bytes; reads (empty); writes; polls (waits); others",
                     p.name.c_str(), kind.name, caller.c_str()),
                 fmt("%zu B; %d (%d); %d; %d (%d); %d", p.bytes, c.line_reads, c.empty_reads,
                     c.line_writes, c.polls, c.waits, c.others),
                 fmt("%d keys: aim at most %zu writes, %zu reads, none empty", p.keys, aim_writes,
                     aim_reads),
                 "writes <= full buffers + keys; reads <= keys", verdict(met)});
        if (v.lean_off || v.socket || p.name == "a whole post") continue;
        // What the screen takes on a line of that rate, the door's own time aside.
        const double slow = static_cast<double>(p.bytes) * 10 / SLOW_BPS;
        const double fast = static_cast<double>(p.bytes) * 10 / FAST_BPS;
        add_row({fmt("%s, %s%s: seconds on the line at %d and %d bps", p.name.c_str(), kind.name,
                     caller.c_str(), SLOW_BPS, FAST_BPS),
                 fmt("%.2f s; %.2f s", slow, fast), fmt("%zu B, ten bits a byte", p.bytes),
                 fmt("<= %.0f s at %d bps", SCREEN_AIM_S, SLOW_BPS), verdict(slow <= SCREEN_AIM_S)});
    }
}

// -- start-up time and memory ------------------------------------------------------------------

// Milliseconds from the start of the process to the RIP query on the line; -1 when it did not
// come. The peak memory of the process then, when asked for.
double to_rip_query(const harness::DoorOptions& o, long* peak_kib = nullptr) {
    harness::DoorProcess p;
    const auto t0 = clock_type::now();
    if (!p.start(o) || !p.wait_for(RIP_QUERY, 10000)) return -1;
    const double ms = ms_between(t0, clock_type::now());
    if (peak_kib) *peak_kib = peak_rss_kib(p.pid());
    p.close_input();
    p.wait_exit(5000);
    return ms;
}

// The door without a configuration, with the example one, and the minimal program, in turn, so
// that all three meet the same load of a shared machine; the medians of 21 rounds.
void startup() {
    harness::TempDir bare;
    harness::Caller caller;
    caller.ansi = false;
    bare.write("DOOR.SYS", harness::door_sys(caller));
    harness::DoorOptions none;
    none.workdir = bare.path();
    none.args = {bare.file("DOOR.SYS")};
    none.line = harness::LineKind::pipes;
    harness::DoorOptions minimal = none;
    minimal.program = BENCH_MINIMAL;
    harness::TempDir example;
    prepare_bbs(example, '0');
    const harness::DoorOptions with = door_options(example);
    std::vector<double> ref, bare_ms, with_ms;
    for (int round = 0; round < 21; ++round) {
        ref.push_back(to_rip_query(minimal));
        bare_ms.push_back(to_rip_query(none));
        with_ms.push_back(to_rip_query(with));
    }
    const double r = median(ref);
    for (auto [what, ms] : {std::pair{"no configuration", median(bare_ms)},
                            std::pair{"the example configuration", median(with_ms)}})
        add_row({fmt("Start to the RIP query on the line, %s", what), fmt("%.2f ms", ms),
                 fmt("%.2f ms (a minimal C++ program)", r), "within 3x",
                 verdict(ms > 0 && r > 0 && ms <= 3 * r)});
}

void session_memory() {
    harness::TempDir dir;
    if (!prepare_bbs(dir, '1')) return;
    harness::DoorProcess door;
    if (!door.start(door_options(dir))) return;
    Session s(door, "", false);
    s.run();
    const long door_kib = peak_rss_kib(door.pid());
    door.send("Q");
    door.wait_exit(10000);
    harness::DoorOptions m = door_options(dir);
    m.program = BENCH_MINIMAL;
    long ref_kib = -1;
    to_rip_query(m, &ref_kib);
    add_row({"Peak resident memory of a whole session (view, post; ANSI)",
             fmt("%ld KiB", door_kib), fmt("%ld KiB (a minimal C++ program)", ref_kib),
             "< 4 MiB", verdict(door_kib > 0 && door_kib < 4096)});
}

// -- a large display file ----------------------------------------------------------------------

constexpr const char* START_MARK = "<<menu starts>>";
constexpr const char* END_MARK = "<<menu ends>>";

std::string big_menu(std::size_t bytes) {
    std::string out = std::string(START_MARK) + "\r\n";
    const std::string row =
        "1 Add  2 View  3 Good-bye  4 Quit   ....:....|....:....|....:....|....:....|..\r\n";
    while (out.size() + row.size() < bytes) out += row;
    return out + END_MARK + "\r\n";
}

// Runs a program with its standard output on a pipe that this process reads at once, as fast
// as it can (the fast reader); seconds from the chunk that brings the first mark to the one that
// brings the last, or -1. The program is ended afterwards.
double send_time(const std::string& workdir, const std::vector<std::string>& argv) {
    int out[2], in[2];
    if (pipe(out) != 0 || pipe(in) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[1]);
        close(out[0]);
        if (chdir(workdir.c_str()) != 0) _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    std::vector<char> buf(1 << 16);
    std::string tail;
    clock_type::time_point start{};
    bool started = false;
    double seconds = -1;
    for (;;) {
        const ssize_t n = read(out[0], buf.data(), buf.size());
        if (n <= 0) break;
        tail.append(buf.data(), static_cast<std::size_t>(n));
        if (!started && tail.find(START_MARK) != std::string::npos) {
            start = clock_type::now();
            started = true;
        }
        if (started && tail.find(END_MARK) != std::string::npos) {
            seconds = std::chrono::duration<double>(clock_type::now() - start).count();
            break;
        }
        if (tail.size() > 64) tail.erase(0, tail.size() - 64);
    }
    kill(pid, SIGTERM);
    close(out[0]);
    close(in[1]);
    waitpid(pid, nullptr, 0);
    return seconds;
}

void display_file() {
    const std::string menu = big_menu(8u << 20);
    harness::TempDir dir;
    if (!prepare_bbs(dir, '0') || !dir.write("QMENU.ASC", menu)) return;
    const double door_s = send_time(dir.path(), {QUIPWALL_BIN, dir.file("DOOR32.SYS")});
    const double cat_s = send_time(dir.path(), {"/bin/cat", dir.file("QMENU.ASC")});
    const double mib = static_cast<double>(menu.size()) / (1024.0 * 1024.0);
    add_row({"An 8 MiB display file to a fast reader (ASCII, pipes)",
             fmt("%.3f s, %.0f MiB/s", door_s, mib / door_s),
             fmt("%.3f s, %.0f MiB/s (cat)", cat_s, mib / cat_s), "", ""});
}

}  // namespace

void door_runs(int idle_seconds) {
    if (part("idle")) idle_cpu(idle_seconds);
    if (part("calls")) {
        for (const Kind& k : KINDS) syscalls(k);
        for (const Kind& k : KINDS)
            if (k.emulation != '0') syscalls(k, {.lean_off = true});
        syscalls(KINDS[1], {.socket = true});
        syscalls(KINDS[1], {.utf8 = true});
    }
    if (part("start")) startup();
    if (part("memory")) session_memory();
    if (part("display")) display_file();
}

}  // namespace bench
