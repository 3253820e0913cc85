// The detection window on the test clock: it ends when the clock's second has moved on by two
// (58 ends at 0, 59 at 1), lasts more than one second and at most two, an answer holding
// RIPSCRIP anywhere in what arrived sets user_rip, and an ANSI caller's cursor reports settle
// the character set.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/screen.h"
#include "kit/terminal.h"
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
    void use(kit::Terminal terminal) {
        switch (terminal) {
        case kit::Terminal::ascii: ascii(); break;
        case kit::Terminal::ansi: ansi(); break;
        case kit::Terminal::avatar: avatar(); break;
        }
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
    // The same window for an ANSI caller asked about UTF-8, whose answers come at once: the
    // probe waits for nothing of its own, so the menu comes no later.
    for (const kit::Terminal terminal : {kit::Terminal::ascii, kit::Terminal::ansi}) {
        for (const WindowCase& c : cases) {
            SCOPED_TRACE(c.start_ms);
            use(terminal);
            od_control.od_caller_charset = CHARSET_CP437;
            screen_reset();
            if (terminal == kit::Terminal::ansi) type("\x1b[1;1R\x1b[1;2R");
            run_window(c.start_ms);
            EXPECT_EQ(end_second, c.end_second);
            EXPECT_GT(lasted, 1000u);
            EXPECT_LE(lasted, 2000u);
            EXPECT_EQ(od_control.od_caller_charset, terminal == kit::Terminal::ansi ? CHARSET_UTF8 : CHARSET_CP437);
        }
    }
}

// What each caller's terminal is sent: the RIP query with the erase that closes it, then
// "Detecting Rip", a printed character after the query before anything else; and before both,
// for an ANSI caller whose character set nobody named, the probe, which ends where it began so
// that the erase and the text cover what it drew.
TEST_F(RipDetect, WhatGoesToTheCaller) {
    const std::string text = "\x1b[0!\x1b[KDetecting Rip";
    const std::string probe = "\x1b[6n\xC3\xA9\x1b[6n\r";
    struct Case {
        const char* name;
        kit::Terminal terminal;
        char no_probe;  // CallerCharset CP437
        char rip;       // the drop file's RIP
        int column;     // the cursor's
        std::string sent;
    };
    const Case cases[] = {
        {"plain ASCII", kit::Terminal::ascii, FALSE, FALSE, 1, text},
        {"AVATAR", kit::Terminal::avatar, FALSE, FALSE, 1, text},
        {"ANSI", kit::Terminal::ansi, FALSE, FALSE, 1, probe + text},
        {"ANSI with CallerCharset CP437", kit::Terminal::ansi, TRUE, FALSE, 1, text},
        {"ANSI and RIP in the drop file", kit::Terminal::ansi, FALSE, TRUE, 1, text},
        {"ANSI with the cursor inside a line", kit::Terminal::ansi, FALSE, FALSE, 5, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.terminal);
        od_control.od_no_charset_probe = c.no_probe;
        od_control.user_rip = c.rip;
        screen_reset();
        phys_gotoxy(c.column, 1);
        take_sent();
        run_window(10000);
        EXPECT_EQ(take_sent(), c.sent);
        EXPECT_EQ(od_control.od_caller_charset, CHARSET_CP437);
        EXPECT_EQ(od_control.user_rip, c.rip);
    }
}

// An ANSI caller's terminal answers the probe with two cursor reports: the one before é and
// the one after it settle the character set.
TEST_F(RipDetect, TheCursorReportsSettleTheCharacterSet) {
    struct Case {
        const char* name;
        std::string answer;
        char charset;
        char rip;
    };
    const Case cases[] = {
        {"one column: UTF-8", "\x1b[1;1R\x1b[1;2R", CHARSET_UTF8, FALSE},
        {"two columns: the PC set", "\x1b[1;1R\x1b[1;3R", CHARSET_CP437, FALSE},
        {"among keys the caller typed", "ab\x1b[3;20Rxy\x1b[3;21Rz", CHARSET_UTF8, FALSE},
        {"wrapped to the next row", "\x1b[7;80R\x1b[8;1R", CHARSET_CP437, FALSE},
        {"one report only", "\x1b[1;1R", CHARSET_CP437, FALSE},
        {"the second cut short", "\x1b[1;1R\x1b[1;2", CHARSET_CP437, FALSE},
        {"reports without a row or a column", "\x1b[1R\x1b[;2R", CHARSET_CP437, FALSE},
        {"a third report changes nothing", "\x1b[1;1R\x1b[1;2R\x1b[1;9R", CHARSET_UTF8, FALSE},
        {"a RIP terminal stays in the PC set", "RIPSCRIP015400\x1b[1;1R\x1b[1;2R", CHARSET_CP437, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ansi();
        od_control.od_caller_charset = CHARSET_CP437;
        od_control.user_rip = FALSE;
        screen_reset();
        type(c.answer);
        run_window(20000);
        EXPECT_EQ(od_control.od_caller_charset, c.charset);
        EXPECT_EQ(od_control.user_rip, c.rip);
        EXPECT_EQ(od_get_key(FALSE), 0) << "the answers are no keys";
    }
}

TEST_F(RipDetect, AfterAUtf8AnswerTheSessionIsInUtf8BothWays) {
    ansi();
    type("\x1b[1;1R\x1b[1;2R");
    run_window(30000);
    take_sent();
    od_disp_str("\xC9\xCD\xBB");
    EXPECT_EQ(take_sent(), "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
    type("caf\xC3\xA9");
    std::string keys;
    while (int k = od_get_key(FALSE)) keys += static_cast<char>(k);
    EXPECT_EQ(keys, "caf\x82");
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
