// The local screen's interpreter, ANSI side: bytes in, cursor, attribute and cells out, each
// case also fed split at every byte.
#include <string>

#include "tests/unit/screen_probe.h"

using namespace std::string_literals;
using screen_probe::EmuCase;
using screen_probe::Mode;

namespace {

// With A the interpreter treats RIP lines as plain text; with R it swallows them. The kRip table
// feeds the same kind of line under both.
const Mode A = Mode::ansi;
const Mode R = Mode::rip;

// The expected attribute is the PC text byte: foreground in bits 0 to 2, bold 0x08, background in
// bits 4 to 6, blink 0x80. ANSI numbers red 1 and blue 4, the PC the other way round, so 1;33;44
// gives 6 + 8 + 0x10 = 0x1E. Reverse swaps only the two colour fields: 0x1C becomes 0x49, with
// bold staying in front. A colour set while reversed lands on the other side, so 32 gives 0x20.
// The arguments of 38 and 48 must be skipped whole, or the 5 in 38;5;196 would turn on blink.
const EmuCase kSgr[] = {
    {"bold yellow on blue", A, "\x1b[1;33;44mX", 2, 1, 0x1E, {}, {{1, 1, 'X', 0x1E}}},
    {"bold before colour", A, "\x1b[1;30m", -1, -1, 0x08, {}, {}},
    {"bold after colour", A, "\x1b[30;1m", -1, -1, 0x08, {}, {}},
    {"bold survives colour change", A, "\x1b[1m\x1b[31m", -1, -1, 0x0C, {}, {}},
    {"blink and red", A, "\x1b[5;31m", -1, -1, 0x84, {}, {}},
    {"bold off 22", A, "\x1b[1;37m\x1b[22m", -1, -1, 0x07, {}, {}},
    {"dim 2 clears bold", A, "\x1b[1;32m\x1b[2m", -1, -1, 0x02, {}, {}},
    {"blink off 25", A, "\x1b[5;36m\x1b[25m", -1, -1, 0x03, {}, {}},
    {"empty m resets", A, "\x1b[1;5;31;44m\x1b[m", -1, -1, 0x07, {}, {}},
    {"empty parameter is 0", A, "\x1b[31m\x1b[;1m", -1, -1, 0x0F, {}, {}},
    {"background keeps blink", A, "\x1b[5m\x1b[42m", -1, -1, 0xA7, {}, {}},
    {"default colours 39 49", A, "\x1b[1;31;44m\x1b[39;49m", -1, -1, 0x0F, {}, {}},
    {"bright 90s", A, "\x1b[94m", -1, -1, 0x09, {}, {}},
    {"bright background 100s", A, "\x1b[104m", -1, -1, 0x97, {}, {}},
    {"256 colours consumed", A, "\x1b[38;5;196;1m", -1, -1, 0x0F, {}, {}},
    {"true colour consumed", A, "\x1b[48;2;1;2;3;32m", -1, -1, 0x02, {}, {}},
    {"underline ignored", A, "\x1b[4;35m", -1, -1, 0x05, {}, {}},
    {"reverse swaps colour fields", A, "\x1b[0;1;31;44m\x1b[7m", -1, -1, 0x49, {}, {}},
    {"colour set while reversed", A, "\x1b[7m\x1b[32m", -1, -1, 0x20, {}, {}},
    {"reverse off", A, "\x1b[31;44m\x1b[7m\x1b[27m", -1, -1, 0x14, {}, {}},
    {"reset ends reverse", A, "\x1b[7m\x1b[0;33m", -1, -1, 0x06, {}, {}},
    {"concealed", A, "\x1b[1;5;34;42m\x1b[8m", -1, -1, 0x22, {}, {}},
    {"sequence with colon dropped", A, "\x1b[38:5:1mX", 2, 1, 0x07, {}, {}},
};

// Sequences give the row first, the expectations the column first: 5;10H ends at 10, 5. The window
// is 80 by 23, and movement stops at its edges without scrolling, so "top" is still in row 1 after
// 5B at the bottom. Missing and zero parameters count as one. The eleven-digit numbers do not fit
// in 32 bits and must still clamp instead of wrapping round. Saving covers the position only: red
// chosen after the save is still in force (0x04) after the restore.
const EmuCase kCursor[] = {
    {"position row then column", A, "\x1b[5;10H", 10, 5, -1, {}, {}},
    {"f is H", A, "\x1b[7;3f", 3, 7, -1, {}, {}},
    {"home", A, "\x1b[5;5H\x1b[H", 1, 1, -1, {}, {}},
    {"row only", A, "\x1b[5H", 1, 5, -1, {}, {}},
    {"column only", A, "\x1b[;5H", 5, 1, -1, {}, {}},
    {"zero counts as one", A, "\x1b[5;5H\x1b[0;0H", 1, 1, -1, {}, {}},
    {"clamped to the window", A, "\x1b[99;99H", 80, 23, -1, {}, {}},
    {"huge numbers clamp", A, "\x1b[99999999999;99999999999H", 80, 23, -1, {}, {}},
    {"up", A, "\x1b[10;10H\x1b[3A", 10, 7, -1, {}, {}},
    {"up stops at the top", A, "\x1b[3;4H\x1b[50A", 4, 1, -1, {}, {}},
    {"down stops at row 23", A, "\x1b[50B", 1, 23, -1, {}, {}},
    {"down default one", A, "\x1b[B", 1, 2, -1, {}, {}},
    {"right stops at 80", A, "\x1b[100C", 80, 1, -1, {}, {}},
    {"left stops at 1", A, "\x1b[1;5H\x1b[9D", 1, 1, -1, {}, {}},
    {"next line", A, "\x1b[3;9H\x1b[2E", 1, 5, -1, {}, {}},
    {"next line stops at the bottom", A, "\x1b[22;9H\x1b[5E", 1, 23, -1, {}, {}},
    {"previous line", A, "\x1b[3;9H\x1b[F", 1, 2, -1, {}, {}},
    {"column absolute", A, "\x1b[3;9H\x1b[40G", 40, 3, -1, {}, {}},
    {"movement never scrolls", A, "top\x1b[23;1H\x1b[5B\x1b[99C", 80, 23, -1, {{1, "top"}}, {}},
    {"save and restore", A, "\x1b[5;6H\x1b[s\x1b[10;10HX\x1b[u", 6, 5, -1, {}, {}},
    {"restore keeps no attribute", A, "\x1b[s\x1b[31m\x1b[u", 1, 1, 0x04, {}, {}},
    {"DEC save and restore", A, "\x1b[5;6H\x1b" "7\x1b[1;1H\x1b" "8", 6, 5, -1, {}, {}},
    {"restore with nothing saved", A, "\x1b[4;4H\x1b[u", 4, 4, -1, {}, {}},
    {"hide cursor", A, "\x1b[?25l", -1, -1, -1, {}, {}},
};

// Cleared cells take the current colour, not grey: after 41m, K leaves columns 3 to 80 at 0x47
// while the B already written keeps 0x07. Of the erasing sequences here only 2J homes the cursor,
// as form feed does; J, 1J and the K forms leave it in place. 1J and 1K include the cursor's own
// cell, so 1J at column 2 of "EFGH" leaves "  GH". P and @ shift the rest of the row, X only
// blanks: 2P at column 2 makes "ADEF", 3X makes "A   EF".
const EmuCase kErase[] = {
    {"2J clears in current colour and homes", A, "text\x1b[5;5H\x1b[44m\x1b[2J", 1, 1, 0x17,
     {{1, ""}}, {{1, 1, ' ', 0x17}, {80, 23, ' ', 0x17}}},
    {"J erases from the cursor down", A, "ABCD\r\nEFGH\x1b[1;3H\x1b[J", 3, 1, -1,
     {{1, "AB"}, {2, ""}}, {}},
    {"1J erases to the cursor", A, "ABCD\r\nEFGH\x1b[2;2H\x1b[1J", 2, 2, -1,
     {{1, ""}, {2, "  GH"}}, {}},
    {"K to end of line", A, "ABCDEF\x1b[1;3H\x1b[41m\x1b[K", 3, 1, -1, {{1, "AB"}},
     {{3, 1, ' ', 0x47}, {80, 1, ' ', 0x47}, {2, 1, 'B', 0x07}}},
    {"1K to start of line", A, "ABCDEF\x1b[1;3H\x1b[1K", 3, 1, -1, {{1, "   DEF"}}, {}},
    {"2K whole line", A, "ABCDEF\x1b[2K", 7, 1, -1, {{1, ""}}, {}},
    {"form feed clears keeping the colour", A, "\x1b[44mX\x0c", 1, 1, 0x17, {{1, ""}},
     {{1, 1, ' ', 0x17}}},
    {"delete characters", A, "ABCDEF\x1b[1;2H\x1b[2P", 2, 1, -1, {{1, "ADEF"}}, {}},
    {"insert blanks", A, "ABCDEF\x1b[1;2H\x1b[2@", 2, 1, -1, {{1, "A  BCDEF"}}, {}},
    {"erase characters", A, "ABCDEF\x1b[1;2H\x1b[3X", 2, 1, -1, {{1, "A   EF"}}, {}},
    {"delete line", A, "1\r\n2\r\n3\x1b[2;1H\x1b[M", 1, 2, -1, {{1, "1"}, {2, "3"}, {3, ""}}, {}},
    {"insert line", A, "1\r\n2\x1b[1;1H\x1b[L", 1, 1, -1, {{1, ""}, {2, "1"}, {3, "2"}}, {}},
    {"scroll up and down", A, "1\r\n2\x1b[S", -1, -1, -1, {{1, "2"}, {2, ""}}, {}},
    {"reset", A, "\x1b[31mX\x1b[?7l\x1b" "c", 1, 1, 0x07, {{1, ""}}, {}},
};

// Wrapping is immediate: the 80th character already moves the cursor to the next row, so a Z in
// the last cell of row 23 scrolls at once and ends up in row 22. With wrap off, later characters
// overwrite column 80. A control byte inside a sequence cancels it and still takes effect: ESC [ 3
// CR X turns ABC into XBC. Music works alike at a foreign byte, but a closing ^N is swallowed,
// though elsewhere 0x0E is drawn as a glyph. The NUL case needs the s suffix, since a plain
// literal would end at the NUL.
const EmuCase kEdges[] = {
    {"80 characters wrap at once", A, std::string(80, 'x'), 1, 2, -1, {{1, std::string(80, 'x')}},
     {}},
    {"wrap off keeps column 80", A, "\x1b[?7l" + std::string(79, 'a') + "bc", 80, 1, -1,
     {{1, std::string(79, 'a') + "c"}, {2, ""}}, {}},
    {"ANSI.SYS form of wrap off", A, "\x1b[=7l" + std::string(81, 'a'), 80, 1, -1, {{2, ""}}, {}},
    {"wrap on again", A, "\x1b[?7l\x1b[?7h" + std::string(81, 'a'), 2, 2, -1, {{2, "a"}}, {}},
    {"line feed at row 23 scrolls", A, "top\x1b[23;1HX\r\nY", 2, 23, -1,
     {{1, ""}, {22, "X"}, {23, "Y"}}, {}},
    {"new row takes the current colour", A, "\x1b[23;1H\x1b[44m\n", 1, 23, -1, {},
     {{40, 23, ' ', 0x17}}},
    {"last cell of the window scrolls", A, "\x1b[23;80HZ", 1, 23, -1, {{22, std::string(79, ' ') + "Z"}},
     {}},
    {"index and reverse index", A, "A\x1b[1;1H\x1bM", 1, 1, -1, {{1, ""}, {2, "A"}}, {}},
    {"NEL is CR LF", A, "ab\x1b" "Ec", 2, 2, -1, {{2, "c"}}, {}},
    {"tab stops every 8", A, "\tX\tY", 18, 1, -1, {{1, "        X       Y"}}, {}},
    {"tab stops at column 80", A, "\x1b[1;75H\tX", 1, 2, -1, {}, {{80, 1, 'X', -1}}},
    {"backspace stops at column 1", A, "AB\b\bC\b\b\bD", 2, 1, -1, {{1, "DB"}}, {}},
    {"carriage return", A, "ABC\rX", 2, 1, -1, {{1, "XBC"}}, {}},
    {"bell draws nothing", A, "A\aB", 3, 1, -1, {{1, "AB"}}, {}},
    {"NUL is ignored", A, "A\0B"s, 3, 1, -1, {{1, "AB"}}, {}},
    {"low glyphs drawn", A, "\x01\x0e\x16\x19\x7f", 6, 1, -1, {},
     {{1, 1, 0x01, -1}, {2, 1, 0x0E, -1}, {3, 1, 0x16, -1}, {4, 1, 0x19, -1}, {5, 1, 0x7F, -1}}},
    {"high glyphs drawn", A, "\xc9\xcd\xbb", 4, 1, -1, {},
     {{1, 1, 0xC9, 7}, {2, 1, 0xCD, 7}, {3, 1, 0xBB, 7}}},
    {"control breaks a sequence and acts", A, "ABC\x1b[3\rX", 2, 1, -1, {{1, "XBC"}}, {}},
    {"low byte breaks an escape and is drawn", A, "\x1b\x01X", 3, 1, -1, {},
     {{1, 1, 0x01, -1}, {2, 1, 'X', -1}}},
    {"ESC restarts a sequence", A, "\x1b[31\x1b[32mX", -1, -1, 0x02, {{1, "X"}}, {}},
    {"unknown final dropped", A, "\x1b[12QX", 2, 1, -1, {{1, "X"}}, {}},
    {"intermediates dropped", A, "\x1b[1 qX\x1b(BY", 3, 1, -1, {{1, "XY"}}, {}},
    {"status reports draw nothing", A, "\x1b[6n\x1b[5n\x1b[255n\x1b[cX", 2, 1, -1, {{1, "X"}}, {}},
    {"DOS video modes ignored", A, "\x1b[=3h\x1b[=255hX", 2, 1, -1, {{1, "X"}}, {}},
    {"music skipped through ^N", A, "\x1b[|MFT120L4CDE\x0eX", 2, 1, -1, {{1, "X"}}, {}},
    {"music ends at a foreign byte", A, "\x1b[NCDE\r\nX", 2, 2, -1, {{1, ""}, {2, "X"}}, {}},
};

// A RIP line is swallowed together with its line end, so the text after it starts in the same row.
// "!|" counts only at the start of a line, SOH with a bar anywhere. A backslash before the line
// end carries the command on to the next line, but a doubled one is an escaped backslash: the line
// ends there and X is drawn. A start that no bar follows must still appear, as "!" or as glyph
// 0x01.
const EmuCase kRip[] = {
    {"RIP queries draw nothing", A, "\x1b[!\x1b[0!\x1b[1!\x1b[2!AB", 3, 1, -1, {{1, "AB"}}, {}},
    {"byte after the query is fresh", A, "\x1b[0!H", 2, 1, -1, {{1, "H"}}, {}},
    {"RIP line is text for a caller without RIP", A, "!|*\r\n!|w0000270M12\r\nHi", 3, 3, -1,
     {{1, "!|*"}, {2, "!|w0000270M12"}, {3, "Hi"}}, {}},
    {"RIP lines draw nothing for a RIP caller", R, "!|*\r\n!|w0000270M12\r\nHello", 6, 1, -1,
     {{1, "Hello"}, {2, ""}}, {}},
    {"RIP line ended by LF alone", R, "!|e\nX", 2, 1, -1, {{1, "X"}}, {}},
    {"bang not followed by bar is text", R, "!A\r\n!", 2, 2, -1, {{1, "!A"}, {2, "!"}}, {}},
    {"bar sequence mid-line is text", R, "Hi !|x", 7, 1, -1, {{1, "Hi !|x"}}, {}},
    {"continued RIP line", R, "!|c02\\\r\n|L0203\r\nOK", 3, 1, -1, {{1, "OK"}, {2, ""}}, {}},
    {"escaped characters stay inside", R, "!|T\\!\\|\\\\\r\nX", 2, 1, -1, {{1, "X"}}, {}},
    {"SOH starts a command anywhere", R, "AB\x01|c02\r\nC", 4, 1, -1, {{1, "ABC"}}, {}},
    {"SOH without bar is a glyph", R, "A\x01" "B", 4, 1, -1, {}, {{2, 1, 0x01, -1}, {3, 1, 'B', -1}}},
};

// WithParamInterface adds only GetParam(), so the test base itself has to come from ScreenTest.
class EmuAnsi : public screen_probe::ScreenTest, public ::testing::WithParamInterface<EmuCase> {};

TEST_P(EmuAnsi, BytesToScreen) { screen_probe::run_emu_case(GetParam()); }

// Cases are named by their index in the table, so inserting one in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Sgr, EmuAnsi, ::testing::ValuesIn(kSgr));
INSTANTIATE_TEST_SUITE_P(Cursor, EmuAnsi, ::testing::ValuesIn(kCursor));
INSTANTIATE_TEST_SUITE_P(Erase, EmuAnsi, ::testing::ValuesIn(kErase));
INSTANTIATE_TEST_SUITE_P(Edges, EmuAnsi, ::testing::ValuesIn(kEdges));
INSTANTIATE_TEST_SUITE_P(Rip, EmuAnsi, ::testing::ValuesIn(kRip));

using EmuState = screen_probe::ScreenTest;

TEST_F(EmuState, HideCursorSequenceHidesAndShows) {
    screen_probe::emu("\x1b[?25l");
    // Starts as the opposite of what is expected, so a call that stores nothing fails the test.
    bool visible = true;
    screen_cursor(nullptr, nullptr, &visible);
    EXPECT_FALSE(visible);
    screen_probe::emu("\x1b[?25h");
    screen_cursor(nullptr, nullptr, &visible);
    EXPECT_TRUE(visible);
}

TEST_F(EmuState, ResetDropsSequenceInProgressAndSetsGrey) {
    // Leaves bold red set and a sequence open; without the reset the A would complete it as "up 5"
    // and not be drawn.
    screen_probe::emu("\x1b[1;31m\x1b[5");
    phys_emu_reset();
    screen_probe::emu("A");
    EXPECT_EQ(screen_probe::row_text(1), "A");
    EXPECT_EQ(screen_probe::cell(1, 1).attr, 0x07);
}

TEST_F(EmuState, RipStartIsTextWhenResetOrOtherOutputComesBetween) {
    // Needed for the test to mean anything: in ANSI mode "!|x" would be text anyway.
    mode(Mode::rip);
    screen_probe::emu("!");
    phys_emu_reset();
    screen_probe::emu("|x\r\n!");
    // Output that bypasses the interpreter moves the line on, so the "|" fed next no longer
    // follows the "!" directly.
    phys_putch('A');
    screen_probe::emu("|y");
    EXPECT_EQ(screen_probe::row_text(1), "!|x");
    EXPECT_EQ(screen_probe::row_text(2), "!A|y");
}

TEST_F(EmuState, StatusRowsUntouchedByScrollAndClear) {
    screen_set_status("status one", "status two", 0x70);
    // Tries each way out of the window: two line feeds at row 23, a full clear, a move down by 99,
    // an erase to the end, and two characters at column 80 with wrap off.
    screen_probe::emu("\x1b[23;1H\r\n\r\n\x1b[2J\x1b[99B\x1b[J\x1b[?7l\x1b[23;80HXY");
    EXPECT_EQ(screen_probe::row_text(24), "status one");
    EXPECT_EQ(screen_probe::row_text(25), "status two");
    // The clears ran with attribute 0x07, so 0x70 shows that the row kept its colour as well as
    // its text.
    EXPECT_EQ(screen_probe::cell(1, 24).attr, 0x70);
}

}  // namespace
