// The kernel: runs inside every wait and output call, moves the caller's and the sysop's keys
// into the key buffer, acts on the sysop's command keys and on caught signals, and watches
// carrier, the caller's time limit and inactivity; idle_wait blocks in poll until there is
// something to do.
#include "kit/kernel.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/console.h"
#include "kit/kernel_inner.h"
#include "kit/keybuf.h"
#include "kit/line.h"
#include "kit/screen.h"
#include "kit/signals.h"

namespace {

constexpr int max_wait_ms = 1000;
constexpr std::uint64_t minute_ms = 60000;
constexpr std::uint64_t warn_before_ms = 10000;
constexpr std::uint64_t status_every_ms = 250;
constexpr int sysop_time_step = 5;  // minutes per press of the sysop's time keys
constexpr int status_attr = 0x70;
// The kernel runs inside every output call; flushing there each time would cost a system call
// per call. It sends only bytes that have waited this long (a door that sends, then polls
// for keys without waiting, still gets them out); full buffers and waits flush at once.
constexpr std::uint64_t flush_after_ms = 50;

struct KernelState {
    bool open = false;         // a session is running: the watches apply
    bool stopping = false;     // od_exit is under way
    bool running = false;      // a kernel run is in progress
    bool output_wait = false;  // the watches run from inside a wait for a slow reader
    bool warned = false;       // the inactivity warning has been sent
    char control_key = 0;
    std::uint64_t minute_start = 0;  // the caller's current minute began here
    std::uint64_t last_key = 0;
    std::uint64_t last_status = 0;
    bool status_due = true;
};
KernelState ks;
kit::exit_hook_t exit_hook = nullptr;
kit::idle_hook_t idle_hook = nullptr;

struct Flag {
    bool& flag;
    explicit Flag(bool& f) : flag(f) { flag = true; }
    ~Flag() { flag = false; }
};

bool remote() { return od_control.baud != 0; }

// A notice of the kernel's own, to the caller and the local screen.
void notice(const char* text) {
    if (remote()) kit::tx_send(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    phys_cputs(text);
}

void key_arrived() {
    ks.last_key = kit::now_ms();
    ks.warned = false;
}

void take_key(unsigned char c, char source) {
    add_to_buffer(c, source);
    key_arrived();
    switch (c) {
    case 3:
    case 11:
    case 24:
    case 'S':
    case 's':
        ks.control_key = 's';
        break;
    case 'P':
    case 'p':
        ks.control_key = 'p';
        break;
    default:
        break;
    }
}

void check_signals() {
    if (int level = kit::signal_exit_level()) od_exit(level, FALSE);
}

void read_line() {
    kit::Line* line = kit::line_current();
    if (!line) return;
    std::array<unsigned char, 256> buf{};
    std::size_t n = 0;
    kit::ReadResult r = line->read(buf.data(), buf.size(), n);
    for (std::size_t i = 0; i < n; ++i) take_key(buf[i], 0);
    if (remote() && (r == kit::ReadResult::carrier_lost || !line->carrier())) od_exit(1, FALSE);
}

void sysop_event(const kit::ConsoleEvent& ev) {
    key_arrived();
    switch (ev.kind) {
    case kit::ConsoleEvent::key:
        take_key(ev.code, 1);
        break;
    case kit::ConsoleEvent::extended:
        add_to_buffer(0, 1);
        add_to_buffer(ev.code, 1);
        break;
    case kit::ConsoleEvent::hangup:
        od_exit(2, TRUE);
    case kit::ConsoleEvent::lockout:
        od_control.user_security = 0;
        od_exit(2, TRUE);
    case kit::ConsoleEvent::drop_to_bbs:
        od_exit(5, FALSE);
    case kit::ConsoleEvent::more_time:
        od_control.user_timelimit += sysop_time_step;
        ks.status_due = true;
        break;
    case kit::ConsoleEvent::less_time:
        od_control.user_timelimit -= sysop_time_step;
        if (od_control.user_timelimit < 0) od_control.user_timelimit = 0;
        ks.status_due = true;
        break;
    }
}

void read_console() {
    int fd = kit::console_input_fd();
    if (fd < 0) return;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return;
    std::array<unsigned char, 64> buf{};
    ssize_t r = (p.revents & POLLIN) ? ::read(fd, buf.data(), buf.size()) : 0;
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (r <= 0) {
        // The sysop's terminal went away: stop reading it rather than wake on it forever.
        kit::console_detach();
        return;
    }
    std::array<kit::ConsoleEvent, 64> events{};
    std::size_t k = kit::console_decode(buf.data(), static_cast<std::size_t>(r), events.data(),
                                        events.size());
    for (std::size_t i = 0; i < k; ++i) sysop_event(events[i]);
}

// The caller's minutes are counted down in user_timelimit, which the sysop's keys change
// and the drop file gets back at the end.
void watch_time(std::uint64_t now) {
    while (now - ks.minute_start >= minute_ms) {
        ks.minute_start += minute_ms;
        if (od_control.user_timelimit > 0) --od_control.user_timelimit;
        ks.status_due = true;
    }
    if (od_control.user_timelimit <= 0) {
        notice("\r\n\r\nYour time for this call is used up. Goodbye!\r\n");
        od_exit(3, FALSE);
    }
}

std::uint64_t inactivity_ms() { return static_cast<std::uint64_t>(od_control.od_inactivity) * 1000; }
std::uint64_t warn_at_ms() {
    std::uint64_t limit = inactivity_ms();
    return limit > warn_before_ms ? limit - warn_before_ms : 0;
}

void watch_inactivity(std::uint64_t now) {
    if (od_control.od_inactivity == 0) return;
    std::uint64_t idle = now - ks.last_key;
    std::uint64_t limit = inactivity_ms();
    if (idle >= limit) {
        notice("\r\n\r\nNo key was pressed for too long: disconnecting.\r\n");
        od_exit(4, TRUE);
    }
    if (!ks.warned && idle >= warn_at_ms()) {
        ks.warned = true;
        std::array<char, 96> text{};
        std::snprintf(text.data(), text.size(),
                      "\r\n\r\nAre you still there? Press a key within %u seconds.\r\n",
                      static_cast<unsigned>((limit - idle + 999) / 1000));
        notice(text.data());
    }
}

const char* terminal_kind() {
    if (od_control.user_rip) return "RIP";
    if (od_control.user_avatar) return "AVATAR";
    if (od_control.user_ansi) return "ANSI";
    return "ASCII";
}

void update_status(std::uint64_t now) {
    if (!ks.status_due && now - ks.last_status < status_every_ms) return;
    ks.status_due = false;
    ks.last_status = now;
    std::array<char, 24> speed{};
    if (remote()) std::snprintf(speed.data(), speed.size(), "%lu bps", static_cast<unsigned long>(od_control.baud));
    else std::snprintf(speed.data(), speed.size(), "Local");
    std::array<char, 128> row24{};
    std::array<char, 128> row25{};
    // Each row fits the 80 columns with every field at its longest (a 35-character name, a
    // 25-character place, "115200 bps"), so nothing is cut at the right edge.
    std::snprintf(row24.data(), row24.size(), " %-35.35s %-25.25s %s", od_control.user_name,
                  od_control.user_location, speed.data());
    std::snprintf(row25.data(), row25.size(), " Security %-5u Time left %4d min   Node %-3d  %s",
                  static_cast<unsigned>(od_control.user_security), od_control.user_timelimit,
                  od_control.od_node, terminal_kind());
    screen_set_status(row24.data(), row25.data(), status_attr);
    if (kit::console_attached()) kit::console_refresh();
}

// The watches of one run, without the flush (a flush may be what is waiting).
void run_watches() {
    check_signals();
    read_line();
    read_console();
    std::uint64_t now = kit::now_ms();
    watch_time(now);
    watch_inactivity(now);
    update_status(now);
}

// Milliseconds until the next watch is due, at most max_wait_ms.
int due_in_ms() {
    std::uint64_t wait = max_wait_ms;
    if (!ks.open || ks.stopping) return static_cast<int>(wait);
    std::uint64_t now = kit::now_ms();
    auto sooner = [&](std::uint64_t at) {
        std::uint64_t in = at > now ? at - now : 0;
        if (in < wait) wait = in;
    };
    sooner(ks.minute_start + minute_ms);
    if (od_control.od_inactivity != 0)
        sooner(ks.last_key + (ks.warned ? inactivity_ms() : warn_at_ms()));
    return static_cast<int>(wait);
}

}  // namespace

void od_kernel() {
    if (!ks.open || ks.stopping || ks.running) return;
    Flag running(ks.running);
    if (!kit::tx_empty() && kit::now_ms() - kit::tx_queued_since() >= flush_after_ms) kit::tx_flush();
    run_watches();
}

namespace kit {

void idle_wait(int timeout_ms) {
    tx_flush();
    if (console_attached()) console_refresh();
    int wait = due_in_ms();
    if (timeout_ms >= 0 && timeout_ms < wait) wait = timeout_ms;
    if (idle_hook) {
        idle_hook(wait);
        return;
    }
    Line* line = line_current();
    std::array<pollfd, 3> fds{{
        {line ? line->input_fd() : -1, POLLIN, 0},
        {console_input_fd(), POLLIN, 0},
        {signal_fd(), POLLIN, 0},
    }};
    poll(fds.data(), fds.size(), wait);
    if (ks.open && !ks.stopping) check_signals();
}

bool wait_for_output(int fd) {
    pollfd out{fd, POLLOUT, 0};
    if (ks.stopping) return poll(&out, 1, 5000) > 0;
    if (!ks.open || ks.output_wait) {
        poll(&out, 1, max_wait_ms);
        return true;
    }
    std::array<pollfd, 3> fds{{out, {console_input_fd(), POLLIN, 0}, {signal_fd(), POLLIN, 0}}};
    poll(fds.data(), fds.size(), due_in_ms());
    Flag waiting(ks.output_wait);
    run_watches();
    return true;
}

char last_control_key() { return ks.control_key; }
void clear_last_control_key() { ks.control_key = 0; }
void set_exit_hook(exit_hook_t hook) { exit_hook = hook; }
void set_idle_hook(idle_hook_t hook) { idle_hook = hook; }

void kernel_start() {
    ks = KernelState{};
    ks.open = true;
    ks.minute_start = ks.last_key = now_ms();
    update_status(ks.minute_start);
}

void kernel_stop() { ks.stopping = true; }

void kernel_close() { ks = KernelState{}; }

void end_process(int errorlevel) {
    std::fflush(stdout);
    if (exit_hook) exit_hook(errorlevel);
    std::exit(errorlevel);
}

}  // namespace kit
