// The caller's lines on real descriptors: the serial line on a pseudo-terminal pair, standard
// I/O on pipes with a slow reader, and the telnet socket line on a socket pair and on a
// loopback TCP connection as a BBS hands it over.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "kit/kernel.h"
#include "kit/line_kinds.h"
#include "kit/control.h"
#include "kit/session.h"
#include "tests/support/recording_line.h"

namespace {

// Reads what arrives on fd within timeout_ms.
std::string drain(int fd, int timeout_ms = 200) {
    // The timeout restarts with each chunk, so the wait ends after timeout_ms of silence, not
    // after that long in total. A read of 0 or an error, such as a pty or socket gives once its
    // far end is gone, ends it too, and what came before is still returned.
    std::string got;
    char buf[4096];
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, timeout_ms) > 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    return got;
}

// Polls the line up to 50 times, sleeping 5 ms after each empty read, so a quiet line costs about
// a quarter of a second. Bytes are appended before the result is looked at, so whatever count came
// with a lost carrier is kept. The last result goes to the caller only when asked for.
std::string read_line(kit::Line& line, kit::ReadResult* last = nullptr) {
    std::string got;
    unsigned char buf[256];
    std::size_t n = 0;
    kit::ReadResult r;
    for (int i = 0; i < 50; ++i) {
        r = line.read(buf, sizeof buf, n);
        got.append(reinterpret_cast<char*>(buf), n);
        if (r == kit::ReadResult::carrier_lost) break;
        if (r == kit::ReadResult::nothing) poll(nullptr, 0, 5);
    }
    if (last) *last = r;
    return got;
}

// Opens a pseudo-terminal master and finds the name of its slave. The name stays empty if a step
// fails, which is what the tests check before they go on.
struct Pty {
    int master = -1;
    std::string slave;
    Pty() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0) slave = ptsname(master);
    }
    ~Pty() {
        // A test that has closed the master itself sets it to -1, so that the number is not closed
        // a second time after it may have been given to another file.
        if (master >= 0) close(master);
    }
};

TEST(KitSerialLine, OnAPseudoTerminalPair) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    // O_NOCTTY keeps the pty from becoming the test process's controlling terminal. Terminal
    // settings belong to the device, so this second descriptor sees what the line sets through its
    // own.
    int watcher = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);  // to read the settings
    ASSERT_GE(watcher, 0);
    {
        int fd = kit::open_serial_device(pty.slave.c_str());
        ASSERT_GE(fd, 0);
        kit::SerialLine line(fd, true, 19200);
        termios t{};
        tcgetattr(watcher, &t);
        EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B19200));
        EXPECT_FALSE(t.c_lflag & (ECHO | ICANON | ISIG)) << "raw";
        EXPECT_FALSE(t.c_oflag & OPOST) << "bytes out as sent";

        // The array also holds the literal's closing NUL; the length 5 below leaves it out. Line
        // feed, return and 0xFF are the bytes that output processing or telnet would change.
        const unsigned char hello[] = "hi\n\r\xFF";
        EXPECT_TRUE(line.write(hello, 5));
        EXPECT_EQ(drain(pty.master), "hi\n\r\xFF") << "no telnet, no translation";
        ASSERT_EQ(write(pty.master, "abc\r", 4), 4);
        EXPECT_EQ(read_line(line), "abc\r");
        EXPECT_TRUE(line.carrier()) << "modem lines of a pty cannot be read: carrier stays";

        // The pty hangs up when its master goes, and read_line then sees the lost carrier. The -1
        // tells the destructor that there is nothing left to close.
        close(watcher);
        watcher = -1;
        close(pty.master);
        pty.master = -1;
        kit::ReadResult r;
        read_line(line, &r);
        EXPECT_EQ(r, kit::ReadResult::carrier_lost) << "the other side hung up";
        EXPECT_FALSE(line.carrier());
    }
}

TEST(KitSerialLine, SettingsComeBackWhenTheLineGoes) {
    Pty pty;
    ASSERT_FALSE(pty.slave.empty());
    int watcher = open(pty.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(watcher, 0);
    termios before{};
    // Taken before the serial device is opened, so nothing the line does can have touched it yet.
    tcgetattr(watcher, &before);
    {
        // The line lives only inside this block. Its destructor has run by the time the settings
        // are read again, so the comparison is of the state after the line, not during it.
        kit::SerialLine line(kit::open_serial_device(pty.slave.c_str()), true, 2400);
    }
    termios after{};
    tcgetattr(watcher, &after);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    close(watcher);
}

TEST(KitSerialLine, OnlyTerminalsOpen) {
    // This device exists and opens, but it is no terminal; the next path does not exist at all.
    // Both give the same -1.
    EXPECT_EQ(kit::open_serial_device("/dev/null"), -1);
    EXPECT_EQ(kit::open_serial_device("/nonexistent/ttyS9"), -1);
}

TEST(KitStdioLine, ASlowReaderGetsEverythingInOrderAndEndOfInputIsLostCarrier) {
    int to_caller[2];
    int from_caller[2];
    ASSERT_EQ(pipe(to_caller), 0);
    ASSERT_EQ(pipe(from_caller), 0);
    // The smallest pipe is one page. With 4096 bytes of room for 200000 bytes of text, the write
    // cannot finish without waiting for the reader many times over.
    fcntl(to_caller[1], F_SETPIPE_SZ, 4096);
    std::string text;
    // The letters A to W repeat every 23 bytes, which divides neither the 512-byte reads nor the
    // 4096-byte pipe. A lost, doubled or swapped block therefore shifts the pattern and shows in
    // the comparison.
    for (int i = 0; i < 200000; ++i) text += static_cast<char>('A' + i % 23);
    std::string got;
    std::thread caller([&] {
        char buf[512];
        ssize_t n;
        // The thread runs until read returns 0, which happens once the write end is closed below.
        // It alone touches the string until the join.
        while ((n = read(to_caller[0], buf, sizeof buf)) > 0) {
            got.append(buf, static_cast<std::size_t>(n));
            // With full reads the remainder falls under 512 about once in 8192 bytes, so the
            // reader sleeps 1 ms some 24 times over the text. A timeout of 0 returns at once.
            poll(nullptr, 0, got.size() % 8192 < 512 ? 1 : 0);
        }
    });
    {
        kit::FdLine line(from_caller[0], to_caller[1]);
        EXPECT_TRUE(line.write(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
        ASSERT_EQ(write(from_caller[1], "key", 3), 3);
        EXPECT_EQ(read_line(line), "key");
        // Closing the only write end makes the line's next empty read an end of file, which the
        // line reports as lost carrier.
        close(from_caller[1]);
        kit::ReadResult r;
        read_line(line, &r);
        EXPECT_EQ(r, kit::ReadResult::carrier_lost);
        EXPECT_FALSE(line.carrier());
    }
    // Checked after the block, when the line is gone: a descriptor shared with another process
    // must not stay non-blocking, since that flag belongs to the open file and not to one process.
    EXPECT_FALSE(fcntl(to_caller[1], F_GETFL) & O_NONBLOCK) << "descriptor put back";
    // The line's end left this descriptor open. Closing it gives the reader its end of file;
    // without that the join would wait for ever.
    close(to_caller[1]);
    caller.join();
    EXPECT_EQ(got.size(), text.size());
    EXPECT_TRUE(got == text);
    close(to_caller[0]);
    close(from_caller[0]);
}

// A caller whose terminal takes nothing more: the flush waits in poll, the kernel's watches
// still run, and inactivity ends the session from inside the stalled write.
TEST(KitStdioLine, AStalledReaderDoesNotStopTheWatches) {
    int keys[2];
    int screen[2];
    ASSERT_EQ(pipe(keys), 0);
    ASSERT_EQ(pipe(screen), 0);
    // Nobody reads this pipe, so the 100000 bytes below stall after the first page and the flush
    // can end only through a watch.
    fcntl(screen[1], F_SETPIPE_SZ, 4096);
    test_exit::install();
    kit::test_session_begin(std::make_unique<kit::FdLine>(keys[0], screen[1]));
    // In seconds, as the bounds on the waited time below show.
    od_control.od_inactivity = 1;
    std::string text(100000, 'x');
    auto t0 = std::chrono::steady_clock::now();
    // Stays -1 if no DoorExit arrives, which the comparison with 4 then reports.
    int ended_with = -1;
    try {
        kit::tx_send(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        kit::tx_flush();
    } catch (const DoorExit& e) {
        ended_with = e.errorlevel;
    }
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(ended_with, 4) << "ended by inactivity, errorlevel 4";
    // The lower bound is a little under the second, to allow for clock steps. The upper one leaves
    // room for a busy machine and still catches a wait that the watch did not end.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(3000));
    EXPECT_FALSE(kit::line_current()->carrier()) << "hung up";
    kit::test_session_end();  // the hang-up closed keys[0] and screen[1]
    test_exit::remove();
    close(keys[1]);
    close(screen[0]);
}

TEST(KitStdioLine, WriteToAVanishedReaderIsLostCarrierNotASignal) {
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    // With no reader left a write fails with EPIPE, and raises SIGPIPE, whose default action would
    // end the whole test program.
    close(p[0]);
    struct sigaction ign {}, old {};
    ign.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ign, &old);  // as od_init sets it
    {
        // This line has no input, hence the -1; the lost carrier must be learned from the write
        // alone.
        kit::FdLine line(-1, p[1]);
        const unsigned char x[] = "x";
        EXPECT_FALSE(line.write(x, 1));
        EXPECT_FALSE(line.carrier());
    }
    // Signal handling belongs to the whole process, so the earlier disposition is put back for the
    // tests that follow.
    sigaction(SIGPIPE, &old, nullptr);
    close(p[1]);
}

TEST(KitSocketLine, NegotiatesFiltersAndDoubles0xFF) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    using namespace kit::telnet;
    {
        kit::SocketLine line(sv[0]);
        std::string asked = drain(sv[1]);
        // Five requests of three bytes: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO
        // SUPPRESS-GO-AHEAD, DO BINARY. BINARY is option 0, so the string holds NUL bytes and
        // needs its length of 15 spelled out.
        EXPECT_EQ(asked, std::string("\xFF\xFB\x01\xFF\xFB\x03\xFF\xFB\x00\xFF\xFD\x03\xFF\xFD\x00", 15));

        // The caller agrees, asks for LINEMODE, and types, the commands split across writes.
        std::string in = std::string("\xFF\xFD\x01\xFF\xFD\x03\xFF\xFB\x03\xFF\xFD\x00\xFF\xFB", 14);
        // The 14 bytes are four whole commands and the first two bytes of a fifth, WILL without
        // its option. The line must keep that state between reads, as the next write begins with
        // the option byte.
        ASSERT_EQ(write(sv[1], in.data(), in.size()), static_cast<ssize_t>(in.size()));
        std::string got = read_line(line);
        ASSERT_EQ(write(sv[1], "\x00\xFF\xFD", 3), 3);
        got += read_line(line);
        // 0x22 completes the DO left open by the write before. Then come a key and a return with
        // line feed, of which only the return is delivered.
        ASSERT_EQ(write(sv[1], "\x22q\r\n", 4), 4);
        got += read_line(line);
        EXPECT_EQ(got, "q\r");
        EXPECT_EQ(drain(sv[1]), "\xFF\xFC\x22") << "only LINEMODE is answered: a refusal";
        EXPECT_TRUE(line.telnet().we_do(OPT_BINARY));

        const unsigned char out[] = {'a', 0xFF, 'b'};
        EXPECT_TRUE(line.write(out, 3));
        // The 0xFF goes out doubled, so three bytes become four. The literal is split because a b
        // right after the escape would be read as one more hex digit.
        EXPECT_EQ(drain(sv[1]), "a\xFF\xFF" "b");

        // Only the caller's sending side is closed, which the line reads as end of input.
        shutdown(sv[1], SHUT_WR);
        kit::ReadResult r;
        read_line(line, &r);
        EXPECT_EQ(r, kit::ReadResult::carrier_lost);
    }
    close(sv[1]);
}

TEST(KitSocketLine, HangUpShutsTheConnection) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    kit::SocketLine line(sv[0]);
    // Takes the opening telnet requests off the socket, so that the read below meets the end of
    // the stream and not those bytes.
    drain(sv[1]);
    line.hangup();
    EXPECT_FALSE(line.carrier());
    char c;
    EXPECT_EQ(read(sv[1], &c, 1), 0) << "the caller sees the end";
    close(sv[1]);
}

// A loopback TCP connection: the BBS's end, handed to the door, and the caller's; the
// caller's receive buffer is small, as a distant caller's window is.
struct TcpPair {
    // Both stay -1 until their step succeeds; the fixture checks door before a test uses it.
    int door = -1, caller = -1;
    TcpPair() {
        const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The port is left 0, so the kernel picks a free one. getsockname then writes it into
        // addr, which the connect below uses.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            listen(listener, 1) != 0 || getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            return;
        caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 2048;
        // Set before connect, because the window the caller offers is worked out from the buffer
        // when the connection is made.
        setsockopt(caller, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // One thread can do both ends: the kernel completes the connection in the listener's
        // backlog before accept4 is called.
        if (connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        close(listener);
    }
    ~TcpPair() {
        // Only the caller's end is closed here; the door's end is handed to a SocketLine by the
        // tests.
        if (caller >= 0) close(caller);
    }
    int option(int level, int name) const {
        // Still -1 if the query fails, so a failure is not taken for an option that is off.
        int value = -1;
        socklen_t len = sizeof value;
        getsockopt(door, level, name, &value, &len);
        return value;
    }
};

class KitTcpLine : public ::testing::Test {
protected:
    void SetUp() override {
        saved_baud = od_control.baud;
        // Set before a test makes its line, since the bound on the queue comes from the session's
        // rate: 38400 bits a second at 10 bits a byte is 3840 bytes.
        od_control.baud = 38400;
        ASSERT_GE(tcp.door, 0);
    }
    void TearDown() override { od_control.baud = saved_baud; }
    TcpPair tcp;
    std::uint32_t saved_baud = 0;
};

TEST_F(KitTcpLine, AnInheritedSocketSendsEachWriteAtOnce) {
    EXPECT_EQ(tcp.option(IPPROTO_TCP, TCP_NODELAY), 0) << "as the BBS hands it over";
    kit::SocketLine line(tcp.door);
    EXPECT_NE(tcp.option(IPPROTO_TCP, TCP_NODELAY), 0);
    EXPECT_EQ(line.queue_bound(), 3840u) << "a second at 38400 bps";
}

TEST_F(KitTcpLine, WhatTheConnectionHoldsStaysWithinTheBound) {
    kit::SocketLine line(tcp.door);
    drain(tcp.caller);  // the telnet wishes
    // The caller takes 2 KiB every 50 ms, far less than loopback could carry.
    std::string got;
    // At 2 KiB a turn the 24000 bytes need at least 12 turns, about 0.6 seconds. The limit of 200
    // turns ends the thread after some 10 seconds if bytes go missing, so the join cannot hang.
    std::thread reader([&] {
        char buf[2048];
        for (int i = 0; i < 200 && got.size() < 24000; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const ssize_t n = recv(tcp.caller, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) got.append(buf, static_cast<std::size_t>(n));
        }
    });
    const std::string text(24000, 'x');
    EXPECT_TRUE(line.write(reinterpret_cast<const unsigned char*>(text.data()), text.size()));
    int held = 0;
    // SIOCOUTQ counts the bytes in the send queue that the caller has not yet acknowledged. It is
    // asked right after the write returns, while the reader is still slow.
    ioctl(tcp.door, SIOCOUTQ, &held);
    EXPECT_LE(static_cast<std::size_t>(held), line.queue_bound())
        << "once the line took the last bytes, the connection held no more than the bound";
    // The string belongs to the reader thread until here; only after the join may it be compared.
    reader.join();
    EXPECT_EQ(got, text);
}

TEST(KitUnixSocketLine, HasNoTcpBound) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    {
        kit::SocketLine line(sv[0]);
        // The bound is for TCP connections only; on a UNIX socket pair the line reports 0.
        EXPECT_EQ(line.queue_bound(), 0u) << "its send queue's size bounds it, as before";
    }
    close(sv[1]);
}

}  // namespace
