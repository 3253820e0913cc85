// How the kernel reads a line on a descriptor: only when a poll has seen input (no read that
// finds nothing while the door draws a screen or waits), and never more than the key buffer can
// take, so that a paste longer than the buffer waits in the line instead of losing keys; the
// sysop's console keys alike.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "door/doorkit.h"
#include "kit/console.h"
#include "kit/kernel.h"
#include "kit/keybuf.h"
#include "kit/line_kinds.h"
#include "kit/session.h"
#include "tests/support/door_test.h"

namespace {

// A standard-I/O line on pipes that counts its reads (each one a read system call).
class CountingLine : public kit::FdLine {
public:
    CountingLine(int in, int out, int& reads) : FdLine(in, out), reads_(reads) {}
    kit::ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) override {
        ++reads_;
        return FdLine::read(buf, cap, n);
    }

private:
    int& reads_;
};

struct Pipe {
    int fd[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fd, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) close(f);
    }
    void put(const std::string& s) const {
        ASSERT_EQ(write(fd[1], s.data(), s.size()), static_cast<ssize_t>(s.size()));
    }
};

// A session on the pipes with the test clock, so that no look is due by time alone, and the
// kernel's own waits (no idle hook): they poll the real descriptors.
class LineReads : public ::testing::Test {
protected:
    void SetUp() override {
        clocked_session_begin(std::make_unique<CountingLine>(keys.fd[0], screen.fd[1], reads));
        od_control.od_inactivity = 0;
    }
    void TearDown() override {
        kit::console_detach();
        recorded_session_end();
    }
    std::string take_all_keys() {
        std::string got;
        while (kit::key_waiting()) got += static_cast<char>(kit::get_char());
        return got;
    }
    // Reads keys as a prompt does until count have come.
    std::string get_keys(std::size_t count) {
        std::string got;
        while (got.size() < count) got += static_cast<char>(od_get_key(TRUE));
        return got;
    }
    Pipe keys, screen;
    int reads = 0;
};

std::string paste(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('!' + i % 90);
    return s;
}

TEST_F(LineReads, NothingIsReadUntilAPollHasSeenInput) {
    od_kernel();  // what the line held before the session is looked for once
    reads = 0;
    for (int i = 0; i < 1000; ++i) od_kernel();
    EXPECT_EQ(reads, 0) << "the kernel's runs between waits read nothing";

    keys.put("k");
    kit::idle_wait(1000);
    od_kernel();
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(take_all_keys(), "k");

    // A key that comes while the door only sends is seen once the next buffer has gone out.
    keys.put("z");
    const std::string text(3000, 'x');
    kit::tx_send(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    od_kernel();
    EXPECT_EQ(take_all_keys(), "z");
    EXPECT_EQ(reads, 2);
    for (int i = 0; i < 1000; ++i) od_kernel();
    kit::tx_send(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    od_kernel();
    EXPECT_EQ(reads, 2) << "a look after a buffer went out, but no read when nothing came";
}

TEST_F(LineReads, APasteLongerThanTheKeyBufferWaitsInTheLine) {
    const std::string text = paste(2000) + "\r";
    keys.put(text);
    od_kernel();
    EXPECT_EQ(kit::key_room(), 0u) << "the buffer is filled";
    EXPECT_EQ(get_keys(text.size()), text) << "every key, in order";
    // A read per half buffer (127 keys) once the buffer is full, not one per key taken.
    EXPECT_LE(reads, static_cast<int>(2 + text.size() / 127));
    EXPECT_FALSE(kit::key_waiting());
}

TEST_F(LineReads, TheSysopsPasteWaitsInTheConsoleAlike) {
    Pipe console;
    const int shown = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(shown, 0);
    kit::console_attach(console.fd[0], shown);
    const std::string text = paste(2000) + "\r";
    console.put(text);
    std::string got;
    while (got.size() < text.size()) {
        got += static_cast<char>(od_get_key(TRUE));
        ASSERT_EQ(od_control.od_last_input, 1) << "a local key";
    }
    EXPECT_EQ(got, text);
    close(shown);
}

TEST_F(LineReads, EndOfInputIsLostCarrierAfterTheKeysBeforeIt) {
    keys.put("bye");
    close(keys.fd[1]);
    keys.fd[1] = -1;
    EXPECT_EQ(get_keys(3), "bye");
    try {
        od_get_key(TRUE);
        ADD_FAILURE() << "the session goes on";
    } catch (const DoorExit& e) {
        EXPECT_EQ(e.errorlevel, 1);
    }
}

}  // namespace
