// The kit's session frame through the built door: a caller who goes away, inactivity, a used-up
// time limit, signals from the BBS, and a telnet caller on an inherited socket.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/vt_screen.h"
#include "wall/quipwall.h"

using harness::Caller;
using harness::DoorOptions;
using harness::DoorProcess;
using harness::LineKind;
using harness::TempDir;

namespace {

using Clock = std::chrono::steady_clock;
long ms_since(Clock::time_point t) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The menu of these sessions holds a 0xFF (a no-break space in the PC character set), so that
// the door has a reason to send one.
const std::string kMenu = "Kit menu\xFF" "ready\n\r";

class KitDoor : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.ok()); }

    // A plain-ASCII caller's door on the given line; DOOR32.SYS names the socket on socket lines.
    void start(LineKind kind, const std::string& config = "", Caller caller = plain()) {
        if (kind == LineKind::socket)
            start_with(kind, "DOOR32.SYS", harness::door32_sys(caller, DoorOptions{}.socket_fd),
                       config);
        else
            start_with(kind, "DOOR.SYS", harness::door_sys(caller), config);
    }
    // A door on the given line started with the drop file given word for word.
    void start_with(LineKind kind, const std::string& drop_name, const std::string& drop_file,
                    const std::string& config = "", bool console = false) {
        ASSERT_TRUE(dir.write("QUIPWALL.CFG", "MAXMESSAGES 11\r\n" + config));
        ASSERT_TRUE(dir.write("QMENU.ASC", kMenu));
        ASSERT_TRUE(dir.write(drop_name, drop_file));
        DoorOptions o;
        o.workdir = dir.path();
        o.line = kind;
        o.args = {dir.file(drop_name)};
        o.console = console;
        door = std::make_unique<DoorProcess>();
        ASSERT_TRUE(door->start(o)) << door->error();
        started = Clock::now();
    }
    void to_menu() {
        ASSERT_TRUE(door->wait_for("Kit menu", 10000)) << door->log();
        door->settle(200);
    }
    static Caller plain() {
        Caller c;
        c.ansi = false;
        return c;
    }

    // Waits until the terminal drawn by the door shows text (on row, when given): the caller's
    // line, or the console the harness gave the door.
    bool shows(const std::string& text, int timeout_ms, int row = 0, bool console = false) {
        for (Clock::time_point t0 = Clock::now();;) {
            door->settle(50, 200);
            harness::VtScreen screen(25, 80, harness::Terminal::utf8);  // the sysop's console, drawn in UTF-8
            screen.feed(console ? door->console_log() : door->output());
            if (row ? screen.row_text(row).find(text) != std::string::npos : screen.contains(text))
                return true;
            if (ms_since(t0) > timeout_ms) return false;
        }
    }

    TempDir dir;
    std::unique_ptr<DoorProcess> door;
    Clock::time_point started;
};

TEST_F(KitDoor, ACallerWhoGoesAwayEndsTheDoorWith1WithinASecond) {
    for (LineKind kind : {LineKind::pipes, LineKind::pty, LineKind::socket}) {
        SCOPED_TRACE(static_cast<int>(kind));
        start(kind);
        to_menu();
        Clock::time_point gone = Clock::now();
        door->close_input();
        EXPECT_EQ(door->wait_exit(5000), 1);
        EXPECT_LT(ms_since(gone), 1000);
    }
}

TEST_F(KitDoor, InactivityIsWarnedTenSecondsBeforeItEndsWith4) {
    start(LineKind::pipes, "InactivityTimeout 12\r\n");
    to_menu();
    ASSERT_TRUE(door->wait_for("Are you still there?", 8000)) << door->log();
    Clock::time_point warned = Clock::now();
    EXPECT_NEAR(static_cast<double>(ms_since(started)), 2000.0, 1000.0);
    EXPECT_EQ(door->wait_exit(15000), 4);
    EXPECT_NEAR(static_cast<double>(ms_since(warned)), 10000.0, 1000.0);
    EXPECT_NE(door->log().find("disconnecting", door->log().find("still there")), std::string::npos);
}

TEST_F(KitDoor, AKeyStartsTheInactivityLimitAgain) {
    start(LineKind::pipes, "InactivityTimeout 12\r\n");
    to_menu();
    ASSERT_TRUE(door->wait_for("Are you still there?", 8000));
    door->send("x");  // not a menu key: only the kernel sees it
    door->settle(2000, 2500);
    EXPECT_FALSE(door->exited()) << "the limit starts again from the key";
    EXPECT_EQ(door->wait_exit(15000), 4);
    EXPECT_GT(ms_since(started), 13000);
}

TEST_F(KitDoor, ACallerWithNoTimeLeftIsToldAndEndsWith3) {
    Caller c = plain();
    c.minutes = 0;
    start(LineKind::pipes, "", c);
    EXPECT_EQ(door->wait_exit(5000), 3);
    EXPECT_NE(door->log().find("time for this call is used up"), std::string::npos) << door->log();
}

TEST_F(KitDoor, SignalsFromTheBbsEndTheSession) {
    struct Case {
        int sig;
        int errorlevel;
    };
    for (Case c : {Case{SIGTERM, 6}, Case{SIGINT, 6}, Case{SIGHUP, 1}}) {
        SCOPED_TRACE(c.sig);
        start(LineKind::pipes);
        to_menu();
        Clock::time_point sent = Clock::now();
        ASSERT_TRUE(door->signal(c.sig));
        EXPECT_EQ(door->wait_exit(5000), c.errorlevel);
        EXPECT_LT(ms_since(sent), 1000);
    }
}

// LocalMode on a terminal: the sysop is the caller, the local screen is drawn on the terminal
// with its status line, and the sysop's keys work.
TEST_F(KitDoor, LocalSessionOnATerminalTakesTheSysopsKeys) {
    struct Case {
        const char* keys;
        int errorlevel;
    };
    for (Case c : {Case{"\x1bh", 2}, Case{"\x1bl", 2}, Case{"\x1b" "d", 5}, Case{"Q", 10}}) {
        SCOPED_TRACE(c.keys);
        start(LineKind::pty, "LocalMode\r\nSysopName Jane Doe\r\n");
        ASSERT_TRUE(shows("Kit menu", 10000)) << door->log();
        EXPECT_TRUE(shows(" Jane Doe ", 1000, 24)) << "the sysop is the caller";
        EXPECT_TRUE(shows("Local", 100, 24));
        EXPECT_TRUE(shows("Time left   60 min", 100, 25));
        door->send("\x1b+");
        EXPECT_TRUE(shows("Time left   65 min", 2000, 25)) << "five minutes more";
        door->send(c.keys);
        EXPECT_EQ(door->wait_exit(5000), c.errorlevel);
    }
}

// A door whose caller's line is its controlling terminal: a BBS started by getty on a serial
// line hands over that line (DOOR32.SYS connection type 1, handle 0), or a BBS runs the door
// on a terminal that carries to the caller (standard I/O). The sysop's screen and status line
// must never be drawn there, even where the sysop asked for a console on it, and the caller's
// Alt keys are no sysop's.
TEST_F(KitDoor, TheCallersTerminalNeverGetsTheSysopsScreen) {
    std::string door32 = harness::door32_sys(plain(), 0);
    ASSERT_EQ(door32.rfind("2\r\n0\r\n", 0), 0u);
    door32[0] = '1';
    struct Drop {
        const char* name;
        std::string content;
    };
    for (const Drop& drop : {Drop{"DOOR32.SYS", door32}, Drop{"DOOR.SYS", harness::door_sys(plain())}}) {
        for (const char* config : {"", "SysopConsole\r\n", "SysopConsole /proc/self/fd/0\r\n"}) {
            SCOPED_TRACE(std::string(drop.name) + " " + config);
            start_with(LineKind::pty, drop.name, drop.content, config);
            to_menu();
            door->send("\x1bh\x1b+");  // Alt-H, Alt-+
            door->settle(700);  // the status line is drawn within a quarter of a second
            EXPECT_EQ(door->log().find("Time left"), std::string::npos) << door->log();
            EXPECT_EQ(door->log().find("\x1b[?25"), std::string::npos) << "no console drawing";
            EXPECT_FALSE(door->exited());
            door->send("Q");
            EXPECT_EQ(door->wait_exit(5000), 10);
        }
    }
}

// A telnet caller on a socket while the door has a controlling terminal: the sysop's own (a
// door started from a shell), or one a BBS copies to the caller while it hands over the
// socket too. Only SysopConsole puts the sysop's screen there and takes the sysop's keys from
// it (a terminal it names that is not there gives none); the caller's line never gets it.
TEST_F(KitDoor, ARemoteSessionHasAConsoleOnlyWhereTheSysopAskedForOne) {
    struct Case {
        const char* config;
        bool console;
    };
    for (Case c : {Case{"", false}, Case{"SysopConsole No\r\n", false},
                   Case{"SysopConsole /nonexistent/tty\r\n", false},
                   Case{"SysopConsole\r\n", true}, Case{"SysopConsole Yes\r\n", true}}) {
        SCOPED_TRACE(c.config);
        start_with(LineKind::socket, "DOOR32.SYS",
                   harness::door32_sys(plain(), DoorOptions{}.socket_fd), c.config, true);
        to_menu();
        if (c.console) {
            EXPECT_TRUE(shows("Time left   45 min", 2000, 25, true)) << door->console_log();
            ASSERT_TRUE(door->send_console("\x1b[1;3A"));  // Alt-Up as xterm sends it
            EXPECT_TRUE(shows("Time left   50 min", 2000, 25, true)) << "five minutes more";
            ASSERT_TRUE(door->send_console("\x1bh"));
            EXPECT_EQ(door->wait_exit(5000), 2);
        } else {
            ASSERT_TRUE(door->send_console("\x1b[1;3A\x1bh\x1b" "d"));
            door->settle(700);
            // Only the terminal's own echo of the keys (ESC shown as ^[): nothing drawn.
            EXPECT_EQ(door->console_log().find('\x1b'), std::string::npos) << door->console_log();
            EXPECT_FALSE(door->exited()) << "no sysop key taken from it";
            door->send("Q");
            EXPECT_EQ(door->wait_exit(5000), 10);
        }
        EXPECT_EQ(door->log().find("Time left"), std::string::npos) << door->log();
        EXPECT_EQ(door->log().find("\x1b[?25"), std::string::npos) << "no console drawing";
    }
}

// SysopConsole naming a terminal of the sysop's own: the console is there, and nowhere else,
// for a telnet caller on a socket (the door started on a terminal) and a caller on standard I/O.
TEST_F(KitDoor, SysopConsoleNamesTheTerminalOfTheConsole) {
    for (LineKind kind : {LineKind::socket, LineKind::pipes}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        const std::string config = std::string("SysopConsole ") + ::ptsname(master) + "\r\n";
        if (kind == LineKind::socket)
            start_with(kind, "DOOR32.SYS", harness::door32_sys(plain(), DoorOptions{}.socket_fd),
                       config, true);
        else
            start_with(kind, "DOOR.SYS", harness::door_sys(plain()), config);
        to_menu();
        std::string got;
        auto console_shows = [&](const std::string& text) {
            for (Clock::time_point t0 = Clock::now(); ms_since(t0) < 3000;) {
                pollfd p{master, POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    char buf[4096];
                    const ssize_t n = ::read(master, buf, sizeof buf);
                    if (n > 0) got.append(buf, static_cast<std::size_t>(n));
                }
                harness::VtScreen screen(25, 80, harness::Terminal::utf8);
                screen.feed(got);
                if (screen.row_text(25).find(text) != std::string::npos) return true;
            }
            return false;
        };
        EXPECT_TRUE(console_shows("Time left   45 min"));
        EXPECT_EQ(::write(master, "\x1b+", 2), 2);
        EXPECT_TRUE(console_shows("Time left   50 min"));
        EXPECT_EQ(door->console_log().find('\x1b'), std::string::npos) << "nothing on the door's own terminal";
        EXPECT_EQ(::write(master, "\x1b" "d", 2), 2);
        EXPECT_EQ(door->wait_exit(5000), 5);
        EXPECT_EQ(door->log().find("Time left"), std::string::npos) << door->log();
        ::close(master);
    }
}

// The BBS's local session (COM0: in DOOR.SYS) on the sysop's terminal: the sysop takes five
// minutes and locks the caller out; the drop file gets security 0 and the minutes left back.
TEST_F(KitDoor, ALockOutAndTheSysopsMinutesAreWrittenBackToTheDropFile) {
    std::string door_sys = harness::door_sys(plain());
    ASSERT_EQ(door_sys.rfind("COM1:\r\n38400\r\n", 0), 0u);
    door_sys.replace(0, 14, "COM0:\r\n0\r\n");
    start_with(LineKind::pty, "DOOR.SYS", door_sys);
    ASSERT_TRUE(shows("Kit menu", 10000)) << door->log();
    EXPECT_TRUE(shows("Security 50", 100, 25));
    door->send("\x1b[1;3B");  // Alt-Down as xterm sends it
    ASSERT_TRUE(shows("Time left   40 min", 2000, 25));
    door->send("\x1bL");
    EXPECT_EQ(door->wait_exit(5000), 2);

    std::string after;
    ASSERT_TRUE(dir.read("DOOR.SYS", after));
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = after.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(after.substr(at, end - at));
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines[14], "0") << "security";
    EXPECT_EQ(lines[18], "40") << "minutes left";
    EXPECT_EQ(lines[17], "2400") << "seconds left";
    EXPECT_EQ(lines[9], "Harriet Vole") << "the rest as it was";
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QW_HAS_ASAN 1
#endif
#endif
#ifndef QW_HAS_ASAN
#define QW_HAS_ASAN 0
#endif

// A door that crashes in a local session leaves the sysop's terminal usable: plain colours and
// a visible cursor below the screen, then the crash takes its course.
TEST_F(KitDoor, ACrashLeavesTheSysopsTerminalUsable) {
    rlimit no_core{0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
    start(LineKind::pty, "LocalMode\r\n");
    ASSERT_TRUE(shows("Kit menu", 10000)) << door->log();
    const std::size_t before = door->output().size();
    ASSERT_TRUE(door->signal(SIGSEGV));
    const int code = door->wait_exit(5000);
    EXPECT_NE(door->log().find("\x1b[0m\x1b[?25h\x1b[25;1H\r\n", before), std::string::npos);
#if defined(__SANITIZE_ADDRESS__) || QW_HAS_ASAN
    EXPECT_NE(door->log().find("AddressSanitizer", before), std::string::npos)
        << "the sanitizer's handler still reports";
    EXPECT_NE(code, 0);
#else
    EXPECT_EQ(code, 128 + SIGSEGV);
#endif
}

// IAC sequences as a telnet client sends them, each written on its own.
void send_pieces(DoorProcess& d, std::initializer_list<std::string> pieces) {
    for (const std::string& p : pieces) {
        ASSERT_TRUE(d.send(p));
        d.settle(30, 100);
    }
}

std::size_t count(const std::string& hay, const std::string& needle) {
    std::size_t n = 0;
    for (std::size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(KitDoor, TelnetCallerNegotiationNeverReachesTheKeysAnd0xFFIsDoubled) {
    start(LineKind::socket);
    to_menu();
    const std::string will_echo = "\xFF\xFB\x01";
    EXPECT_EQ(door->raw_log().find(will_echo), 0u) << "the door asks first";
    EXPECT_NE(door->raw_log().find("Kit menu\xFF\xFF" "ready"), std::string::npos);
    EXPECT_NE(door->log().find(kMenu), std::string::npos) << "one 0xFF for the caller";

    // The caller agrees to everything the door asked, split at awkward places.
    send_pieces(*door, {"\xFF", std::string("\xFD\x01\xFF\xFD", 4), std::string("\x03\xFF\xFB\x03\xFF", 5),
                       std::string("\xFD\x00\xFF\xFB\x00", 5)});
    std::size_t from = door->log().size();
    door->send("A");
    ASSERT_TRUE(door->wait_for("  -> ", 5000, from)) << door->log().substr(from);
    // A window size report and a terminal-type offer in the middle of the typing; CR LF.
    send_pieces(*door, {"he", std::string("\xFF\xFA\x1F\x00\x50", 5), std::string("\x00\x19\xFF", 3),
                       std::string("\xF0llo\xFF", 5), std::string("\xFB\x18\r", 3), "\n"});
    from = door->log().size();
    ASSERT_TRUE(door->wait_for("  -> ", 5000, door->log().find("hello"))) << door->log();
    send_pieces(*door, {std::string("x\r", 2), std::string("\0", 1)});
    ASSERT_TRUE(door->wait_for("Your Choice: ", 5000, from)) << door->log().substr(from);
    door->send("1");
    ASSERT_TRUE(door->wait_for("[Y/N/A] ", 5000, from));
    door->send("Y");
    ASSERT_TRUE(door->wait_for("SmAcK A KeY", 5000, from));
    door->send(" ");
    ASSERT_TRUE(door->wait_for("Kit menu", 5000, from));
    door->send("Q");
    EXPECT_EQ(door->wait_exit(5000), 10);

    std::string bytes;
    ASSERT_TRUE(dir.read("QUIPWALL.DAT", bytes));
    fileStruct wall{};
    ASSERT_EQ(bytes.size(), sizeof wall);
    std::memcpy(&wall, bytes.data(), sizeof wall);
    ASSERT_EQ(wall.numOfRecs, 1);
    EXPECT_STREQ(wall.line1[1], "hello");
    EXPECT_STREQ(wall.line2[1], "x");

    // Answers to the door's own requests are not answered again; the offer of a terminal type
    // is taken once.
    EXPECT_EQ(count(door->raw_log(), will_echo), 1u);
    EXPECT_EQ(count(door->raw_log(), "\xFF\xFD\x03"), 1u);
    EXPECT_EQ(count(door->raw_log(), "\xFF\xFD\x18"), 1u);
}

}  // namespace

namespace {

// Some BBS software writes a rate of 0 for its telnet callers: the socket handed over still
// makes the caller remote, so the menu goes down the socket.
TEST_F(KitDoor, TelnetCallerWithRateZeroIsServedOnTheSocket) {
    std::string door32 = harness::door32_sys(plain(), DoorOptions{}.socket_fd);
    ASSERT_NE(door32.find("\r\n38400\r\n"), std::string::npos);
    door32.replace(door32.find("\r\n38400\r\n"), 9, "\r\n0\r\n");
    start_with(LineKind::socket, "DOOR32.SYS", door32);
    to_menu();
    door->send("Q");
    EXPECT_EQ(door->wait_exit(5000), 10);
}

}  // namespace
