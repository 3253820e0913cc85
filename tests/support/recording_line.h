// A caller's line that records every byte sent and feeds keys, and a clock the caller drives:
// shared by the unit tests and the fuzz targets, so it needs no test framework.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "kit/line.h"

class FakeLine : public kit::Line {
public:
    std::string sent;       // every byte the door sent, in order
    std::string incoming;   // bytes the caller has typed and the door has not read
    // Keys a person types later, each after a pause behind the one before it: it arrives once
    // the door has read everything before it and PERSON_PAUSE_MS have passed on the clock.
    std::deque<std::string> typed_later;
    static constexpr std::uint64_t PERSON_PAUSE_MS = 150;
    bool all_read() const { return incoming.empty() && typed_later.empty(); }
    // How long until typed_later's next keys arrive, should the door wait; UINT64_MAX for none.
    std::uint64_t next_typed_in_ms() const;
    bool connected = true;
    int writes = 0;         // calls of write(), for counting system calls

    kit::ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) override;
    bool write(const unsigned char* buf, std::size_t n) override;
    bool carrier() override { return connected; }
    void hangup() override { connected = false; hung_up = true; }
    void purge_input() override {
        incoming.clear();
        typed_later.clear();
    }
    void purge_output() override { ++output_purges; }
    int input_fd() const override { return -1; }
    bool hung_up = false;
    int output_purges = 0;  // calls of purge_output(): queued output the line was told to drop

private:
    std::uint64_t pause_from_ = 0;  // when the door had read everything before typed_later's next
};

// The test clock: both clocks move only when the test says so (or when the door waits idle
// with nothing to read, which moves them by the wait's length).
namespace test_clock {
void install(std::uint64_t day_ms_start = 12 * 3600 * 1000ull);
void advance(std::uint64_t ms);
void remove();
}  // namespace test_clock

// od_exit inside a test session throws DoorExit, which the test can expect.
struct DoorExit {
    int errorlevel;
};
namespace test_exit {
void install();  // from now on od_exit throws DoorExit instead of ending the process
void remove();
}  // namespace test_exit

// A kit session on a new FakeLine with the test clock, od_exit throwing and idle waits moving
// the clock; the line is owned by the session until recorded_session_end.
FakeLine* recorded_session_begin();
// The same on a line of the caller's own kind (a FakeLine that checks what the kit asks of it).
FakeLine* recorded_session_begin(std::unique_ptr<FakeLine> line);
// A kit session on a line of any kind with the test clock and od_exit throwing, whose idle
// waits are the kernel's own: they poll the line's real descriptors.
void clocked_session_begin(std::unique_ptr<kit::Line> line);
// Ends a session of either kind and takes the test clock and hooks away.
void recorded_session_end();
