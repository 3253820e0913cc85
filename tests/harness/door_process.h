// Test harness: runs the built door as a BBS runs it (working directory, drop file, option
// words, environment) with the caller's line over a pseudo-terminal, pipes or a loopback TCP
// socket, and lets a test type keys, watch what the caller receives and collect the exit.
// Plain POSIX, no test framework: the benchmarks use it too. The door's directory and drop
// files come from temp_dir.h and dropfile_writers.h.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace harness {

// How the caller's line reaches the door.
enum class LineKind {
    pty,     // stdin, stdout and stderr are the slave of a pseudo-terminal (its controlling tty)
    pipes,   // stdin and stdout pipes; stderr a pipe of its own
    socket,  // a connected loopback TCP socket inherited at socket_fd; stdout, stderr pipes
    connect, // the door connects back to a loopback port listened on here, whose number replaces
             // "{port}" in the words (as a BBS fills in its own); stdin /dev/null, stdout pipes
};

// A wait of ms milliseconds as the harness waits it: stretched by QW_TIMEOUT_SCALE.
int scaled(int ms);

struct DoorOptions {
    std::string workdir;                 // the door's current directory
    std::vector<std::string> args;       // after the program name: drop file, option words
    std::vector<std::pair<std::string, std::string>> env;  // added to (or replacing) ours
    LineKind line = LineKind::pty;
    int socket_fd = 3;                   // descriptor number of the socket in the door
    int rows = 25, cols = 80;            // pseudo-terminal size
    std::string program;                 // empty: QUIPWALL_BIN
    int uid = -1, gid = -1;              // run as this user and group (only the group), as root
    // A controlling terminal of its own for the door (80 x 25): the sysop's console, on which
    // the door of a socket line draws its local screen (console_log()). Not for pty lines,
    // whose terminal is the caller's; a door on pipes draws no console.
    bool console = false;
    // A socket line's caller that reads no faster than this many bytes a second (0: as fast as
    // the harness is asked to), with a receive buffer of a few KiB: a caller on a slow line,
    // whose bytes wait in the door's send queue rather than in the harness.
    int reader_bytes_per_second = 0;
};

// One run of the door. Every descriptor the harness keeps is close-on-exec, so doors started
// side by side never hold each other's lines.
class DoorProcess {
public:
    DoorProcess();
    ~DoorProcess();  // kills a door still running
    DoorProcess(const DoorProcess&) = delete;
    DoorProcess& operator=(const DoorProcess&) = delete;

    // Starts the door; false (with error()) when the line or the process could not be made.
    bool start(const DoorOptions& options);
    pid_t pid() const { return pid_; }
    const std::string& error() const { return error_; }

    // Sends bytes as the caller's keys; false when the line is closed (or, on a connect-back
    // line, not made yet).
    bool send(std::string_view keys);
    // Sends bytes as keys on the sysop's console (DoorOptions::console); false without one.
    bool send_console(std::string_view keys);
    // Reads what has arrived without waiting; returns the whole byte log so far.
    const std::string& output();
    // Waits until the log, from byte offset `from` on, contains text; false on timeout.
    bool wait_for(std::string_view text, int timeout_ms = 5000, std::size_t from = 0);
    // Waits until nothing has arrived on the line or the console for quiet_ms (or timeout_ms
    // has passed).
    void settle(int quiet_ms = 200, int timeout_ms = 5000);
    // Closes the caller's side: pipe closed, pty master closed (hang-up), socket shut down.
    void close_input();
    bool signal(int sig);

    // Waits for the door to end. Returns its exit code, 128 + signal when a signal ended it,
    // or -1 when it was still running after timeout_ms (it is then killed).
    int wait_exit(int timeout_ms = 10000);
    bool exited() const { return exited_; }
    bool timed_out() const { return timed_out_; }
    int exit_code() const { return exit_code_; }

    // What the caller received, in order. On a socket line telnet commands are taken out
    // (raw_log() keeps them) and a doubled 0xFF is one byte.
    const std::string& log() const { return log_; }
    const std::string& raw_log() const { return raw_; }
    const std::string& stderr_text();   // pipes and socket lines only
    const std::string& stdout_text();   // socket and connect-back lines: the door's standard output
    bool connected() const { return listen_fd_ < 0 && in_fd_ >= 0; }  // connect-back: taken
    // What the door drew on the sysop's console (UTF-8 with ANSI codes), in order.
    const std::string& console_log() const { return console_; }

private:
    bool pump(int timeout_ms);  // one poll round; false when nothing is left to watch
    std::size_t line_allowance();     // what a slow reader may read now
    int line_allowance_in_ms();       // until it may read again
    void add_line_bytes(const char* p, std::size_t n);
    void reap(bool block);
    void kill_now();

    pid_t pid_ = -1;
    int pidfd_ = -1;
    int in_fd_ = -1;    // we write the caller's keys here
    int out_fd_ = -1;   // we read what the door sent the caller
    int err_fd_ = -1;
    int aux_fd_ = -1;   // the door's stdout on a socket or connect-back line
    int listen_fd_ = -1;  // the connect-back line's listener, until the door has connected
    int console_fd_ = -1, console_slave_ = -1;  // the sysop's console
    bool same_in_out_ = false;
    LineKind kind_ = LineKind::pty;
    bool exited_ = false, timed_out_ = false;
    int exit_code_ = -1;
    std::string log_, raw_, err_, aux_, console_, error_;
    int telnet_state_ = 0;
    int reader_rate_ = 0;                      // DoorOptions::reader_bytes_per_second
    std::chrono::steady_clock::time_point reader_start_{};
    std::size_t line_read_ = 0;  // bytes read from the line so far, or counted as if read
};

}  // namespace harness
