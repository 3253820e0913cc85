// Unit-test support: a caller's line that records every byte sent and feeds keys, a clock the
// test drives, and a fixture that opens a kit session on them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/doorkit.h"
#include "kit/line.h"

class FakeLine : public kit::Line {
public:
    std::string sent;       // every byte the door sent, in order
    std::string incoming;   // bytes the caller has typed and the door has not read
    bool connected = true;
    int writes = 0;         // calls of write(), for counting system calls

    kit::ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) override;
    bool write(const unsigned char* buf, std::size_t n) override;
    bool carrier() override { return connected; }
    void hangup() override { connected = false; hung_up = true; }
    void purge_input() override { incoming.clear(); }
    int input_fd() const override { return -1; }
    bool hung_up = false;
};

// The test clock: both clocks move only when the test says so (or when the door waits idle
// with nothing to read, which moves them by the wait's length).
namespace test_clock {
void install(std::uint64_t day_ms_start = 12 * 3600 * 1000ull);
void advance(std::uint64_t ms);
void remove();
}  // namespace test_clock

// A door session on a FakeLine; terminal kind set per test. od_exit inside a test throws
// DoorExit, which the test can expect.
struct DoorExit {
    int errorlevel;
};

class DoorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    void ansi() { od_control.user_ansi = TRUE; od_control.user_avatar = FALSE; }
    void avatar() { od_control.user_ansi = TRUE; od_control.user_avatar = TRUE; }
    void ascii() { od_control.user_ansi = FALSE; od_control.user_avatar = FALSE; }
    // Everything sent since the last call (flushes the transmit buffer first).
    std::string take_sent();
    void type(const std::string& keys) { line->incoming += keys; }
    FakeLine* line = nullptr;
};
