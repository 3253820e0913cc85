// The local screen's interpreter, AVATAR side: ^V commands, ^Y repeats, ^L, insert mode and
// patterns, each case also fed split at every byte.
#include <string>

#include "tests/unit/screen_probe.h"

using namespace std::string_literals;
using screen_probe::EmuCase;
using screen_probe::Mode;

namespace {

// Feeds byte strings to the screen emulator and checks where the cursor ends, which colour is
// current and what chosen rows and cells hold. The table drives one parameterised test, which
// hands each row to the shared case runner. Two tests stand apart: one calls the reset between two
// feeds, the other builds its input in a loop. Expected positions give the column before the row,
// while AVATAR's own goto sends the row first.
const Mode V = Mode::avatar;
// For the rows where AVATAR codes do nothing: ^V ^A leaves the colour at 0x07 and ^Y is drawn as a
// glyph.
const Mode A = Mode::ansi;

// Rows 1-4 hold "1" to "4" and the cursor is back home.
const std::string kFour = "1\r\n2\r\n3\r\n4\x16\x08\x01\x01";

// -1 for the cursor or colour makes no claim. Strings holding a NUL need the s suffix, or they
// would end at that byte, and a literal is split where the letter after a hex escape is itself a
// hex digit. Counts and areas work out by hand: 0x52 repeats are 82 stars, 80 on row 1 and 2 on
// row 2, so the cursor stops at column 3. Clearing 2 rows by 3 columns from row 1, column 2 blanks
// columns 2 to 4.
const EmuCase kAvatar[] = {
    {"attribute", V, "\x16\x01\x1eX", 2, 1, 0x1E, {}, {{1, 1, 'X', 0x1E}}},
    {"attribute keeps bit 7", V, "\x16\x01\x9e", -1, -1, 0x9E, {}, {}},
    {"attribute 0x10 is no DLE", V, "\x16\x01\x10" "A", 2, 1, 0x10, {}, {{1, 1, 'A', 0x10}}},
    {"attribute 0", V, "\x16\x01\0X"s, 2, 1, 0x00, {}, {{1, 1, 'X', 0x00}}},
    {"blink", V, "\x16\x01\x07\x16\x02", -1, -1, 0x87, {}, {}},
    {"goto row then column", V, "\x16\x08\x05\x0a", 10, 5, -1, {}, {}},
    {"goto row 13 column 10", V, "\x16\x08\x0d\x0a", 10, 13, -1, {}, {}},
    {"goto zero counts as one", V, "\x16\x08\x05\x05\x16\x08\0\0"s, 1, 1, -1, {}, {}},
    {"goto clamps", V, "\x16\x08\x63\xff", 80, 23, -1, {}, {}},
    {"up stops at the top", V, "\x16\x03", 1, 1, -1, {}, {}},
    {"left stops at column 1", V, "\x16\x05", 1, 1, -1, {}, {}},
    {"down and right stop without scrolling", V, "top\x16\x08\x17\x50\x16\x04\x16\x06", 80, 23,
     -1, {{1, "top"}}, {}},
    {"down and right", V, "\x16\x04\x16\x06\x16\x06", 3, 2, -1, {}, {}},
    {"clear to end of line in current colour", V,
     "ABCDEF\x16\x08\x01\x03\x16\x01\x1f\x16\x07", 3, 1, 0x1F, {{1, "AB"}},
     {{3, 1, ' ', 0x1F}, {80, 1, ' ', 0x1F}, {2, 1, 'B', 0x07}}},
    {"form feed clears in cyan", V, "\x16\x01\x1fX\x0c", 1, 1, 0x03, {{1, ""}},
     {{1, 1, ' ', 0x03}, {80, 23, ' ', 0x03}}},
    {"repeat", V, "\x19\xc4\x05", 6, 1, -1, {{1, "\xc4\xc4\xc4\xc4\xc4"}}, {}},
    {"repeat none", V, "\x19X\0"s, 1, 1, -1, {{1, ""}}, {}},
    {"repeat shows command bytes as glyphs", V, "\x19\x16\x01\x19\x19\x01\x19\x0c\x01\x19\x1b\x01",
     5, 1, -1, {}, {{1, 1, 0x16, -1}, {2, 1, 0x19, -1}, {3, 1, 0x0C, -1}, {4, 1, 0x1B, -1}}},
    {"repeat of line feed acts", V, "\x19\x0a\x03", 1, 4, -1, {}, {}},
    {"repeat of CR and BS acts", V, "ABC\x19\x08\x02X\x19\x0d\x01Y", 2, 1, -1, {{1, "YXC"}}, {}},
    {"repeat wraps", V, "\x19*\x52", 3, 2, -1, {{1, std::string(80, '*')}, {2, "**"}}, {}},
    {"insert mode", V, "ABC\x16\x08\x01\x01\x16\x09XY", 3, 1, -1, {{1, "XYABC"}}, {}},
    {"any other command ends insert mode", V, "ABC\x16\x08\x01\x01\x16\x09X\x16\x06Z", 4, 1, -1,
     {{1, "XAZC"}}, {}},
    {"repeat keeps insert mode", V, "ABC\r\x16\x09\x19-\x02", 3, 1, -1, {{1, "--ABC"}}, {}},
    {"text controls keep insert mode", V, "AB\r\x16\x09X\rY", 2, 1, -1, {{1, "YXAB"}}, {}},
    {"form feed ends insert mode", V, "\x16\x09\x0c" "AB\rC", 2, 1, -1, {{1, "CB"}}, {}},
    {"insert loses column 80", V, std::string(79, '.') + "Z\x16\x08\x01\x01\x16\x09>", 2, 1, -1,
     {{1, ">" + std::string(79, '.')}}, {}},
    {"scroll area up", V, kFour + "\x16\x0a\x01\x01\x01\x03\x50", 1, 1, -1,
     {{1, "2"}, {2, "3"}, {3, ""}, {4, "4"}}, {}},
    {"scroll area down", V, kFour + "\x16\x0b\x02\x01\x01\x04\x50", 1, 1, -1,
     {{1, ""}, {2, ""}, {3, "1"}, {4, "2"}}, {}},
    {"scroll zero blanks the area", V, kFour + "\x16\x0a\0\x02\x01\x03\x50"s, 1, 1, -1,
     {{1, "1"}, {2, ""}, {3, ""}, {4, "4"}}, {}},
    {"scroll more than the height blanks", V, kFour + "\x16\x0b\x09\x01\x01\x02\x50", 1, 1, -1,
     {{1, ""}, {2, ""}, {3, "3"}}, {}},
    {"scroll inverted area does nothing", V, kFour + "\x16\x0a\x01\x03\x01\x01\x50", 1, 1, -1,
     {{1, "1"}, {2, "2"}, {3, "3"}}, {}},
    {"scroll keeps columns outside", V, "AB\r\nCD\x16\x0a\x01\x01\x01\x02\x01", 3, 2, -1,
     {{1, "CB"}, {2, " D"}}, {}},
    {"clear area from the cursor", V, "XXXXXX\r\nXXXXXX\x16\x08\x01\x02\x16\x0c\x1f\x02\x03", 2,
     1, 0x1F, {{1, "X   XX"}, {2, "X   XX"}}, {{2, 2, ' ', 0x1F}, {5, 1, 'X', 0x07}}},
    {"clear area with no size still sets colour", V, "X\x16\x0c\x4f\0\x05"s, 2, 1, 0x4F,
     {{1, "X"}}, {}},
    {"clear area clipped at the edges", V, "\x16\x08\x17\x4f\x16\x0c\x1f\x09\x09", 79, 23, 0x1F,
     {}, {{80, 23, ' ', 0x1F}, {80, 22, ' ', 0x07}}},
    {"initialise area", V, "\x16\x0d\x4e\xb1\x01\x02", 1, 1, 0x4E, {},
     {{1, 1, 0xB1, 0x4E}, {2, 1, 0xB1, 0x4E}, {3, 1, ' ', 0x07}}},
    {"delete character", V, "ABCD\x16\x08\x01\x02\x16\x01\x1f\x16\x0e", 2, 1, -1, {{1, "ACD"}},
     {{80, 1, ' ', 0x1F}}},
    {"pattern", V, "\x16\x19\x02" "AB\x03", 7, 1, -1, {{1, "ABABAB"}}, {}},
    {"pattern holding a repeat", V, "\x16\x19\x03\x19-\x02\x02", 5, 1, -1, {{1, "----"}}, {}},
    {"pattern holding a pattern", V, "\x16\x19\x05\x16\x19\x01" "a\x02\x03", 7, 1, -1,
     {{1, "aaaaaa"}}, {}},
    {"pattern of length 0", V, "\x16\x19\0\x05X"s, 2, 1, -1, {{1, "X"}}, {}},
    {"pattern keeps insert mode", V, "AB\r\x16\x09\x16\x19\x01-\x02", 3, 1, -1, {{1, "--AB"}},
     {}},
    {"pattern with a split sequence", V, "\x16\x19\x02\x1b[\x02" "31mX", 2, 1, 0x04, {{1, "X"}},
     {}},
    {"unknown command dropped", V, "\x16\x0f" "AB", 3, 1, -1, {{1, "AB"}}, {}},
    {"ANSI inside AVATAR", V, "\x1b[1;31mX\x16\x01\x1eY", 3, 1, 0x1E, {},
     {{1, 1, 'X', 0x0C}, {2, 1, 'Y', 0x1E}}},
    {"form feed for an ANSI caller keeps the colour", A, "\x16\x01\x1f\x0c", 1, 1, 0x07,
     {{1, ""}}, {{1, 1, ' ', 0x07}}},
    {"repeat byte is a glyph for an ANSI caller", A, "\x19X\x03", 4, 1, -1,
     {{1, "\x19X\x03"}}, {}},
};

// WithParamInterface adds the parameter alone; TestWithParam would bring in a second
// ::testing::Test beside the one ScreenTest already has.
class EmuAvatar : public screen_probe::ScreenTest, public ::testing::WithParamInterface<EmuCase> {};

TEST_P(EmuAvatar, BytesToScreen) { screen_probe::run_emu_case(GetParam()); }

// No name generator is given, so tests are numbered by their place in the table, and a row put in
// the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Avatar, EmuAvatar, ::testing::ValuesIn(kAvatar));

using EmuAvatarState = screen_probe::ScreenTest;

TEST_F(EmuAvatarState, ResetEndsInsertMode) {
    mode(Mode::avatar);
    screen_probe::emu("AB\r\x16\x09");
    phys_emu_reset();
    screen_probe::emu("X");
    // The CR had put the cursor back on the A. X replaces it, so insert mode is off; had it
    // survived the reset, the row would read XAB.
    EXPECT_EQ(screen_probe::row_text(1), "XB");
}

// Patterns nested deeper than one level are dropped, so that a few bytes cannot make the
// screen work for hours.
TEST_F(EmuAvatarState, DeeplyNestedPatternsAreBounded) {
    mode(Mode::avatar);
    std::string p = "x";
    // Each round wraps p as a pattern: ^V ^Y, the length, the bytes, then 255 as the count. That
    // adds 4 bytes, so the lengths run 1, 5, 9 up to 21 and fit the one length byte. Played in
    // full, six levels would draw 255 to the sixth power characters.
    for (int level = 0; level < 6; ++level)
        p = "\x16\x19" + std::string(1, static_cast<char>(p.size())) + p + "\xff";
    // The goto homes the cursor wherever the patterns left it. Only the word's four characters are
    // compared below, since x's that did get drawn may fill the rest of the row.
    screen_probe::emu(p + "\x16\x08\x01\x01" "done");
    EXPECT_EQ(screen_probe::row_text(1).substr(0, 4), "done");
}

}  // namespace
