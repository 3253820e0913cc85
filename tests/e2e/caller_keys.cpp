// Callers' keys as today's terminals send them, through the built door: Backspace that sends
// DEL, cursor, editing and function keys in both posting lines, and the same keys at the menu
// and at the door's questions, where they choose nothing; for a plain-ASCII caller and in the
// full-screen menu and posting of an ANSI caller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/vt_screen.h"

namespace wall_e2e {
namespace {

// Up, Down, Right, Left, Home and End in the forms terminals send them (ANSI, application
// mode, VT220 numbers, ANSI-BBS), Insert, Delete, F1 in three forms, F12, Alt-Up, Ctrl-Left,
// and Alt with letters and digits that answer the menu and the questions (ESC and the key
// together, as xterm-style terminals send them).
const std::string kKeys =
    "\x1b[A\x1b[B\x1b[C\x1b[D\x1bOA\x1bOD\x1b[H\x1b[F\x1b[1~\x1b[4~\x1b[K\x1b[2~\x1b[3~"
    "\x1bOP\x1b[11~\x1b[[A\x1b[24~\x1b[1;3A\x1b[1;5D"
    "\x1bq\x1bQ\x1b" "4\x1b" "a\x1bV\x1bg\x1by\x1bn\x1b" "1\x1b" "2\x1b" "3\x1b" "b";

class CallerKeys : public WallSession {
protected:
    // Starts the door on the kind of line, past the first menu.
    void start_on(harness::LineKind kind) {
        ASSERT_TRUE(door.start(options_on(kind))) << door.error();
        expect_next(caller.ansi ? "Choose Your Destiny: " : MENU_TEXT);
    }
    // The keys change nothing the caller can see: the door sends nothing for them.
    void ignored(const std::string& keys) {
        key(keys);
        door.settle(400, 3000);
        EXPECT_EQ(printable(door.log().substr(seen)), "");
    }
};

std::string line_name(const ::testing::TestParamInfo<harness::LineKind>& info) {
    switch (info.param) {
    case harness::LineKind::pty: return "pty";
    case harness::LineKind::pipes: return "pipes";
    case harness::LineKind::socket: return "socket";
    case harness::LineKind::connect: return "connect";
    }
    return "line";
}

// On each kind of line: Debian's telnet, PuTTY and the Linux console send DEL for Backspace.
class CallerKeysOnLine : public CallerKeys,
                         public ::testing::WithParamInterface<harness::LineKind> {};

TEST_P(CallerKeysOnLine, BackspaceThatSendsDelCorrectsTheLine) {
    start_on(GetParam());
    key("A");
    expect_next("  -> ");
    key("Helo\x7flo wrold\x7f\x7f\x7f\x7forld\r");
    expect_next("Helo\b \blo wrold\b \b\b \b\b \b\b \borld" + RN + RN + "  -> ");
    key("\x7f\x7fok\r1");  // nothing to erase yet: nothing happens
    expect_next("ok" + RN + RN + "  How Shall I Identify you?");
    expect_next(preview("Hello world", "ok", "ANONYMOUS"));
    key("y");
    expect_next(POSTED);
    key(" Q");
    EXPECT_EQ(finish(), 10);
    expect_only_post("Hello world", "ok");
}

INSTANTIATE_TEST_SUITE_P(Lines, CallerKeysOnLine,
                         ::testing::Values(harness::LineKind::pipes, harness::LineKind::pty,
                                           harness::LineKind::socket),
                         line_name);

TEST_F(CallerKeys, CursorAndFunctionKeysLeaveNothingInThePost) {
    start_on(harness::LineKind::pipes);
    key("A");
    expect_next("  -> ");
    key(kKeys + "first" + kKeys + " line" + kKeys + "\r");
    expect_next("first line" + RN + RN + "  -> ");
    key(kKeys + "second" + kKeys + "\r1");
    expect_next(preview("first line", "second", "ANONYMOUS"));
    key("y");
    expect_next(POSTED);
    key(" Q");
    EXPECT_EQ(finish(), 10);
    expect_only_post("first line", "second");
}

TEST_F(CallerKeys, KeysChooseNothingAtTheMenuAndTheQuestions) {
    // Up ends in A (Add), Home's scan code is G (Good-bye), Alt-Up holds 1 and 3, Insert 2:
    // none of them may answer.
    start_on(harness::LineKind::pipes);
    ignored(kKeys);
    key("V");
    expect_next(CLEAR + BANNER);
    key("\x1b[B");  // any key ends the banner's pause, Down too
    expect_next(ADD_QUESTION);
    ignored(kKeys + "\x1bOB");
    key("y");
    expect_next("  -> ");
    key("keys\rtried\r");
    expect_next("   Your Choice: ");
    ignored(kKeys);
    key("2");
    expect_next("Is this what you want? [Y/N/A] ");
    ignored(kKeys);
    key("Y");
    expect_next(POSTED);
    key("\x1b[H");  // Home ends the closing pause, and leaves no G for the menu
    expect_next(menu());
    ignored("\x1b[1~");
    key("Q");
    EXPECT_EQ(finish(), 10);
    expect_only_post("keys", "tried");
}

// Where any key is awaited, Alt and a letter is one key: the page prompt turns one page on
// Alt-B, and the closing pause ends on Alt-A without leaving an A for the menu.
TEST_F(CallerKeys, AnAltKeyIsOneKeyWhereAnyKeyIsAwaited) {
    prepare();
    std::vector<Message> wall;
    std::string page1, page2;
    for (int i = 1; i <= 7; ++i) {
        const std::string n = std::to_string(i);
        wall.push_back({"Caller " + n, "line one of " + n, "line two of " + n, 7});
        (i <= 3 ? page1 : page2) += i <= 6 ? shown("Caller " + n, "line one of " + n, "line two of " + n) : "";
    }
    put_wall(wall);
    start();
    to_menu();
    key("V");
    expect_next(CLEAR + BANNER);
    key("\x1b" "b");  // ends the banner's pause
    expect_next(page1 + PAUSE);
    key("\x1b" "b");
    expect_next(page2 + PAUSE);
    door.settle(400, 3000);
    EXPECT_EQ(printable(door.log().substr(seen)), "") << "one page turned";
    key("\x1b" "b");
    expect_next(shown("Caller 7", "line one of 7", "line two of 7") + ADD_QUESTION);
    key("y");
    expect_next("  -> ");
    key("alt\r" "keys\r" "1");
    expect_next("   Your Choice: ");
    expect_next(preview("alt", "keys", "ANONYMOUS"));
    key("Y");
    expect_next(POSTED);
    key("\x1b" "a");  // ends the closing pause, and starts no post
    expect_next(menu());
    door.settle(400, 3000);
    EXPECT_EQ(printable(door.log().substr(seen)), "");
    key("Q");
    EXPECT_EQ(finish(), 10);
}

// The same keys from an ANSI caller, in the full-screen menu and posting: the colour-coded
// line entry, the signature window and the Y/N/A question. The menu's digits 1 to 4 stand in
// Alt-Up and F12, the signature's 1 to 3 too.
class FullScreenKeys : public CallerKeys {
protected:
    void SetUp() override {
        CallerKeys::SetUp();
        caller.ansi = true;
    }
    // Waits for text, then for the rest of what the door sends with it.
    void reached(const std::string& text) {
        expect_next(text);
        door.settle(200);
        seen = door.log().size();
    }
    // The caller's screen from everything the door sent.
    std::string row_text(int row, int col, std::size_t n) {
        harness::VtScreen screen;
        screen.feed(door.output());
        std::string out;
        for (int c = col; c < col + static_cast<int>(n); ++c)
            out += static_cast<char>(screen.cell(row, c).cp437);
        return out;
    }
};

TEST_F(FullScreenKeys, DelCorrectsAndOtherKeysLeaveNothingInTheFullScreenPost) {
    start_on(harness::LineKind::pipes);
    door.settle(200);
    seen = door.log().size();
    ignored(kKeys);
    key("A");
    reached("Enter your 2 line message now:");
    key("Helo\x7flo" + kKeys + " wrold\x7f\x7f\x7f\x7forld" + kKeys);
    door.settle(300);
    EXPECT_EQ(row_text(11, 8, 14), "Hello world   ") << "DEL erased on the screen too";
    key("\r" + kKeys + "\x7f\x7fsecond" + kKeys + "\r");
    reached("   Your Choice: ");
    ignored(kKeys);
    key("1");
    reached("[Y/N/A] ");
    ignored(kKeys);
    key("Y");
    reached("Your Message Has Been Posted");
    key("\x1b[H");  // Home ends the closing pause, and leaves no G for the menu
    reached("Choose Your Destiny: ");
    ignored("\x1b[1~");
    // A second post, whose closing window Alt-A closes once: no third posting screen follows.
    key("A");
    reached("Enter your 2 line message now:");
    key("two\rmore\r");
    reached("   Your Choice: ");
    key("1");
    reached("[Y/N/A] ");
    key("Y");
    reached("Your Message Has Been Posted");
    key("\x1b" "a");
    reached("Choose Your Destiny: ");
    ignored("");
    key("Q");
    EXPECT_EQ(finish(), 10);
    const std::string record = wall_file();
    EXPECT_EQ(read16(record, 0), 2);
    EXPECT_EQ(text_at(record, line1_at(1)), "Hello world");
    EXPECT_EQ(text_at(record, line2_at(1)), "second");
    EXPECT_EQ(text_at(record, line1_at(2)), "two");
    EXPECT_EQ(record.find('\x7f'), std::string::npos);
    EXPECT_EQ(record.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace wall_e2e
