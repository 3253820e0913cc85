// What callers and sysops feel, measured from outside: the time from the start to the menu
// (the RIP detection window included), the memory each node costs with many nodes at the menu,
// and what a caller on a telnet line shaped to modem speed still receives after pressing Stop
// during a long display file, beside what a plain sender's socket holds on the same line.
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/door_setup.h"
#include "bench/table.h"
#include "bench/timing.h"
#include "tests/harness/shaped_loopback.h"

namespace bench {

namespace {

constexpr const char* RIP_QUERY = "Detecting Rip\x1b[0!";
constexpr const char* WINDOW_PROMPT = "Choose Your Destiny: ";

// -- start to the menu -------------------------------------------------------------------------

// An ANSI caller whose terminal does not answer the RIP query: the door waits out its
// detection window (until the clock's second has moved on by two: one to two seconds), then
// draws QMENU and the menu window. The medians of 7 starts.
void start_to_menu() {
    harness::TempDir dir;
    if (!prepare_bbs(dir, '1')) return;
    std::vector<double> query, menu;
    for (int round = 0; round < 7; ++round) {
        harness::DoorProcess door;
        const auto t0 = clock_type::now();
        if (!door.start(door_options(dir)) || !door.wait_for(RIP_QUERY, 10000)) return;
        query.push_back(ms_since(t0));
        if (!door.wait_for(WINDOW_PROMPT, 10000)) return;
        menu.push_back(ms_since(t0));
        door.send("Q");
        door.wait_exit(5000);
    }
    const double m = median(menu);
    add_row({"Start to the menu window, ANSI caller (the RIP detection window included)",
             fmt("%.0f ms (median of 7)", m),
             fmt("%.1f ms to the RIP query; the window lasts 1000 to 2000 ms", median(query)),
             "< 2500 ms", verdict(m > 0 && m < 2500)});
}

// -- memory per node ---------------------------------------------------------------------------

struct NodeMemory {
    long private_kib = 0;  // Private_Clean + Private_Dirty: this node's alone
    long pss_kib = 0;      // its share of every page, shared ones divided among their users
};

NodeMemory node_memory(pid_t pid) {
    NodeMemory m;
    m.private_kib = proc_field(pid, "smaps_rollup", "Private_Clean:") +
                    proc_field(pid, "smaps_rollup", "Private_Dirty:");
    m.pss_kib = proc_field(pid, "smaps_rollup", "Pss:");
    return m;
}

// The reference: a minimal C++ program waiting for input, alone.
NodeMemory minimal_memory() {
    harness::TempDir dir;
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.line = harness::LineKind::pipes;
    o.program = BENCH_MINIMAL;
    harness::DoorProcess p;
    NodeMemory m;
    if (!p.start(o) || !p.wait_for(RIP_QUERY, 10000)) return m;
    m = node_memory(p.pid());
    p.close_input();
    p.wait_exit(5000);
    return m;
}

// n ASCII callers at the menu at once, each in a node directory of its own, sharing one build
// of the door; the mean per node.
void memory_per_node(int n, const NodeMemory& minimal) {
    std::vector<std::unique_ptr<harness::TempDir>> dirs;
    std::vector<std::unique_ptr<harness::DoorProcess>> doors;
    for (int i = 0; i < n; ++i) {
        dirs.push_back(std::make_unique<harness::TempDir>());
        if (!prepare_bbs(*dirs.back(), '0')) return;
        doors.push_back(std::make_unique<harness::DoorProcess>());
        if (!doors.back()->start(door_options(*dirs.back()))) {
            add_row({fmt("Memory per node, %d nodes at the menu", n),
                     "a node did not start: " + doors.back()->error(), "", "", ""});
            return;
        }
    }
    // The example QMENU.ASC ends with its prompt: the node is at the menu, waiting for a key.
    for (auto& d : doors) d->wait_for("Your choice: ", 15000);
    long priv = 0, pss = 0;  // over all nodes
    bool all = true;
    for (auto& d : doors) {
        const NodeMemory m = node_memory(d->pid());
        all = all && m.private_kib > 0 && m.pss_kib > 0 && !d->exited();
        priv += m.private_kib;
        pss += m.pss_kib;
    }
    for (auto& d : doors) d->send("Q");
    for (auto& d : doors) d->wait_exit(5000);
    const long per_private = priv / n, per_pss = pss / n;
    add_row({fmt("Memory per node, %d node%s at the menu (ASCII): private; proportional", n,
                 n == 1 ? "" : "s"),
             fmt("%ld KiB; %ld KiB", per_private, per_pss),
             fmt("%ld KiB; %ld KiB (a minimal C++ program, alone)", minimal.private_kib,
                 minimal.pss_kib),
             "private < 512 KiB, proportional < 1024 KiB",
             verdict(all && per_private < 512 && per_pss < 1024)});
}

// -- bytes after Stop --------------------------------------------------------------------------

// The line: a loopback shaped to about 5,000 bytes a second in a network namespace of the
// benchmark's own, both ways, as a modem line is; the caller reads all that arrives. The drop
// file says 38400 bps, or 115200, which the line does not have.
constexpr int LINE_RATE = 5000;  // bytes a second
constexpr std::size_t LINE_BYTES = 80;
constexpr int SECONDS_BEFORE_STOP = 2;

std::string numbered_line(int n) {
    std::array<char, 32> head{};
    std::snprintf(head.data(), head.size(), "menu line %07d ", n);
    std::string line(head.data());
    line.append(LINE_BYTES - 2 - line.size(), '.');
    return line + "\r\n";
}

// What a socket holds on the same line when nothing bounds it but the kernel's own sizing: a
// sender that writes 1 KiB whenever the socket takes it, for three seconds, to a caller that
// reads all that arrives; the bytes it has then not had acknowledged.
long plain_sender_holds() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    const int reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ::connect(reader, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    const int writer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ::close(listener);
    if (writer < 0) return -1;
    std::vector<char> chunk(1024, 'x');
    const auto t0 = clock_type::now();
    while (ms_since(t0) < 3000) {
        std::array<pollfd, 2> fds{{{writer, POLLOUT, 0}, {reader, POLLIN, 0}}};
        ::poll(fds.data(), fds.size(), 50);
        if (fds[0].revents & POLLOUT) ::send(writer, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        while (::recv(reader, chunk.data(), chunk.size(), 0) > 0) {
        }
    }
    int held = 0;
    ::ioctl(writer, SIOCOUTQ, &held);
    ::close(writer);
    ::close(reader);
    return held;
}

struct StopFigures {
    bool measured = false;
    char why[200] = "";        // why not, when not
    double rate = 0;           // bytes a second the caller received before the key
    long after = 0;            // bytes of the file that arrived after the key
    double menu_after_s = -1;  // the menu window's prompt, seconds after the key; -1: none
    long plain_holds = -1;     // plain_sender_holds()
};

// An ANSI caller on a telnet socket on the shaped line, the drop file giving bps, an 8 MiB
// QMENU.ANS; Stop after two seconds of it. Runs in a child process, which alone enters the
// namespace.
StopFigures stop_on_the_line(int bps) {
    StopFigures f;
    std::string why;
    if (!harness::enter_shaped_loopback(LINE_RATE, why)) {
        std::snprintf(f.why, sizeof f.why, "%s", why.c_str());
        return f;
    }
    harness::TempDir dir;
    const int socket_fd = 3;
    if (!prepare_bbs(dir, '1', "", socket_fd, bps)) return f;
    std::string menu;
    menu.reserve(8u << 20);
    for (int n = 0; menu.size() + LINE_BYTES <= (8u << 20); ++n) menu += numbered_line(n);
    if (!dir.write("QMENU.ANS", menu)) return f;
    harness::DoorOptions o = door_options(dir);
    o.line = harness::LineKind::socket;
    o.socket_fd = socket_fd;
    harness::DoorProcess door;
    if (!door.start(o) || !door.wait_for(numbered_line(0), 20000)) {
        std::snprintf(f.why, sizeof f.why, "the file did not begin");
        return f;
    }
    const std::size_t at_start = door.output().rfind(numbered_line(0));
    const auto started = clock_type::now();
    door.wait_for("not in the file", SECONDS_BEFORE_STOP * 1000, at_start);
    const std::size_t at_key = door.output().size();
    f.rate = static_cast<double>(at_key - at_start) * 1000 / ms_since(started);
    door.send("s");
    const auto keyed = clock_type::now();
    if (door.wait_for(WINDOW_PROMPT, 30000, at_key)) f.menu_after_s = ms_since(keyed) / 1000;
    const std::string& log = door.output();
    const std::size_t last = log.rfind("menu line ");
    if (last != std::string::npos && last >= at_key) {
        const std::size_t window = log.find('\x1b', last);
        f.after = static_cast<long>((window == std::string::npos ? log.size() : window) - at_key);
    }
    door.send("Q");
    door.wait_exit(10000);
    f.plain_holds = plain_sender_holds();
    f.measured = true;
    return f;
}

// stop_on_the_line in a child process, so that the rest of the table keeps this machine's
// network; its figures come back through a pipe.
StopFigures stop_on_the_line_apart(int bps) {
    StopFigures f;
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0) return f;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(p[0]);
        const StopFigures child = stop_on_the_line(bps);
        ::write(p[1], &child, sizeof child);
        ::_exit(0);
    }
    ::close(p[1]);
    if (pid < 0 || ::read(p[0], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) f = StopFigures{};
    ::close(p[0]);
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    return f;
}

void bytes_after_stop(int bps) {
    const StopFigures f = stop_on_the_line_apart(bps);
    const std::string what = fmt("Stop after 2 s of a display file, telnet caller whose drop file "
                                 "says %d bps, on a line shaped to 5,000 B/s: the file's bytes "
                                 "after the key; the menu",
                                 bps);
    if (!f.measured) {
        add_row({what, fmt("not measured: %s", f.why), "", "", ""});
        return;
    }
    const double line_s = f.rate > 0 ? static_cast<double>(f.after) / f.rate : -1;
    const bool menu_came = f.menu_after_s >= 0;
    add_row({what,
             fmt("%ld B (%.1f s of the line at %.0f B/s); the menu %s", f.after, line_s, f.rate,
                 menu_came ? fmt("%.1f s after the key", f.menu_after_s).c_str() : "not within 30 s"),
             fmt("%ld B held by a plain sender's socket on the same line (%.1f s of it)",
                 f.plain_holds, f.rate > 0 ? static_cast<double>(f.plain_holds) / f.rate : 0.0),
             "<= 2 s of the line; the menu within 3 s",
             verdict(menu_came && line_s >= 0 && line_s <= 2 && f.menu_after_s <= 3)});
}

}  // namespace

void caller_runs() {
    if (part("start")) start_to_menu();
    if (part("memory")) {
        const NodeMemory minimal = minimal_memory();
        for (int n : {1, 8, 32, 128}) memory_per_node(n, minimal);
    }
    if (part("stop"))
        for (int bps : {38400, 115200}) bytes_after_stop(bps);
}

}  // namespace bench
