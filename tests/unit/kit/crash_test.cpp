// A door that crashes puts back the terminal and descriptors it holds before the signal takes
// its course: the default action (the process dies of the signal) or the handler that was
// there before, as a sanitizer's would be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kit/console.h"
#include "kit/crash.h"
#include "kit/tty.h"

namespace {

enum class How { fault, abort_call, raised };
enum class Before { default_action, handler };

struct Case {
    const char* name;
    How how;
    int sig;  // the signal raised, and the one the process dies of
    Before before;
};

constexpr int kEarlierHandlerExit = 42;
extern "C" void earlier_handler(int) { _exit(kEarlierHandlerExit); }

[[noreturn]] void crash(How how, int sig) {
    if (how == How::fault) {
        void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (page != MAP_FAILED) (void)*static_cast<volatile char*>(page);
    } else if (how == How::abort_call) {
        std::abort();
    } else {
        raise(sig);
    }
    _exit(99);  // still alive: the signal was swallowed
}

// What the child leaves behind, read by the parent once it is gone.
struct Outcome {
    int status = 0;
    std::string console;  // what the door's console received
};

// In a child: the pty's slave raw with the console drawn on it, a pipe's read end non-blocking
// through two descriptors of one file description (as fd 0 and 1 can be), then the crash.
Outcome run_child(const Case& c, const char* slave, int pipe_in, int master) {
    Outcome out;
    pid_t pid = fork();
    if (pid == 0) {
        rlimit no_core{0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        int fd = open(slave, O_RDWR | O_NOCTTY);
        kit::RawMode raw;
        if (fd < 0 || !raw.enter(fd)) _exit(98);
        kit::console_attach(fd, fd);
        const int pipe_dup = dup(pipe_in);
        kit::NonBlocking first, second;
        if (!first.enter(pipe_in) || !second.enter(pipe_dup)) _exit(97);
        struct sigaction sa {};
        sa.sa_handler = c.before == Before::handler ? earlier_handler : SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sigaction(c.sig, &sa, nullptr);
        kit::crash_handlers_install();
        crash(c.how, c.sig);
    }
    if (pid < 0) return out;
    char buf[4096];
    for (bool gone = false;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) out.console.append(buf, static_cast<std::size_t>(n));
            if (n > 0) continue;
        }
        if (gone) break;
        gone = waitpid(pid, &out.status, WNOHANG) == pid;
    }
    return out;
}

TEST(KitCrash, TerminalAndDescriptorsArePutBackThenTheSignalTakesItsCourse) {
    const Case cases[] = {
        {"fault", How::fault, SIGSEGV, Before::default_action},
        {"abort", How::abort_call, SIGABRT, Before::default_action},
        {"SIGBUS", How::raised, SIGBUS, Before::default_action},
        {"SIGFPE", How::raised, SIGFPE, Before::default_action},
        {"SIGILL", How::raised, SIGILL, Before::default_action},
        {"fault, earlier handler", How::fault, SIGSEGV, Before::handler},
        {"abort, earlier handler", How::abort_call, SIGABRT, Before::handler},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const std::string slave = ptsname(master);
        const int watcher = open(slave.c_str(), O_RDWR | O_NOCTTY);  // keeps the settings readable
        ASSERT_GE(watcher, 0);
        termios cooked{};
        ASSERT_EQ(tcgetattr(watcher, &cooked), 0);
        ASSERT_TRUE(cooked.c_lflag & ICANON);
        int pipe_fds[2];
        ASSERT_EQ(pipe(pipe_fds), 0);

        const Outcome out = run_child(c, slave.c_str(), pipe_fds[0], master);

        if (c.before == Before::handler) {
            ASSERT_TRUE(WIFEXITED(out.status)) << out.status;
            EXPECT_EQ(WEXITSTATUS(out.status), kEarlierHandlerExit) << "the earlier handler runs";
        } else {
            ASSERT_TRUE(WIFSIGNALED(out.status)) << out.status;
            EXPECT_EQ(WTERMSIG(out.status), c.sig);
        }
        termios after{};
        ASSERT_EQ(tcgetattr(watcher, &after), 0);
        EXPECT_EQ(after.c_lflag, cooked.c_lflag);
        EXPECT_EQ(after.c_iflag, cooked.c_iflag);
        EXPECT_EQ(after.c_oflag, cooked.c_oflag);
        EXPECT_FALSE(fcntl(pipe_fds[0], F_GETFL) & O_NONBLOCK) << "last held, first put back";
        const std::string reset = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
        ASSERT_GE(out.console.size(), reset.size());
        EXPECT_EQ(out.console.substr(out.console.size() - reset.size()), reset)
            << "a visible cursor in plain colours below the screen";

        close(pipe_fds[0]);
        close(pipe_fds[1]);
        close(watcher);
        close(master);
    }
}

}  // namespace
