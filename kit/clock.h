// Time for the kit: a monotonic clock in milliseconds, the PC's 18.2 Hz tick count derived from
// it, and the time of day with hundredths. Tests replace the clock with one they drive.
#pragma once

#include <cstdint>

struct dostime_t {
    unsigned char hour;
    unsigned char minute;
    unsigned char second;
    unsigned char hsecond;
};

namespace kit {

std::uint64_t now_ms();            // monotonic
unsigned long clock_ticks();       // 18.2 Hz ticks since midnight of the time of day
void gettime(dostime_t* t);        // time of day

// A clock of the test's own: monotonic milliseconds and the time of day in milliseconds after
// midnight. Null functions restore the real clocks.
void set_test_clock(std::uint64_t (*monotonic_ms)(), std::uint64_t (*day_ms)());

}  // namespace kit
