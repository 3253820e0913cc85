// The kernel's watches on a recorded line with the test clock: inactivity (warned 10 s before,
// then errorlevel 4 with hang-up), the time limit (a notice, then 3), lost carrier (1), and the
// keys it moves into the key buffer.
#include <string>
#include <vector>

#include "kit/clock.h"
#include "kit/kernel.h"
#include "kit/keybuf.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"

namespace {

// Drives the kernel by moving a test clock and calling od_kernel, then looks at the bytes sent,
// the screen, the errorlevel and whether the line was hung up. The clock reads 1000 when a session
// begins, which is why end times can be checked to the millisecond. The later tests hook the idle
// wait to see how long a sleep is asked for, and read the status rows cell by cell.
class KernelTest : public DoorTest {
protected:
    // Runs the kernel as a key wait does until the session ends; returns the errorlevel.
    int wait_for_end(std::uint64_t max_ms) {
        std::uint64_t until = kit::now_ms() + max_ms;
        try {
            while (kit::now_ms() < until) {
                od_kernel();
                kit::idle_wait(1000);
            }
        } catch (const DoorExit& e) {
            return e.errorlevel;
        }
        return -1;
    }
    std::string screen_text() {
        std::string s;
        const screen_cell* cells = screen_cells();
        // Rows are joined without a break, so a phrase that wraps at the right edge is still
        // found; the status rows below SCREEN_TEXT_ROWS are left out.
        for (int i = 0; i < SCREEN_TEXT_ROWS * SCREEN_COLS; ++i) s += static_cast<char>(cells[i].ch);
        return s;
    }
};

TEST_F(KernelTest, InactivityWarnsTenSecondsBeforeThenHangsUpWith4) {
    od_control.od_inactivity = 30;
    // With 30 s allowed, the warning is due at 20000 ms and the end at 30000, and each is tried
    // from 100 ms before: 19900 quiet, 20000 warned, 29900 quiet, 30000 ended.
    test_clock::advance(19900);
    od_kernel();
    EXPECT_EQ(take_sent(), "");
    test_clock::advance(100);
    od_kernel();
    std::string warning = take_sent();
    EXPECT_NE(warning.find("10 seconds"), std::string::npos) << warning;
    EXPECT_NE(screen_text().find("Press a key"), std::string::npos);
    test_clock::advance(9900);
    od_kernel();
    EXPECT_EQ(take_sent(), "") << "warned once";
    test_clock::advance(100);
    EXPECT_THROW(
        try { od_kernel(); } catch (const DoorExit& e) {
            EXPECT_EQ(e.errorlevel, 4);
            // Rethrown after the check, or EXPECT_THROW would see no exception.
            throw;
        },
        DoorExit);
    EXPECT_TRUE(line->hung_up);
}

TEST_F(KernelTest, AKeyFromTheCallerRestartsTheInactivityClock) {
    od_control.od_inactivity = 30;
    test_clock::advance(25000);
    od_kernel();
    EXPECT_FALSE(take_sent().empty()) << "the warning";
    type("x");
    od_kernel();
    EXPECT_EQ(kit::get_char(), 'x');
    test_clock::advance(19000);
    od_kernel();
    EXPECT_EQ(take_sent(), "") << "a new warning only 20 s after the key";
    EXPECT_EQ(wait_for_end(60000), 4);
    // 1000 is the clock at the start and 25000 the time of the key: the warning sent before the
    // key has not shortened the new 30 s.
    EXPECT_EQ(kit::now_ms(), 1000u + 25000 + 30000) << "ended 30 s after the key, not later";
}

TEST_F(KernelTest, InactivityZeroIsOff) {
    od_control.od_inactivity = 0;
    // Ten minutes keep the time limit from ending the nine-minute wait, so it can't be mistaken
    // for the inactivity watch.
    od_control.user_timelimit = 10;
    EXPECT_EQ(wait_for_end(9 * 60000), -1);
}

TEST_F(KernelTest, TimeLimitCountsDownThenNoticeAndErrorlevel3) {
    od_control.od_inactivity = 0;
    od_control.user_timelimit = 2;
    // One millisecond short of a minute must not count; the next one takes the limit from 2 to 1.
    test_clock::advance(59999);
    od_kernel();
    EXPECT_EQ(od_control.user_timelimit, 2);
    test_clock::advance(1);
    od_kernel();
    EXPECT_EQ(od_control.user_timelimit, 1);
    EXPECT_EQ(wait_for_end(61000), 3);
    EXPECT_EQ(kit::now_ms(), 1000u + 120000);
    EXPECT_NE(take_sent().find("time for this call is used up"), std::string::npos);
    EXPECT_FALSE(line->hung_up);
}

TEST_F(KernelTest, LostCarrierEndsWith1WithoutHangUp) {
    line->connected = false;
    EXPECT_EQ(wait_for_end(1000), 1);
    EXPECT_FALSE(line->hung_up);
}

TEST_F(KernelTest, KeysReachTheBufferAndStopAndPauseKeysAreNoted) {
    struct Case {
        const char* keys;
        char control;
    };
    // The last stop or pause key decides, so sp gives p. A capital S is noted as a small s, and
    // ^C, ^K and ^X count as s too.
    for (Case c : {Case{"a", 0}, Case{"\x03", 's'}, Case{"\x0b", 's'}, Case{"\x18", 's'},
                   Case{"S", 's'}, Case{"xs", 's'}, Case{"P", 'p'}, Case{"sp", 'p'}}) {
        SCOPED_TRACE(c.keys);
        // Without this, the s noted for one case would let the next s case pass even if its key
        // went unnoticed.
        kit::clear_last_control_key();
        type(c.keys);
        od_kernel();
        EXPECT_EQ(kit::last_control_key(), c.control);
        std::string got;
        while (kit::key_waiting()) got += static_cast<char>(kit::get_char());
        EXPECT_EQ(got, c.keys);
        EXPECT_EQ(od_control.od_last_input, 0);
    }
}

// A line whose carrier is read from modem lines that no wait can see change.
class ModemLine : public FakeLine {
public:
    int carrier_poll_ms() const override { return 1000; }
};

int asked_wait = -1;

TEST_F(KernelTest, IdleWaitSleepsUntilTheNextWatchIsDue) {
    struct Case {
        const char* what;
        int inactivity;        // seconds, 0 for none
        std::uint64_t idle;    // ms since the session began, without a key
        int timeout;           // the caller's own limit, -1 for none
        int expected;
    };
    // The nearest deadline wins. 11 s of inactivity warns at 1000 ms, so 600 ms idle leaves 400;
    // the minute tick at 60000 leaves 59400; at 61000 ms the next tick, at 120000, is 59000 away.
    const Case cases[] = {
        {"the inactivity warning", 11, 600, 5000, 400},
        {"the caller's own limit is shorter", 11, 600, 100, 100},
        {"the minute tick, no inactivity watch", 0, 600, -1, 59400},
        {"the minute tick before a far inactivity warning", 200, 600, -1, 59400},
        {"the warning before the minute tick", 30, 15000, -1, 5000},
        {"the end of inactivity after the warning", 30, 25000, -1, 5000},
        {"the next minute after the first", 0, 61000, -1, 59000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh_session();
        kit::set_idle_hook([](int ms) { asked_wait = ms; });
        od_control.od_inactivity = c.inactivity;
        test_clock::advance(c.idle);
        od_kernel();  // the watches of the moment: a minute counted, a warning sent
        // Cleared after the kernel has run, so the value checked comes from the wait below.
        asked_wait = -1;
        kit::idle_wait(c.timeout);
        EXPECT_EQ(asked_wait, c.expected);
    }
}

TEST_F(KernelTest, IdleWaitLooksAtAModemLinesCarrierEverySecond) {
    recorded_session_begin(std::make_unique<ModemLine>());
    kit::set_idle_hook([](int ms) { asked_wait = ms; });
    // With inactivity off, the minute tick is nearly 60 s away, so a wait of 1000 ms or less comes
    // from the line's carrier_poll_ms.
    od_control.od_inactivity = 0;
    test_clock::advance(300);
    od_kernel();
    kit::idle_wait(-1);
    EXPECT_GT(asked_wait, 0);
    EXPECT_LE(asked_wait, 1000);
}

TEST_F(KernelTest, StatusLineShowsTheCaller) {
    struct Case {
        const char* name;
        const char* location;
        unsigned long baud;
        int node;
        unsigned security;
        int minutes;
        std::vector<std::string> parts;  // each shown whole on the two rows
    };
    const std::string long_name(35, 'N'), long_place(25, 'P');
    // The second row tries long values, the third a local session, where baud 0 shows Local in
    // place of a speed. Minutes are padded to four places, so 45 has two more spaces before it
    // than 1440.
    const Case cases[] = {
        {"Harriet Vole", "Millbrook", 38400, 1, 50, 45,
         {"Harriet Vole", "Millbrook", "Node 1", "38400 bps", "Security 50", "Time left   45 min", "ANSI"}},
        {long_name.c_str(), long_place.c_str(), 115200, 255, 65535, 1440,
         {long_name, long_place, "Node 255", "115200 bps", "Security 65535", "Time left 1440 min", "ANSI"}},
        {"Sysop", "", 0, 12, 255, 60, {"Sysop", "Node 12", "Local", "Security 255", "Time left   60 min"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(od_control.user_name, sizeof od_control.user_name, "%s", c.name);
        std::snprintf(od_control.user_location, sizeof od_control.user_location, "%s", c.location);
        od_control.baud = static_cast<std::uint32_t>(c.baud);
        od_control.od_node = c.node;
        od_control.user_security = static_cast<std::uint16_t>(c.security);
        od_control.user_timelimit = c.minutes;
        ansi();
        test_clock::advance(1000);
        od_kernel();
        std::string rows;
        const screen_cell* cells = screen_cells();
        for (int i = SCREEN_TEXT_ROWS * SCREEN_COLS; i < SCREEN_ROWS * SCREEN_COLS; ++i) {
            // A mark at each row's start breaks up text that runs over the edge, so a part is
            // found only when it stands whole on one row.
            if (i % SCREEN_COLS == 0) rows += '|';
            rows += static_cast<char>(cells[i].ch);
        }
        for (const std::string& part : c.parts)
            EXPECT_NE(rows.find(part), std::string::npos) << part << " in\n" << rows;
    }
}

}  // namespace
