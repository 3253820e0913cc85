// The caller-facing output paths: time per call, bytes each puts on the line and heap
// allocations made while they run (there should be none), for an ANSI and an AVATAR caller.
// Reports, asserts nothing.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "door/doorkit.h"
#include "kit/line.h"
#include "kit/session.h"
#include "wall/quipwall.h"

namespace {

// Raised by the replaced operator new below, so it counts heap requests made through new and not
// direct malloc calls. measure() works with the difference between two readings.
std::size_t allocations = 0;

// A connected caller who reads everything at once and never types.
class NullLine : public kit::Line {
public:
    // A running total that is never reset; measure() subtracts the value it read at the start.
    std::size_t bytes = 0;
    kit::ReadResult read(unsigned char*, std::size_t, std::size_t& n) override {
        n = 0;
        return kit::ReadResult::nothing;
    }
    bool write(const unsigned char*, std::size_t n) override {
        bytes += n;
        return true;
    }
    bool carrier() override { return true; }
    void hangup() override {}
    int input_fd() const override { return -1; }
};

// Borrowed: the session owns the line once main() has moved it in, so this may be used only until
// test_session_end().
NullLine* line = nullptr;

using clock_type = std::chrono::steady_clock;

// Runs body(i) for i from 0 to calls - 1, so that a body can vary its output from call to call.
template <typename Body>
void measure(const char* what, int calls, Body body) {
    // Sends what earlier work left waiting, so that its bytes are not charged to this measurement.
    kit::tx_flush();
    const std::size_t bytes0 = line->bytes;
    const std::size_t alloc0 = allocations;
    const auto t0 = clock_type::now();
    for (int i = 0; i < calls; ++i) body(i);
    // Output may still be waiting after the last call. Flushing before the clock and the byte
    // count are read includes it in both: 0.02 s for 20000 calls prints as 1.00 us/call.
    kit::tx_flush();
    const double secs = std::chrono::duration<double>(clock_type::now() - t0).count();
    std::printf("%-40s %9.2f us/call %8.1f bytes/call %6zu allocations\n", what,
                secs * 1e6 / calls, static_cast<double>(line->bytes - bytes0) / calls,
                allocations - alloc0);
}

void run_all(const char* kind) {
    std::printf("-- %s caller\n", kind);
    // Static storage lets the lambda below use the lines without a capture.
    static char line1[LINE_SIZE], line2[LINE_SIZE];
    std::snprintf(line1, LINE_SIZE, "|12|Hello |4|World, |14|this |10|is |11|a "
                                             "|13|colourful |9|line of the wall that fills it");
    std::snprintf(line2, LINE_SIZE, "and a second line in one colour, as most are....");
    row = 5;
    measure("printLine, a two-line message", 20000,
            [](int) { printLine(line1, line2, 7); });
    measure("od_printf, prompt with colour words", 20000, [](int) {
        od_printf("`red`1 `cyan`- `red`A`cyan`dd A Message `bright white`%s", "ANONYMOUS");
    });
    measure("od_printf, text without codes", 20000,
            [](int i) { od_printf("Message %d of the wall\n\r", i); });
    // The mask walks through all 256 attribute values, and two calls in a row never ask for the
    // same one.
    measure("od_set_attrib, changing colour", 200000, [](int i) { od_set_attrib(i & 0xFF); });
    // Row and column both move on every call: i = 23 gives row 1, column 24.
    measure("od_set_cursor", 200000, [](int i) { od_set_cursor(i % 23 + 1, i % 80 + 1); });
    measure("od_putch", 200000, [](int i) { od_putch('a' + i % 26); });
    measure("od_repeat, a 71-cell rule", 20000, [](int) { od_repeat('\xc4', 71); });
    measure("od_clr_line", 20000, [](int) { od_clr_line(); });
}

}  // namespace

// A request for 0 bytes asks malloc for 1, because malloc(0) may return null and operator new must
// not. When memory runs out the program aborts instead of throwing.
void* operator new(std::size_t n) {
    ++allocations;
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    std::abort();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main() {
    auto owned = std::make_unique<NullLine>();
    // Taken before the move, which leaves owned empty.
    line = owned.get();
    kit::test_session_begin(std::move(owned));
    od_control.user_ansi = TRUE;
    run_all("ANSI");
    od_control.user_avatar = TRUE;
    run_all("AVATAR");
    kit::test_session_end();
    return 0;
}
