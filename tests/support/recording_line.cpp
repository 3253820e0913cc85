// The recorded line, the driven clock and a session on them.
#include "tests/support/recording_line.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "door/open_windows.h"
#include "kit/clock.h"
#include "kit/kernel.h"
#include "kit/session.h"

// Runs a kit session with no real caller, clock or process exit: output is collected in a string,
// input comes from strings, and time moves only when a wait or a test advances it. Beginning a
// session installs the clock and hooks and hands the line to the kit; ending it takes them away
// again. Keys in typed_later depend on both halves: read() starts their pause on the test clock,
// and the idle hook asks the line how far it may advance before they are due.
std::uint64_t FakeLine::next_typed_in_ms() const {
    if (!incoming.empty() || typed_later.empty()) return UINT64_MAX;
    if (pause_from_ == 0) return PERSON_PAUSE_MS;
    const std::uint64_t since = kit::now_ms() - pause_from_;
    return since >= PERSON_PAUSE_MS ? 0 : PERSON_PAUSE_MS - since;
}

kit::ReadResult FakeLine::read(unsigned char* buf, std::size_t cap, std::size_t& n) {
    if (incoming.empty() && !typed_later.empty()) {
        // The pause starts at the first read that finds everything before it consumed. If that is
        // at 1000 ms, the keys arrive with the first read at 1150 or later.
        if (pause_from_ == 0) pause_from_ = kit::now_ms();
        if (kit::now_ms() - pause_from_ >= PERSON_PAUSE_MS) {
            incoming = typed_later.front();
            typed_later.pop_front();
            // Cleared so that the next keys wait out a full pause of their own.
            pause_from_ = 0;
        }
    }
    n = std::min(cap, incoming.size());
    std::memcpy(buf, incoming.data(), n);
    incoming.erase(0, n);
    // Bytes already typed are handed over even after a hang-up; the lost carrier is reported only
    // once none are left.
    if (n > 0) return kit::ReadResult::data;
    return connected ? kit::ReadResult::nothing : kit::ReadResult::carrier_lost;
}

bool FakeLine::write(const unsigned char* buf, std::size_t n) {
    ++writes;
    sent.append(reinterpret_cast<const char*>(buf), n);
    // The bytes are recorded even when the line is down, and the result then says the write
    // failed.
    return connected;
}

namespace {
// Starts above 0 because FakeLine uses 0 in pause_from_ for "no pause running".
std::uint64_t mono_ms = 1000;
std::uint64_t day_ms = 0;
std::uint64_t read_mono() { return mono_ms; }
// Wraps at midnight, so a test can advance past it: 86,400,000 ms reads as 0.
std::uint64_t read_day() { return day_ms % (24 * 3600 * 1000ull); }
FakeLine* recorded_line = nullptr;  // the session's line, whose typed keys may end a wait
// A wait ends when its time is up, or earlier when the keys a person types later come due.
void idle_advances_clock(int timeout_ms) {
    std::uint64_t ms = timeout_ms > 0 ? static_cast<std::uint64_t>(timeout_ms) : 1;
    // A wait of 1000 ms with keys due in 150 moves the clock by 150. At least 1 ms passes, so a
    // loop that waits for keys already due still makes progress.
    if (recorded_line != nullptr) ms = std::max<std::uint64_t>(1, std::min(ms, recorded_line->next_typed_in_ms()));
    test_clock::advance(ms);
}
[[noreturn]] void exit_throws(int errorlevel) { throw DoorExit{errorlevel}; }
}  // namespace

namespace test_clock {
void install(std::uint64_t day_ms_start) {
    mono_ms = 1000;
    day_ms = day_ms_start;
    kit::set_test_clock(read_mono, read_day);
}
void advance(std::uint64_t ms) {
    mono_ms += ms;
    day_ms += ms;
}
void remove() { kit::set_test_clock(nullptr, nullptr); }
}  // namespace test_clock

namespace test_exit {
void install() { kit::set_exit_hook(exit_throws); }
void remove() { kit::set_exit_hook(nullptr); }
}  // namespace test_exit

namespace {
void session_begin(std::unique_ptr<kit::Line> line, void (*idle)(int)) {
    // The clock and hooks go in before the session begins, so its first time reading is already
    // the test's.
    test_clock::install();
    test_exit::install();
    kit::set_idle_hook(idle);
    kit::test_session_begin(std::move(line));
}
}  // namespace

FakeLine* recorded_session_begin() { return recorded_session_begin(std::make_unique<FakeLine>()); }

FakeLine* recorded_session_begin(std::unique_ptr<FakeLine> fake) {
    // Taken before the move, after which fake is empty and the session owns the line.
    FakeLine* line = fake.get();
    session_begin(std::move(fake), idle_advances_clock);
    recorded_line = line;
    return line;
}

void clocked_session_begin(std::unique_ptr<kit::Line> line) { session_begin(std::move(line), nullptr); }

void recorded_session_end() {
    // Cleared first, because ending the session destroys the line and the idle hook would
    // otherwise hold a dangling pointer. The hooks and clock go last, so they still serve while
    // the session closes.
    recorded_line = nullptr;
    od_window_discard_open();
    kit::test_session_end();
    kit::set_idle_hook(nullptr);
    test_exit::remove();
    test_clock::remove();
}
