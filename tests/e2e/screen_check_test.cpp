// The harness's own checks, where a fault would let a door test pass or fail for the wrong
// reason: an AVATAR caller's screen drawn from the AVATAR codes, and the caller's screen
// compared with the door's local screen on its console.
#include <gtest/gtest.h>

#include <string>

#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/screen_check.h"
#include "tests/harness/vt_screen.h"

using harness::Terminal;
using harness::VtScreen;

namespace {

// Both fed whole; the AVATAR one also byte by byte, which must draw the same.
void expect_same_drawing(const std::string& avatar, const std::string& ansi, const char* what) {
    // An AVATAR command is several bytes long, so the byte-by-byte screen has to carry a half-read
    // command, its counts and its parameters over from one feed to the next.
    VtScreen a(25, 80, Terminal::avatar), b(25, 80, Terminal::bbs), bytewise(25, 80, Terminal::avatar);
    a.feed(avatar);
    b.feed(ansi);
    for (char c : avatar) bytewise.feed(std::string(1, c));
    // An empty description means that rows 1 to 25 show no difference.
    EXPECT_EQ(harness::describe(harness::compare_screens(a, b, 1, 25)), "") << what;
    EXPECT_EQ(harness::describe(harness::compare_screens(a, bytewise, 1, 25)), "") << what << " byte by byte";
    // The cursor is compared too, so an ANSI counterpart that paints an area must end with a move
    // to where the AVATAR code leaves the cursor.
    EXPECT_EQ(a.cursor_row(), b.cursor_row()) << what;
    EXPECT_EQ(a.cursor_col(), b.cursor_col()) << what;
    EXPECT_EQ(bytewise.cursor_col(), b.cursor_col()) << what;
}

}  // namespace

TEST(HarnessAvatar, CodesDrawWhatTheirAnsiCounterpartsDraw) {
    struct Case {
        const char* what;
        std::string avatar, ansi;
    };
    // Each row has its own digit, so a row that moved can be told from one that stayed. The last
    // row has no line end: the cursor rests at row 5, column 6, and the scroll counterparts return
    // there.
    const std::string rows = "\x1b[1;1H11111\r\n22222\r\n33333\r\n44444\r\n55555";
    // In an attribute byte the low four bits are the foreground, the next three the background and
    // the top one blink: 0x1e is bright yellow on blue, 0x87 blinking white on black. The
    // clear-area string with colour 0 needs its explicit length 5, as the zero byte would
    // otherwise end it. Literals are split before "ab" and "b" because a hex escape would take
    // those letters as digits. In the insert case XY pushes abc right, the cursor step to column 4
    // ends the mode, and Z overwrites the b.
    const Case cases[] = {
        {"attribute", "\x16\x01\x1eX\x16\x01\x87Y", "\x1b[0;1;33;44mX\x1b[0;5;37;40mY"},
        {"blink on", "\x16\x01\x04\x16\x02X", "\x1b[0;31;40m\x1b[5mX"},
        {"cursor to row 5, column 10", "\x16\x08\x05\x0aX", "\x1b[5;10HX"},
        {"cursor steps", "\x16\x08\x05\x05\x16\x03\x16\x06\x16\x04\x16\x04\x16\x05X", "\x1b[6;5HX"},
        {"repeat", "\x19\xc4\x05|", "\xc4\xc4\xc4\xc4\xc4|"},
        {"repeat of a command byte draws its glyph", "\x19\x16\x02\x19\x19\x01", "\x16\x16\x19"},
        {"clear to end of line", "abcdef\x16\x08\x01\x03\x16\x01\x17\x16\x07",
         "abcdef\x1b[1;3H\x1b[0;37;44m\x1b[K"},
        {"clear area from the cursor, colour 0", rows + "\x16\x08\x02\x02" + std::string("\x16\x0c\x00\x02\x03", 5) + "X",
         rows + "\x1b[0;30;40m\x1b[2;2H   \x1b[3;2H   \x1b[2;2HX"},
        {"clear area cut at the right edge", "\x16\x08\x01\x4e\x16\x0c\x1f\x01\x09",
         "\x1b[0;1;37;44m\x1b[1;78H\x1b[?7l   \x1b[?7h\x1b[1;78H"},
        {"initialise area", "\x16\x08\x02\x02\x16\x0d\x1e\xb0\x02\x02", "\x1b[0;1;33;44m\x1b[2;2H\xb0\xb0\x1b[3;2H\xb0\xb0\x1b[2;2H"},
        {"scroll area up", rows + "\x16\x0a\x01\x02\x02\x04\x04", rows + "\x1b[2;2H333\x1b[3;2H444\x1b[4;2H   \x1b[5;6H"},
        {"scroll area down by 2", rows + "\x16\x0b\x02\x01\x01\x04\x05",
         rows + "\x1b[1;1H     \x1b[2;1H     \x1b[3;1H11111\x1b[4;1H22222\x1b[5;6H"},
        {"scroll by more than the height blanks it", rows + "\x16\x0a\x09\x01\x01\x02\x05",
         rows + "\x1b[1;1H     \x1b[2;1H     \x1b[5;6H"},
        {"clear screen: attribute 3, cursor home", "abc\x16\x01\x1f\x0cX", "\x1b[0;36;40mX"},
        {"pattern", "\x16\x19\x02" "ab\x03", "ababab"},
        {"insert mode until the next command", "abc\x16\x08\x01\x01\x16\x09XY\x16\x06Z", "XYaZc\x1b[1;5H"},
        {"delete character", "abcd\x16\x08\x01\x02\x16\x0e", "acd\x1b[1;2H"},
        {"unknown command and its byte are swallowed", "a\x16\x0f" "b", "ab"},
        {"ANSI codes in an AVATAR stream", "\x1b[3;3H\x1b[1;32mX", "\x1b[3;3H\x1b[1;32mX"},
    };
    for (const Case& c : cases) expect_same_drawing(c.avatar, c.ansi, c.what);
}

// The readings of terminals in use: the clear-area code with rows and columns swapped, and a
// form feed that clears in the attribute in force, which stays.
TEST(HarnessAvatar, TerminalsInUseReadTheClearCodesTheirWay) {
    struct Case {
        const char* what;
        // Two switches: the first swaps the clear-area counts, the second keeps the attribute on a
        // form feed. Empty braces leave the codes as meant.
        harness::AvatarReading reading;
        std::string avatar, ansi;
    };
    // The counts 2 and 3 must differ, or both readings would clear the same cells: 2 rows of 3
    // columns as meant, 3 rows of 2 when swapped. The X shows that the cursor stayed at row 2,
    // column 2.
    const std::string area = "\x16\x08\x02\x02\x16\x0c\x1f\x02\x03X";
    const Case cases[] = {
        {"clear area as meant", {}, area,
         "\x1b[0;1;37;44m\x1b[2;2H   \x1b[3;2H   \x1b[2;2HX"},
        {"clear area swapped", {true, false}, area,
         "\x1b[0;1;37;44m\x1b[2;2H  \x1b[3;2H  \x1b[4;2H  \x1b[2;2HX"},
        {"form feed as meant", {}, "\x16\x01\x1f" "ab\x0cX", "\x1b[0;36;40mX"},
        {"form feed in the attribute in force", {false, true}, "\x16\x01\x1f" "ab\x0cX",
         "\x1b[0;1;37;44m\x1b[2J\x1b[HX"},
    };
    for (const Case& c : cases) {
        VtScreen a(25, 80, Terminal::avatar), b(25, 80, Terminal::bbs);
        // The reading must be set before the feed, since it decides how the bytes are drawn.
        a.set_avatar_reading(c.reading);
        a.feed(c.avatar);
        b.feed(c.ansi);
        EXPECT_EQ(harness::describe(harness::compare_screens(a, b, 1, 25)), "") << c.what;
        EXPECT_EQ(a.cursor_row(), b.cursor_row()) << c.what;
        EXPECT_EQ(a.cursor_col(), b.cursor_col()) << c.what;
    }
}

// A real session: the door on a socket draws its local screen on the console, and the caller,
// ANSI or AVATAR, sees exactly that.
TEST(HarnessScreenPair, CallerSeesTheLocalScreenThroughARealSession) {
    for (bool avatar : {false, true}) {
        SCOPED_TRACE(avatar ? "avatar" : "ansi");
        harness::TempDir dir;
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.copy_from(EXAMPLES_DIR "/bbs"));
        harness::Caller caller;
        caller.avatar = avatar;
        harness::DoorOptions o;
        ASSERT_TRUE(harness::console_session(dir, caller, o));
        harness::DoorProcess door;
        ASSERT_TRUE(door.start(o)) << door.error();
        harness::ScreenPair screens(door, avatar ? Terminal::avatar : Terminal::bbs);
        // The RIP query shows that the door has begun to talk to the caller; the settling after it
        // lets the output come to rest, as screens caught in mid-drawing could differ.
        ASSERT_TRUE(door.wait_for("\x1b[0!", 10000)) << door.log();
        door.settle(1500);
        screens.update();
        // Two blank screens would also be equal, so the comparison below proves something only if
        // the console has text.
        EXPECT_NE(screens.local().text().find_first_not_of(" \n"), std::string::npos) << "the console shows something";
        EXPECT_EQ(screens.differences(), "") << screens.caller().text() << "\n----\n" << screens.local().text();
        // V leaves the menu for the wall view, which gives a second, different screen to compare.
        door.send("V");
        door.settle(800);
        EXPECT_EQ(screens.differences(), "");
        door.close_input();
        door.wait_exit(5000);
    }
}
