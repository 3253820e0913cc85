// The door as a child process on a pty, pipes or a loopback socket, with the caller's side held
// here. Everything waits in poll with a deadline; nothing spins or hangs.
#include "tests/harness/door_process.h"

#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace harness {

// QW_TIMEOUT_SCALE stretches every wait, for a door run under a slow checker (valgrind).
int scaled(int ms) {
    static const int scale = [] {
        const char* s = std::getenv("QW_TIMEOUT_SCALE");
        const int n = s != nullptr ? std::atoi(s) : 1;
        return n >= 1 && n <= 100 ? n : 1;
    }();
    return ms * scale;
}

namespace {

using clock_type = std::chrono::steady_clock;

// QW_DOOR_WRAPPER: words put before the door's program, e.g. "valgrind --error-exitcode=99".
std::vector<std::string> wrapper_words() {
    std::vector<std::string> words;
    const char* w = std::getenv("QW_DOOR_WRAPPER");
    if (w == nullptr) return words;
    std::string word;
    for (const char* p = w;; ++p) {
        if (*p == ' ' || *p == '\0') {
            if (!word.empty()) words.push_back(word);
            word.clear();
            if (*p == '\0') break;
        } else {
            word += *p;
        }
    }
    // execve takes a path: find a bare program name on PATH before the fork.
    if (!words.empty() && words[0].find('/') == std::string::npos) {
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
        for (std::size_t at = 0; at <= dirs.size();) {
            std::size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            const std::string candidate = dirs.substr(at, end - at) + "/" + words[0];
            if (::access(candidate.c_str(), X_OK) == 0) {
                words[0] = candidate;
                break;
            }
            at = end + 1;
        }
    }
    return words;
}

int ms_left(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pseudo-terminal of rows x cols; both ends close-on-exec.
bool open_pty(int rows, int cols, int& master, int& slave) {
    master = ::open("/dev/ptmx", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return false;
    char name[128];
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
        ::ptsname_r(master, name, sizeof name) != 0 ||
        (slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0) {
        close_fd(master);
        return false;
    }
    winsize ws{};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    ::ioctl(slave, TIOCSWINSZ, &ws);
    return true;
}

bool write_all(int fd, const char* p, std::size_t n, bool is_socket) {
    while (n > 0) {
        ssize_t w = is_socket ? ::send(fd, p, n, MSG_NOSIGNAL) : ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && errno == EAGAIN) {
            pollfd pfd{fd, POLLOUT, 0};
            if (::poll(&pfd, 1, 5000) <= 0) return false;
            continue;
        }
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// A listener on a free loopback port; -1 (with error) when there is none.
int listen_loopback(sockaddr_in& addr, std::string& error) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        error = std::string("listen: ") + std::strerror(errno);
        ::close(listener);
        return -1;
    }
    return listener;
}

// The three ends of a loopback TCP connection: ours and the door's. The listener is closed
// before returning, so the port is free again.
// A receive buffer asked for before the connection is made (0: the system's own) bounds the
// window our end offers.
bool socket_pair_tcp(int& ours, int& theirs, std::string& error, int receive_buffer = 0) {
    sockaddr_in addr{};
    int listener = listen_loopback(addr, error);
    if (listener < 0) return false;
    ours = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ours >= 0 && receive_buffer > 0)
        ::setsockopt(ours, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    if (ours < 0 || ::connect(ours, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        error = std::string("connect: ") + std::strerror(errno);
        ::close(listener);
        if (ours >= 0) ::close(ours);
        ours = -1;
        return false;
    }
    theirs = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ::close(listener);
    if (theirs < 0) {
        error = std::string("accept: ") + std::strerror(errno);
        close_fd(ours);
        return false;
    }
    return true;
}

// Puts fd at number target in the child, without close-on-exec. Only async-signal-safe calls.
void child_place(int fd, int target) {
    if (fd == target) {
        int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0) ::fcntl(fd, F_SETFD, flags & ~FD_CLOEXEC);
    } else {
        ::dup2(fd, target);
    }
}

[[noreturn]] void child_fail(const char* what) {
    // Only write(2) is safe here; the message reaches the test through stderr or the line.
    ::write(2, what, std::strlen(what));
    ::write(2, "\n", 1);
    ::_exit(127);
}

}  // namespace

DoorProcess::DoorProcess() {
    // A caller that writes to a door which has gone must see an error, not die of SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
}

DoorProcess::~DoorProcess() {
    if (pid_ > 0 && !exited_) kill_now();
    if (in_fd_ == out_fd_) in_fd_ = -1;
    close_fd(in_fd_);
    close_fd(out_fd_);
    close_fd(err_fd_);
    close_fd(aux_fd_);
    close_fd(listen_fd_);
    close_fd(console_fd_);
    close_fd(console_slave_);
    close_fd(pidfd_);
}

bool DoorProcess::start(const DoorOptions& o) {
    if (pid_ > 0) {
        error_ = "already started";
        return false;
    }
    kind_ = o.line;
    reader_rate_ = o.line == LineKind::socket ? o.reader_bytes_per_second : 0;
    reader_start_ = clock_type::now();
    line_read_ = 0;
    std::string program = o.program;
#ifdef QUIPWALL_BIN
    if (program.empty()) program = QUIPWALL_BIN;
#endif
    if (program.empty()) {
        error_ = "no program";
        return false;
    }

    // The door's ends, placed at 0, 1, 2 (and socket_fd) in the child.
    int child_in = -1, child_out = -1, child_err = -1, child_sock = -1;
    std::string port;  // the connect-back line's
    auto fail = [&](const std::string& what) {
        error_ = what + ": " + std::strerror(errno);
        for (int* fd : {&child_in, &child_out, &child_err, &child_sock}) close_fd(*fd);
        return false;
    };

    if (kind_ == LineKind::pty) {
        int master = -1, slave = -1;
        if (!open_pty(o.rows, o.cols, master, slave)) return fail("pty");
        in_fd_ = out_fd_ = master;
        same_in_out_ = true;
        child_in = slave;
    } else {
        int p[2];
        if (kind_ == LineKind::pipes) {
            if (::pipe2(p, O_CLOEXEC) != 0) return fail("pipe");
            child_in = p[0];
            in_fd_ = p[1];
            if (::pipe2(p, O_CLOEXEC) != 0) return fail("pipe");
            out_fd_ = p[0];
            child_out = p[1];
        } else if (kind_ == LineKind::connect) {
            sockaddr_in addr{};
            listen_fd_ = listen_loopback(addr, error_);
            if (listen_fd_ < 0) return false;
            port = std::to_string(ntohs(addr.sin_port));
            child_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (::pipe2(p, O_CLOEXEC) != 0) return fail("pipe");
            aux_fd_ = p[0];
            child_out = p[1];
        } else {
            int ours = -1, theirs = -1;
            // A slow caller's end holds little, as a modem or a distant client does.
            constexpr int SLOW_READER_BUFFER = 2048;
            if (!socket_pair_tcp(ours, theirs, error_,
                                 o.reader_bytes_per_second > 0 ? SLOW_READER_BUFFER : 0))
                return false;
            in_fd_ = out_fd_ = ours;
            same_in_out_ = true;
            child_sock = theirs;
            child_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (::pipe2(p, O_CLOEXEC) != 0) return fail("pipe");
            aux_fd_ = p[0];
            child_out = p[1];
        }
        if (::pipe2(p, O_CLOEXEC) != 0) return fail("pipe");
        err_fd_ = p[0];
        child_err = p[1];
    }
    // The sysop's console: a terminal of its own that becomes the door's controlling one. The
    // harness keeps its slave open too, so the terminal lives until the door opens it.
    const bool console = o.console && kind_ != LineKind::pty;
    if (console && !open_pty(25, 80, console_fd_, console_slave_)) return fail("console pty");
    const int console_slave = console_slave_;
    for (int fd : {in_fd_, out_fd_, err_fd_, aux_fd_, console_fd_, listen_fd_})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        std::string_view s = *e;
        bool replaced = false;
        for (const auto& [k, v] : o.env)
            if (s.size() > k.size() && s.substr(0, k.size()) == k && s[k.size()] == '=')
                replaced = true;
        if (!replaced) env_strings.emplace_back(s);
    }
    for (const auto& [k, v] : o.env) env_strings.push_back(k + "=" + v);
    std::vector<char*> envp, argv;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> arg_strings = wrapper_words();
    arg_strings.push_back(program);
    for (std::string word : o.args) {
        if (std::size_t at = word.find("{port}"); at != std::string::npos && !port.empty())
            word.replace(at, 6, port);
        arg_strings.push_back(std::move(word));
    }
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const bool pty = kind_ == LineKind::pty;
    const int sock_target = o.socket_fd;

    pid_t pid = ::fork();
    if (pid < 0) return fail("fork");
    if (pid == 0) {
        ::setsid();
        if (pty && ::ioctl(child_in, TIOCSCTTY, 0) != 0) child_fail("TIOCSCTTY failed");
        if (console_slave >= 0 && ::ioctl(console_slave, TIOCSCTTY, 0) != 0)
            child_fail("TIOCSCTTY failed");
        if (!o.workdir.empty() && ::chdir(o.workdir.c_str()) != 0) child_fail("chdir failed");
        // The socket first: its number may be one of 0-2's current holders.
        int sock = child_sock;
        if (sock >= 0 && sock <= 2) sock = ::fcntl(sock, F_DUPFD_CLOEXEC, 10);
        int in = child_in, out = pty ? child_in : child_out, err = pty ? child_in : child_err;
        if (in <= 2) in = ::fcntl(in, F_DUPFD_CLOEXEC, 10);
        if (out <= 2) out = ::fcntl(out, F_DUPFD_CLOEXEC, 10);
        if (err <= 2) err = ::fcntl(err, F_DUPFD_CLOEXEC, 10);
        child_place(in, 0);
        child_place(out, 1);
        child_place(err, 2);
        if (sock >= 0) child_place(sock, sock_target);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        for (int s : {SIGPIPE, SIGHUP, SIGINT, SIGTERM, SIGCHLD}) ::signal(s, SIG_DFL);
        if (o.gid >= 0) {
            const gid_t only = static_cast<gid_t>(o.gid);
            if (::setgroups(1, &only) != 0 || ::setgid(only) != 0) child_fail("setgid failed");
        }
        if (o.uid >= 0 && ::setuid(static_cast<uid_t>(o.uid)) != 0) child_fail("setuid failed");
        ::execve(argv[0], argv.data(), envp.data());
        child_fail("exec failed");
    }
    pid_ = pid;
    for (int* fd : {&child_in, &child_out, &child_err, &child_sock}) close_fd(*fd);
#ifdef SYS_pidfd_open
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd_ >= 0) ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
#endif
    return true;
}

bool DoorProcess::send_console(std::string_view keys) {
    if (console_fd_ < 0) return false;
    return write_all(console_fd_, keys.data(), keys.size(), false);
}

bool DoorProcess::send(std::string_view keys) {
    if (in_fd_ < 0) return false;
    return write_all(in_fd_, keys.data(), keys.size(), kind_ == LineKind::socket || kind_ == LineKind::connect);
}

void DoorProcess::add_line_bytes(const char* p, std::size_t n) {
    raw_.append(p, n);
    if (kind_ != LineKind::socket) {  // a connect-back line is raw: no telnet on it
        log_.append(p, n);
        return;
    }
    // Telnet: IAC IAC is a data 0xFF; IAC WILL/WONT/DO/DONT x, IAC SB ... IAC SE and other
    // IAC commands are not data.
    enum { data, iac, option, sub, sub_iac };
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = static_cast<unsigned char>(p[i]);
        switch (telnet_state_) {
        case data:
            if (c == 0xFF) telnet_state_ = iac;
            else log_.push_back(static_cast<char>(c));
            break;
        case iac:
            if (c == 0xFF) { log_.push_back(static_cast<char>(c)); telnet_state_ = data; }
            else if (c >= 251 && c <= 254) telnet_state_ = option;
            else if (c == 250) telnet_state_ = sub;
            else telnet_state_ = data;
            break;
        case option: telnet_state_ = data; break;
        case sub: if (c == 0xFF) telnet_state_ = sub_iac; break;
        case sub_iac: telnet_state_ = c == 240 ? data : sub; break;
        }
    }
}

std::size_t DoorProcess::line_allowance() {
    if (reader_rate_ <= 0) return SIZE_MAX;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() -
                                                                          reader_start_).count();
    const auto may = static_cast<std::size_t>(ms) * static_cast<std::size_t>(reader_rate_) / 1000;
    // A line carries nothing while nothing is sent, so time without bytes is not saved up for
    // a burst: at most a tenth of a second's bytes wait to be read at once.
    const std::size_t most = static_cast<std::size_t>(reader_rate_) / 10 + 1;
    if (may > line_read_ + most) line_read_ = may - most;
    return may > line_read_ ? may - line_read_ : 0;
}

int DoorProcess::line_allowance_in_ms() {
    return reader_rate_ <= 0 || line_allowance() > 0 ? 0 : std::max(1, 1000 / reader_rate_ + 1);
}

bool DoorProcess::pump(int timeout_ms) {
    pollfd fds[6];
    int* owners[6];
    int n = 0;
    const bool line_held = line_allowance() == 0;
    for (int* fd : {&listen_fd_, &out_fd_, &err_fd_, &aux_fd_, &console_fd_}) {
        if (*fd < 0 || (fd == &out_fd_ && line_held)) continue;
        fds[n] = {*fd, POLLIN, 0};
        owners[n++] = fd;
    }
    // A slow reader's line is looked at again once it may read a little more.
    if (line_held && out_fd_ >= 0 && timeout_ms > line_allowance_in_ms())
        timeout_ms = line_allowance_in_ms();
    int pid_slot = -1;
    if (pidfd_ >= 0 && !exited_) {
        pid_slot = n;
        fds[n++] = {pidfd_, POLLIN, 0};
    }
    if (n == 0) return false;
    // Without a pidfd the exit is noticed by polling waitpid at short intervals.
    int wait_ms = (pidfd_ < 0 && !exited_ && timeout_ms > 20) ? 20 : timeout_ms;
    int r = ::poll(fds, static_cast<nfds_t>(n), wait_ms);
    if (r < 0 && errno != EINTR) return false;
    for (int i = 0; r > 0 && i < n; ++i) {
        if (i == pid_slot || fds[i].revents == 0) continue;
        int& fd = *owners[i];
        if (&fd == &listen_fd_) {
            // The door has connected back: that connection is the caller's line from now on.
            int line = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (line < 0) continue;
            close_fd(listen_fd_);
            in_fd_ = out_fd_ = line;
            same_in_out_ = true;
            continue;
        }
        char buf[4096];
        for (;;) {
            const std::size_t cap = &fd == &out_fd_ ? std::min(sizeof buf, line_allowance()) : sizeof buf;
            if (cap == 0) break;
            ssize_t got = ::read(fd, buf, cap);
            if (got > 0) {
                std::size_t len = static_cast<std::size_t>(got);
                if (&fd == &out_fd_) {
                    line_read_ += len;
                    add_line_bytes(buf, len);
                }
                else if (&fd == &err_fd_) err_.append(buf, len);
                else if (&fd == &console_fd_) console_.append(buf, len);
                else aux_.append(buf, len);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EAGAIN) break;
            // End of file, or EIO on a pty master whose slave is gone: nothing more will come.
            // The line descriptor stays open for writing until close_input.
            if (&fd == &out_fd_ && same_in_out_) {
                if (in_fd_ == fd) in_fd_ = -1;
                close_fd(fd);
            } else {
                close_fd(fd);
            }
            break;
        }
    }
    reap(false);
    return true;
}

void DoorProcess::reap(bool block) {
    if (pid_ <= 0 || exited_) return;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r != pid_) return;
    exited_ = true;
    if (WIFEXITED(status)) exit_code_ = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) exit_code_ = 128 + WTERMSIG(status);
    close_fd(pidfd_);
}

const std::string& DoorProcess::output() {
    // Read until a poll round finds nothing new.
    for (;;) {
        std::size_t before = raw_.size() + err_.size() + aux_.size() + console_.size();
        if (!pump(0) || raw_.size() + err_.size() + aux_.size() + console_.size() == before) break;
    }
    return log_;
}

bool DoorProcess::wait_for(std::string_view text, int timeout_ms, std::size_t from) {
    auto deadline = clock_type::now() + std::chrono::milliseconds(scaled(timeout_ms));
    for (;;) {
        output();
        if (log_.size() >= from && log_.find(text, from) != std::string::npos) return true;
        int left = ms_left(deadline);
        if (left == 0) return false;
        if (!pump(left) && out_fd_ < 0) {
            output();
            return log_.size() >= from && log_.find(text, from) != std::string::npos;
        }
    }
}

void DoorProcess::settle(int quiet_ms, int timeout_ms) {
    quiet_ms = scaled(quiet_ms);
    auto deadline = clock_type::now() + std::chrono::milliseconds(scaled(timeout_ms));
    auto quiet_until = clock_type::now() + std::chrono::milliseconds(quiet_ms);
    while (clock_type::now() < deadline) {
        // The console counts too: its local screen may be drawn a little after the caller's.
        std::size_t before = raw_.size() + console_.size();
        int wait = std::min(ms_left(quiet_until), ms_left(deadline));
        if (!pump(wait)) break;
        if (raw_.size() + console_.size() != before)
            quiet_until = clock_type::now() + std::chrono::milliseconds(quiet_ms);
        else if (ms_left(quiet_until) == 0)
            break;
    }
    output();
}

void DoorProcess::close_input() {
    output();
    if (kind_ == LineKind::pipes) {
        close_fd(in_fd_);
        return;
    }
    if ((kind_ == LineKind::socket || kind_ == LineKind::connect) && in_fd_ >= 0) {
        ::shutdown(in_fd_, SHUT_RDWR);
    }
    close_fd(listen_fd_);
    // pty: closing the master hangs the line up (SIGHUP to the door, EIO on its reads).
    if (same_in_out_) {
        if (out_fd_ == in_fd_) out_fd_ = -1;
        close_fd(in_fd_);
        close_fd(out_fd_);
    }
}

bool DoorProcess::signal(int sig) {
    if (pid_ <= 0 || exited_) return false;
    return ::kill(pid_, sig) == 0;
}

int DoorProcess::wait_exit(int timeout_ms) {
    if (pid_ <= 0) return -1;
    auto deadline = clock_type::now() + std::chrono::milliseconds(scaled(timeout_ms));
    while (!exited_) {
        int left = ms_left(deadline);
        if (left == 0) break;
        if (!pump(left)) {
            // Nothing left to poll on (all streams closed, no pidfd): wait for the exit itself.
            reap(false);
            if (!exited_) {
                timespec ts{0, 20 * 1000 * 1000};
                ::nanosleep(&ts, nullptr);
            }
        }
    }
    if (!exited_) {
        timed_out_ = true;
        kill_now();
        output();
        return -1;
    }
    // Collect what the door wrote before it ended.
    output();
    return exit_code_;
}

void DoorProcess::kill_now() {
    ::kill(pid_, SIGKILL);
    reap(true);
}

const std::string& DoorProcess::stderr_text() {
    output();
    return err_;
}

const std::string& DoorProcess::stdout_text() {
    output();
    return aux_;
}

}  // namespace harness
