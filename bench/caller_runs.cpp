// What callers and sysops feel, measured from outside: the time from the start to the menu
// (the RIP detection window included), the memory each node costs with many nodes at the menu,
// and what a caller on a 38400 bps telnet line still receives after pressing Stop during a
// long display file, beside what the kernel's own sizing of a send queue would hold.
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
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

namespace bench {

namespace {

using clock_type = std::chrono::steady_clock;
constexpr const char* RIP_QUERY = "Detecting Rip\x1b[0!";
constexpr const char* WINDOW_PROMPT = "Choose Your Destiny: ";

double ms_since(clock_type::time_point t0) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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

constexpr int LINE_BPS = 38400;
constexpr int READER_RATE = LINE_BPS / 10;  // bytes a second
constexpr std::size_t LINE_BYTES = 80;

std::string numbered_line(int n) {
    std::array<char, 32> head{};
    std::snprintf(head.data(), head.size(), "menu line %07d ", n);
    std::string line(head.data());
    line.append(LINE_BYTES - 2 - line.size(), '.');
    return line + "\r\n";
}

// What a socket's queue holds against the same slow reader when the kernel sizes it alone:
// written into until it takes no more, the reader taking nothing meanwhile (a reader at a few
// KiB a second takes next to nothing of it in the time it fills).
long default_queue_bytes() {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return -1;
    const int reader = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int small = 2048;  // the harness's slow reader's receive buffer
    ::setsockopt(reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    if (::connect(reader, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
    const int writer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    ::close(listener);
    std::vector<char> chunk(1024, 'x');
    const auto t0 = clock_type::now();
    while (ms_since(t0) < 3000)
        if (::send(writer, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
    int queued = 0;
    ::ioctl(writer, SIOCOUTQ, &queued);
    int unread = 0;
    ::ioctl(reader, FIONREAD, &unread);
    ::close(writer);
    ::close(reader);
    return static_cast<long>(queued) + unread;
}

// An ANSI caller on a telnet socket at 38400 bps (the drop file's rate and the reader's), an
// 8 MiB QMENU.ANS; Stop about three seconds into it. The bytes of the file that still arrive.
void bytes_after_stop() {
    harness::TempDir dir;
    const int socket_fd = 3;
    if (!prepare_bbs(dir, '1', "", socket_fd)) return;
    std::string menu;
    menu.reserve(8u << 20);
    for (int n = 0; menu.size() + LINE_BYTES <= (8u << 20); ++n) menu += numbered_line(n);
    if (!dir.write("QMENU.ANS", menu)) return;
    harness::DoorOptions o = door_options(dir);
    o.line = harness::LineKind::socket;
    o.socket_fd = socket_fd;
    o.reader_bytes_per_second = READER_RATE;
    harness::DoorProcess door;
    if (!door.start(o) || !door.wait_for(numbered_line(3 * READER_RATE / LINE_BYTES), 20000)) return;
    const std::size_t at_key = door.output().size();
    door.send("s");
    const bool menu_came = door.wait_for(WINDOW_PROMPT, 30000, at_key);
    const std::string& log = door.output();
    const std::size_t last = log.rfind("menu line ");
    std::size_t after = 0;
    if (last != std::string::npos && last >= at_key) {
        const std::size_t window = log.find('\x1b', last);
        after = (window == std::string::npos ? log.size() : window) - at_key;
    }
    door.send("Q");
    door.wait_exit(10000);
    const long aim = 3L * READER_RATE;
    add_row({"Bytes of a display file still delivered after Stop, 38400 bps telnet reader (ANSI)",
             menu_came ? fmt("%zu B (%.1f s of the line), then the menu", after,
                             static_cast<double>(after) / READER_RATE)
                       : fmt("%zu B and no menu within 30 s", after),
             fmt("%ld B (a socket queue the kernel sizes alone, against the same reader)",
                 default_queue_bytes()),
             fmt("<= %ld B (3 s of the line)", aim),
             verdict(menu_came && static_cast<long>(after) <= aim)});
}

}  // namespace

void caller_runs() {
    if (part("start")) start_to_menu();
    if (part("memory")) {
        const NodeMemory minimal = minimal_memory();
        for (int n : {1, 8, 32, 128}) memory_per_node(n, minimal);
    }
    if (part("stop")) bytes_after_stop();
}

}  // namespace bench
