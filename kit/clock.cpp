// The kit's clocks: monotonic milliseconds, the 18.2 Hz tick count and the time of day, each
// replaceable by a test's own clock.
#include "kit/clock.h"

#include <ctime>

namespace {
std::uint64_t (*test_monotonic)() = nullptr;
std::uint64_t (*test_day)() = nullptr;

std::uint64_t day_ms() {
    if (test_day) return test_day();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    time_t secs = ts.tv_sec;
    localtime_r(&secs, &local);
    return (static_cast<std::uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec) *
               1000 +
           static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}
}  // namespace

namespace kit {

std::uint64_t now_ms() {
    if (test_monotonic) return test_monotonic();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000 +
           static_cast<std::uint64_t>(ts.tv_nsec / 1000000);
}

// The PC's timer ticks 1193180 / 65536 times a second and starts from 0 at midnight.
unsigned long clock_ticks() { return static_cast<unsigned long>(day_ms() * 1193180ull / 65536000ull); }

void gettime(dostime_t* t) {
    std::uint64_t ms = day_ms();
    t->hour = static_cast<unsigned char>(ms / 3600000);
    t->minute = static_cast<unsigned char>(ms / 60000 % 60);
    t->second = static_cast<unsigned char>(ms / 1000 % 60);
    t->hsecond = static_cast<unsigned char>(ms / 10 % 100);
}

void set_test_clock(std::uint64_t (*monotonic_ms)(), std::uint64_t (*day)()) {
    test_monotonic = monotonic_ms;
    test_day = day;
}

}  // namespace kit
