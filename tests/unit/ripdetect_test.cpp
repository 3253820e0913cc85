// The RIP detection window on the test clock: it ends when the clock's second has moved on by
// two (58 ends at 0, 59 at 1), lasts more than one second and at most two, and an answer
// holding RIPSCRIP anywhere in what arrived sets user_rip.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "tests/support/door_test.h"
#include "wall/quipwall.h"

namespace {

class RipDetect : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ascii();
        od_control.user_rip = FALSE;
    }
    void TearDown() override {
        od_control.user_rip = FALSE;
        DoorTest::TearDown();
    }
    // Starts the clock at 12:34 and the given milliseconds, runs the window, and gives its
    // length in milliseconds and the second the clock shows at its end.
    void run_window(std::uint64_t ms_in_minute) {
        test_clock::install((12 * 3600 + 34 * 60) * 1000ull + ms_in_minute);
        const std::uint64_t began = kit::now_ms();
        detect_rip();
        lasted = kit::now_ms() - began;
        dostime_t end{};
        kit::gettime(&end);
        end_second = end.second;
    }
    std::uint64_t lasted = 0;
    int end_second = -1;
};

struct WindowCase {
    std::uint64_t start_ms;  // the time of day within its minute when the window opens
    int end_second;
};

TEST_F(RipDetect, TheWindowEndsTwoSecondsOnAndWrapsAtTheMinute) {
    const WindowCase cases[] = {
        {58000, 0}, {58990, 0}, {59000, 1}, {59500, 1}, {0, 2}, {30250, 32}, {57999, 59},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.start_ms);
        run_window(c.start_ms);
        EXPECT_EQ(end_second, c.end_second);
        EXPECT_GT(lasted, 1000u);
        EXPECT_LE(lasted, 2000u);
    }
}

TEST_F(RipDetect, TheQueryGoesToTheCaller) {
    run_window(10000);
    EXPECT_EQ(take_sent(), "\x1b[0!");
}

struct AnswerCase {
    const char* name;
    std::string typed;  // what arrives in the window
    char rip_before;
    char rip_after;
};

TEST_F(RipDetect, AnAnswerWithRipscripSetsRipAndNothingClearsIt) {
    const AnswerCase cases[] = {
        {"the terminal's answer", "RIPSCRIP015400", FALSE, TRUE},
        {"answer after keys the caller typed", std::string(40, 'x') + "RIPSCRIP015410", FALSE, TRUE},
        {"answer among the last fifteen", "abcRIPSCRIP", FALSE, TRUE},
        {"no answer", "", FALSE, FALSE},
        {"another terminal's answer", "\x1b[?1;0c", FALSE, FALSE},
        {"a cut answer", "RIPSCRI", FALSE, FALSE},
        {"the drop file's RIP stays without an answer", "", TRUE, TRUE},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        od_control.user_rip = c.rip_before;
        type(c.typed);
        run_window(20000);
        EXPECT_EQ(od_control.user_rip, c.rip_after);
        EXPECT_EQ(od_get_key(FALSE), 0) << "everything that arrived was taken by the window";
    }
}

}  // namespace
