// The detection window through the built door, drawn live by the caller's terminal, which
// answers cursor reports as it goes: a terminal that reads the RIP query as an unfinished
// sequence (as ECMA-48 has it) draws the first screen as one that ends it at its "!", and
// shows nothing of the query; an ANSI caller's terminal that answers the character set probe
// in UTF-8 gets the UTF-8 session without being told, one of the PC set or one that does not
// answer gets the session of the PC set, byte for byte as without the probe.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/e2e/fullscreen_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/screen_check.h"
#include "tests/harness/vt_screen.h"

namespace {

using harness::Intermediates;
using harness::VtScreen;

enum class Kind { ascii, ansi, avatar };

const char* kind_name(Kind k) { return k == Kind::ascii ? "ASCII" : k == Kind::ansi ? "ANSI" : "AVATAR"; }

const std::string PROBE = "\x1b[6n\xC3\xA9\x1b[6n\r";

// One caller's terminal: it draws what the door sends as it arrives and, if it answers, sends
// back what it answers (the cursor reports).
struct Terminal {
    harness::Terminal kind = harness::Terminal::bbs;
    Intermediates reading = Intermediates::end;
    bool answers = true;
};

// One caller's session on the example directory, up to the first menu.
class Call {
public:
    Call(Kind kind, const Terminal& terminal, const std::string& config = "")
        : kind_(kind), terminal_(terminal), screen_(25, 80, terminal.kind) {
        screen_.set_intermediates(terminal.reading);
        EXPECT_TRUE(dir_.ok());
        EXPECT_TRUE(dir_.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
        EXPECT_TRUE(dir_.write("QUIPWALL.CFG", "MAXMESSAGES 11\r\n" + config));
        harness::Caller caller;
        caller.ansi = kind != Kind::ascii;
        caller.avatar = kind == Kind::avatar;
        harness::DoorOptions o;
        o.workdir = dir_.path();
        if (kind == Kind::avatar) {
            EXPECT_TRUE(dir_.write("DOOR32.SYS", harness::door32_sys(caller, o.socket_fd)));
            o.args = {dir_.file("DOOR32.SYS")};
            o.line = harness::LineKind::socket;
        } else {
            EXPECT_TRUE(dir_.write("DOOR.SYS", harness::door_sys(caller)));
            o.args = {dir_.file("DOOR.SYS")};
            o.line = harness::LineKind::pipes;
        }
        EXPECT_TRUE(door.start(o)) << door.error();
    }
    ~Call() {
        door.send("Q");
        door.wait_exit(10000);
    }

    // Draws what arrived and answers it; true once shown() holds, then once the door is quiet.
    bool until(const std::function<bool(const VtScreen&)>& shown) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            pump();
            if (shown(screen_)) break;
            if (std::chrono::steady_clock::now() > end || door.exited()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        door.settle(200);
        pump();
        return true;
    }
    // Up to the first menu.
    bool to_menu() {
        return until([this](const VtScreen& s) {
            return kind_ == Kind::ascii ? s.contains("Your choice:") : fullscreen_e2e::menu_shown(s);
        });
    }
    // Into the window: the query has come, and what the terminal answered has gone back.
    bool in_window() {
        return until([this](const VtScreen&) { return door.log().find("\x1b[0!") != std::string::npos; });
    }
    // The screen shows "Detecting Rip" on row 1 and nothing else (a UTF-8 terminal, which takes
    // a form feed for a line feed, too: the door's clear is the ANSI one as well).
    void expect_detecting_only() const {
        for (int row = 1; row <= 25; ++row)
            EXPECT_EQ(screen_.row_text(row), row == 1 ? "Detecting Rip" : "") << "row " << row;
    }
    const VtScreen& screen() const { return screen_; }

    harness::DoorProcess door;

private:
    void pump() {
        const std::string& log = door.output();
        screen_.feed(std::string_view(log).substr(fed_));
        fed_ = log.size();
        const std::string replies = screen_.take_replies();
        if (terminal_.answers && !replies.empty()) door.send(replies);
    }

    Kind kind_;
    Terminal terminal_;
    harness::TempDir dir_;
    VtScreen screen_;
    std::size_t fed_ = 0;
};

// What the session sent before its menu, with the probe taken out.
std::string without_probe(std::string log) {
    const std::size_t at = log.find(PROBE);
    if (at != std::string::npos) log.erase(at, PROBE.size());
    return log;
}

class DetectionWindow : public ::testing::TestWithParam<Kind> {};

// The first screen is the same whether the terminal ends the RIP query at its "!" or reads it
// as unfinished, and while the window lasts the screen shows "Detecting Rip" and nothing else.
TEST_P(DetectionWindow, ATerminalThatReadsTheQueryAsUnfinishedDrawsTheFirstScreenRight) {
    const harness::Terminal drawn = GetParam() == Kind::avatar ? harness::Terminal::avatar : harness::Terminal::bbs;
    Call ends(GetParam(), {drawn, Intermediates::end, false});
    Call open(GetParam(), {drawn, Intermediates::ecma48, false});
    for (Call* call : {&ends, &open}) {
        ASSERT_TRUE(call->in_window());
        call->expect_detecting_only();
    }
    for (Call* call : {&ends, &open}) ASSERT_TRUE(call->to_menu()) << call->screen().text();
    EXPECT_EQ(harness::describe(harness::compare_screens(ends.screen(), open.screen(), 1, 25)), "");
}

INSTANTIATE_TEST_SUITE_P(Callers, DetectionWindow,
                         ::testing::Values(Kind::ascii, Kind::ansi, Kind::avatar),
                         [](const ::testing::TestParamInfo<Kind>& info) { return kind_name(info.param); });

// An ANSI caller's terminal, asked whether it reads UTF-8. The session of the PC set is the one
// a terminal that does not answer gets; that one is, but for the probe, the one of a door told
// not to ask (CallerCharset CP437).
TEST(CharsetProbe, TheTerminalsAnswerSettlesTheCharacterSet) {
    Call told(Kind::ansi, {harness::Terminal::bbs, Intermediates::end, true}, "CallerCharset CP437\r\n");
    ASSERT_TRUE(told.to_menu());
    EXPECT_EQ(told.door.log().find(PROBE), std::string::npos) << "not asked";

    struct Case {
        const char* name;
        Terminal terminal;
        bool utf8;
    };
    const Case cases[] = {
        {"a terminal of the PC set that does not answer", {harness::Terminal::bbs, Intermediates::end, false}, false},
        {"a terminal of the PC set that answers", {harness::Terminal::bbs, Intermediates::end, true}, false},
        {"one that reads the query as unfinished", {harness::Terminal::bbs, Intermediates::ecma48, true}, false},
        {"a UTF-8 terminal that answers", {harness::Terminal::utf8, Intermediates::ecma48, true}, true},
        {"a UTF-8 terminal that does not answer", {harness::Terminal::utf8, Intermediates::ecma48, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Call call(Kind::ansi, c.terminal);
        ASSERT_TRUE(call.in_window());
        call.expect_detecting_only();  // nothing of the probe
        ASSERT_EQ(call.door.log().find(PROBE), std::string("\x0c\x1b[2J\x1b[H").size()) << "asked after the clear";
        const bool drawn_right = call.to_menu();
        if (c.utf8) {
            // The menu's window and bricks in UTF-8, drawn as a BBS terminal draws the PC set's.
            ASSERT_TRUE(drawn_right) << call.screen().text();
            EXPECT_NE(call.door.log().find("\xE2\x95\x94"), std::string::npos) << "a frame corner in UTF-8";
            EXPECT_EQ(harness::describe(harness::compare_screens(told.screen(), call.screen(), 1, 25)), "");
        } else {
            EXPECT_EQ(without_probe(call.door.log()), told.door.log());
            if (c.terminal.kind == harness::Terminal::bbs) {
                ASSERT_TRUE(drawn_right);
                EXPECT_EQ(harness::describe(harness::compare_screens(told.screen(), call.screen(), 1, 25)), "");
            }
        }
    }
}

}  // namespace
