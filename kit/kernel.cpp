// The kernel: runs inside every wait and output call, moves the caller's and the sysop's keys
// into the key buffer, acts on the sysop's command keys and on caught signals, and watches
// carrier, the caller's time limit and inactivity; idle_wait blocks in poll until there is
// something to do. The line and the console are read only when a poll has seen input on them,
// and no further than the key buffer has room.
#include "kit/kernel.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/clock.h"
#include "kit/console.h"
#include "kit/control.h"
#include "kit/kernel_inner.h"
#include "kit/keybuf.h"
#include "kit/line.h"
#include "kit/screen.h"
#include "kit/signals.h"
#include "kit/terminal.h"
#include "kit/utf8.h"

namespace {

// Before a session (and while it ends) nothing is due; a wait still ends within this.
constexpr int MAX_WAIT_MS = 1000;
constexpr int END_WAIT_MS = 5000;
constexpr int END_NOTICE_WAIT_MS = 1000;
constexpr std::uint64_t minute_ms = 60000;
constexpr std::uint64_t warn_before_ms = 10000;
constexpr std::uint64_t status_every_ms = 250;
constexpr int sysop_time_step = 5;  // minutes per press of the sysop's time keys
constexpr int status_attr = 0x70;
// The kernel runs inside every output call; flushing there each time would cost a system call
// per call. It sends only bytes that have waited this long (a door that sends, then polls
// for keys without waiting, still gets them out); full buffers and waits flush at once.
constexpr std::uint64_t flush_after_ms = 50;
// Between waits (while the door only sends) the line and the console are looked at after each
// buffer that went out to the caller, and at least this often: a key typed during a long display
// is seen while it goes out, and a screen built in a few milliseconds costs no system call for
// keys that can hardly be there yet.
constexpr std::uint64_t look_every_ms = 200;
// The console's keys are read only with this much room in the key buffer, so that one read
// never cuts an escape sequence short for want of room.
constexpr std::size_t console_read_max = 64;
constexpr std::size_t console_room_min = 8;
// How soon a console that lost bytes of a refresh is tried again.
constexpr std::uint64_t CONSOLE_RETRY_MS = 250;

struct KernelState {
    bool open = false;         // a session is running: the watches apply
    bool stopping = false;     // od_exit is under way
    bool running = false;      // a kernel run is in progress
    bool output_wait = false;  // the watches run from inside a wait for a slow reader
    bool warned = false;       // the inactivity warning has been sent
    char control_key = 0;
    unsigned char stop_key = 0;  // the key itself when control_key is 's' and it is in the buffer
    std::uint64_t minute_start = 0;  // the caller's current minute began here
    std::uint64_t last_key = 0;
    std::uint64_t last_status = 0;
    bool status_due = true;
    // Input may be waiting: a poll saw it, or the last read took all it asked for.
    bool line_ready = false;
    bool console_ready = false;
    std::uint64_t last_poll = 0;  // the line and the console were last polled
    std::uint64_t last_look = 0;  // ... or looked at by the kernel's runs between waits
    std::uint64_t writes_seen = 0;  // kit::tx_writes() at that look
};
KernelState ks;
kit::Utf8Keys caller_keys;   // a UTF-8 caller's character under way between reads
kit::Utf8Keys console_keys;  // the same on the sysop's console, always a UTF-8 terminal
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

// Puts a key that arrived (from INPUT_REMOTE or INPUT_LOCAL) in the key ring and notes
// a control key.
void ring_key(unsigned char c, char source) {
    const bool kept = kit::add_to_buffer(c, source);
    key_arrived();
    switch (c) {
    case 3:
    case 11:
    case 24:
    case 'S':
    case 's':
        ks.control_key = 's';
        ks.stop_key = kept ? c : 0;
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

// How many keys a read may bring: none while fewer than least fit, and none, while keys are
// still waiting, until half the buffer is free again, so that a paste longer than the buffer
// costs a read per half buffer rather than one per key taken.
std::size_t read_room(std::size_t least) {
    const std::size_t room = kit::key_room();
    if (room < least || (kit::key_waiting() && room < kit::key_buffer_capacity() / 2)) return 0;
    return room;
}

// The caller's bytes become keys here; a UTF-8 caller's characters become the PC set's first.
// A NUL is no key: a key 0 is how the local keyboard begins an extended key, so a caller's NUL
// would take the next key for its scan code (telnet too calls NUL no operation).
void take_line_bytes(unsigned char* buf, std::size_t n) {
    if (od_control.od_caller_charset == CHARSET_UTF8) n = caller_keys.decode(buf, n, buf);
    for (std::size_t i = 0; i < n; ++i)
        if (buf[i] != 0) ring_key(buf[i], INPUT_REMOTE);
}

// A line on a descriptor is read only when a poll has seen something on it; a line without one
// (local) is asked each run, which costs nothing. It is read no further than the key buffer has
// room: the rest waits in the line (pipe, socket or tty) and arrives as the buffer empties.
void read_line() {
    kit::Line* line = kit::line_current();
    if (!line) return;
    const bool polled = line->input_fd() >= 0;
    if (polled && !ks.line_ready) return;
    const std::size_t room = read_room(1);
    if (room == 0) return;
    std::array<unsigned char, 256> buf{};
    std::size_t n = 0;
    kit::ReadResult r = line->read(buf.data(), room < buf.size() ? room : buf.size(), n);
    ks.line_ready = line->more_waiting();
    take_line_bytes(buf.data(), n);
    if (remote() && (r == kit::ReadResult::carrier_lost || (!polled && !line->carrier())))
        od_exit(1, FALSE);
}

void sysop_event(const kit::ConsoleEvent& ev) {
    key_arrived();
    switch (ev.kind) {
    case kit::ConsoleEvent::key:
        ring_key(ev.code, INPUT_LOCAL);
        break;
    case kit::ConsoleEvent::extended:
        kit::add_to_buffer(0, INPUT_LOCAL);
        kit::add_to_buffer(ev.code, INPUT_LOCAL);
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
    if (fd < 0 || !ks.console_ready) return;
    const std::size_t room = read_room(console_room_min);
    if (room == 0) return;
    std::array<unsigned char, console_read_max> buf{};
    ssize_t r = ::read(fd, buf.data(), room < buf.size() ? room : buf.size());
    // The console may block: it is read again only when a poll has seen more.
    ks.console_ready = false;
    if (r < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (r <= 0) {
        // The sysop's terminal went away: stop reading it rather than wake on it forever.
        kit::console_detach();
        return;
    }
    std::array<kit::ConsoleEvent, console_read_max> events{};
    std::size_t k = kit::console_decode(buf.data(), static_cast<std::size_t>(r), events.data(),
                                        events.size(), console_keys);
    for (std::size_t i = 0; i < k; ++i) sysop_event(events[i]);
}

// Polls the line and the console, where their keys have room to go and nothing is known to be
// waiting already, for at most timeout_ms; with a timeout the signal pipe wakes it too, and
// out_fd when it takes output. Notes what the poll saw.
void poll_inputs(int timeout_ms, int out_fd = -1) {
    kit::Line* line = kit::line_current();
    const int line_fd = line && !ks.line_ready && read_room(1) ? line->input_fd() : -1;
    const int console_fd =
        !ks.console_ready && read_room(console_room_min) ? kit::console_input_fd() : -1;
    std::array<pollfd, 4> fds{{
        {line_fd, POLLIN, 0},
        {console_fd, POLLIN, 0},
        {timeout_ms != 0 ? kit::signal_fd() : -1, POLLIN, 0},
        {out_fd, POLLOUT, 0},
    }};
    if (line_fd < 0 && console_fd < 0 && timeout_ms == 0) return;
    if (poll(fds.data(), fds.size(), timeout_ms) < 0) return;
    ks.last_poll = kit::now_ms();
    if (fds[0].revents) ks.line_ready = true;
    if (fds[1].revents) ks.console_ready = true;
}

// Between waits: a look at the line and the console when output went out since the last one or
// look_every_ms passed, and at the carrier of a line on a descriptor (a serial line's modem
// lines), which its reads do not test.
void look_at_inputs(std::uint64_t now) {
    const std::uint64_t writes = kit::tx_writes();
    if (writes == ks.writes_seen && now - ks.last_look < look_every_ms) return;
    const bool sent = writes != ks.writes_seen;
    ks.last_look = now;
    ks.writes_seen = writes;
    if (sent || now - ks.last_poll >= look_every_ms) poll_inputs(0);
    kit::Line* line = kit::line_current();
    if (remote() && line && line->input_fd() >= 0 && !line->carrier()) od_exit(1, FALSE);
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
                  od_control.od_node, kit::caller_terminal_name());
    screen_set_status(row24.data(), row25.data(), status_attr);
    if (kit::console_attached()) kit::console_refresh();
}

// The watches of one run, without the flush (a flush may be what is waiting).
void run_watches() {
    check_signals();
    look_at_inputs(kit::now_ms());
    read_line();
    read_console();
    std::uint64_t now = kit::now_ms();
    watch_time(now);
    watch_inactivity(now);
    update_status(now);
}

// Milliseconds until the next watch is due: the caller's next minute (the time limit, the
// status line's minutes), the inactivity warning or its end, and a line's carrier where no wait
// can see it go. Input, a signal or the sysop's keys wake a wait before that; nothing else can
// change what the caller or the console shows, so an idle door sleeps until then.
int due_in_ms() {
    if (!ks.open || ks.stopping) return MAX_WAIT_MS;
    std::uint64_t wait = minute_ms;
    std::uint64_t now = kit::now_ms();
    auto sooner = [&](std::uint64_t at) {
        std::uint64_t in = at > now ? at - now : 0;
        if (in < wait) wait = in;
    };
    sooner(ks.minute_start + minute_ms);
    if (od_control.od_inactivity != 0)
        sooner(ks.last_key + (ks.warned ? inactivity_ms() : warn_at_ms()));
    if (kit::console_redraw_pending()) sooner(now + CONSOLE_RETRY_MS);
    const kit::Line* line = kit::line_current();
    if (remote() && line && line->carrier_poll_ms() > 0)
        sooner(ks.last_look + static_cast<std::uint64_t>(line->carrier_poll_ms()));
    return static_cast<int>(wait);
}

}  // namespace

void od_kernel() {
    if (!ks.open || ks.stopping || ks.running) return;
    Flag running(ks.running);
    if (!kit::tx_empty() && kit::now_ms() - kit::tx_queued_since() >= flush_after_ms)
        kit::tx_flush_whole();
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
    // Input known to be waiting (more than the last read could take) is read at once.
    if ((ks.line_ready && read_room(1)) || (ks.console_ready && read_room(console_room_min)))
        wait = 0;
    poll_inputs(wait);
    if (ks.open && !ks.stopping) check_signals();
}

void watched_pause(int ms) {
    const std::uint64_t until = now_ms() + static_cast<std::uint64_t>(ms > 0 ? ms : 0);
    for (;;) {
        // The kernel reads what arrived, so the next poll blocks again instead of spinning.
        od_kernel();
        const std::uint64_t now = now_ms();
        if (now >= until) return;
        idle_wait(static_cast<int>(until - now));
    }
}

bool wait_for_output(int fd) {
    pollfd out{fd, POLLOUT, 0};
    // While the session ends, its last bytes wait up to 5 s for a slow reader; the notice of an
    // end decided inside a wait for that reader (the caller's time ran out while a display file
    // was held up) gets a second, about what the line's bounded queue takes to make room.
    if (ks.stopping) return poll(&out, 1, ks.output_wait ? END_NOTICE_WAIT_MS : END_WAIT_MS) > 0;
    if (!ks.open || ks.output_wait) {
        poll(&out, 1, MAX_WAIT_MS);
        return true;
    }
    poll_inputs(due_in_ms(), fd);
    Flag waiting(ks.output_wait);
    run_watches();
    return true;
}

void wait_for_room(int most_ms) {
    if (!ks.open || ks.output_wait) {
        poll(nullptr, 0, most_ms);
        return;
    }
    const int due = due_in_ms();
    poll_inputs(due < most_ms ? due : most_ms);
    Flag waiting(ks.output_wait);
    run_watches();
}

bool kernel_stopping() { return ks.stopping; }

char last_control_key() { return ks.control_key; }
void clear_last_control_key() { ks.control_key = 0; }
void take_stop_key() {
    if (ks.control_key == 's' && ks.stop_key != 0) kit::key_remove_newest(ks.stop_key);
    ks.stop_key = 0;
}
void set_exit_hook(exit_hook_t hook) { exit_hook = hook; }
void set_idle_hook(idle_hook_t hook) { idle_hook = hook; }

void kernel_start() {
    ks = KernelState{};
    caller_keys.reset();
    ks.open = true;
    ks.minute_start = ks.last_key = now_ms();
    ks.line_ready = true;  // whatever the line held before the session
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
