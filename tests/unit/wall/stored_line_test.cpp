// Stored colour codes: the reading rule, and printLine's two rows on the local screen.
#include <string>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"
#include "tests/unit/output_cells.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

namespace {

// A code is a bar, one or two characters of whatever kind, and a closing bar; the returned length
// counts both bars, and 0 means no code starts there. The value is read as atoi would: "|1a|"
// gives 1, "| 5|" gives 5, "|a|" gives 0. In "|||" the middle bar is the one character, so the
// length is 3, while "||" has nothing between its bars and gives 0.
TEST(StoredCode, ReadingRule) {
    struct Case {
        const char* text;
        int length, value;
    };
    const Case cases[] = {
        {"|4|", 3, 4},   {"|12|x", 4, 12}, {"|a|", 3, 0},   {"|1a|", 4, 1},  {"|-1|", 4, -1},
        {"| 5|", 4, 5},  {"|+7|", 4, 7},   {"|||", 3, 0},   {"|123|", 0, 0}, {"|", 0, 0},
        {"|4", 0, 0},    {"|12", 0, 0},    {"||", 0, 0},    {"x|4|", 0, 0},  {"|99|", 4, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int value = 12345;
        EXPECT_EQ(stored_code_length(c.text, 0, &value), c.length);
        // For a length of 0 the test leaves open what value holds afterwards.
        if (c.length > 0) {
            EXPECT_EQ(value, c.value);
        }
    }
    // The second argument is the index where the code must start: in "ab|7|" index 2 is the
    // opening bar. A null value pointer asks for the length alone.
    int value = 0;
    EXPECT_EQ(stored_code_length("ab|7|", 2, &value), 3);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(stored_code_length("|7|", 0, nullptr), 3);
}

TEST(StoredCode, NothingBehindTheTerminatorIsRead) {
    // Bars behind the NUL would make a code of "|" or "|5" if they were looked at.
    const char bar_end[] = {'|', '\0', '|', '|', '\0'};
    const char digit_end[] = {'|', '5', '\0', '|', '\0'};
    // The first array has a bar at index 2 and the second at index 3, so a check of the closing
    // bar alone would return 3 and 4 here.
    EXPECT_EQ(stored_code_length(bar_end, 0, nullptr), 0);
    EXPECT_EQ(stored_code_length(digit_end, 0, nullptr), 0);
}

class PrintLineTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        screen_reset();
        ansi();
        od_control.od_cur_attrib = 0x07;
        // Text lands on screen rows row + 1 and row + 2, hence the marks on 11 and 12. The tests
        // that print repeatedly without setting row again rely on printLine leaving it unchanged.
        row = 10;
        mark_row(11);
        mark_row(12);
    }
};

// What printLine leaves in columns 1 to 75 of one row: '.' marks a cell it did not touch.
struct RowView {
    std::string text;
    std::string attrs;  // one hex digit per cell of text, as cells_attrs gives them
};

TEST_F(PrintLineTest, RowsOnTheLocalScreen) {
    struct Case {
        const char* name;
        std::string line1, line2;
        int color;
        RowView first, second;
    };
    // The colour in force at the end of the first line carries into the second: "|12|Hello
    // |4|World" draws six cells in C and five in 4, so "again" starts in 4, not 7. The character
    // right after a code is drawn as it is, so "|4||2|x" shows "|2|x" in colour 4. Value 20 is
    // attribute 0x14, which appears as "[14]".
    const Case cases[] = {
        {"worked example", "|12|Hello |4|World", "again", 7,
         {"Hello World", "CCCCCC44444"}, {"again", "44444"}},
        {"no codes", "plain", "text", 3, {"plain", "33333"}, {"text", "3333"}},
        {"bars that are no codes", "a|b", "|123|x", 7, {"a|b", "777"}, {"|123|x", "777777"}},
        {"code at the end of the first line", "Hi|9|", "yo", 7, {"Hi", "77"}, {"yo", "99"}},
        {"bar last", "Hi|", "Hi|5", 2, {"Hi|", "222"}, {"Hi|5", "2222"}},
        {"two codes together", "|4||2|x", "", 7, {"|2|x", "4444"}, {"", ""}},
        {"codes in the second line", "a", "|2|b|14|c", 7, {"a", "7"}, {"bc", "2E"}},
        {"colour 0 is black on black", "|0|x", "", 7, {"x", "0"}, {"", ""}},
        {"values above 15 set a background", "|20|x", "", 7, {"x", "[14]"}, {"", ""}},
        {"minus one leaves the attribute", "|4|a|-1|b", "", 7, {"ab", "44"}, {"", ""}},
        {"letters read as 0", "|a|x", "", 7, {"x", "0"}, {"", ""}},
        {"control bytes shown as blanks", "a\x1b[2Jb", "\x0c", 7, {"a [2Jb", "777777"},
         {" ", "7"}},
        {"DEL shown as a blank", "a\x7f" "b", "", 7, {"a b", "777"}, {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh marks and attribute for each case, or a longer text from the case before would
        // show behind a shorter one.
        mark_row(11);
        mark_row(12);
        od_control.od_cur_attrib = 0x07;
        printLine(c.line1.c_str(), c.line2.c_str(), c.color);
        take_sent();
        const RowView* views[] = {&c.first, &c.second};
        for (int r = 0; r < 2; ++r) {
            const RowView& v = *views[r];
            const int n = static_cast<int>(v.text.size());
            EXPECT_EQ(cells_text(11 + r, 1, 4), "....") << "row " << r + 1;
            EXPECT_EQ(cells_text(11 + r, 5, n), v.text) << "row " << r + 1;
            EXPECT_EQ(cells_attrs(11 + r, 5, n), v.attrs) << "row " << r + 1;
            // Text starts at column 5, so 76 - n cells from 5 + n reach column 80; for an empty
            // line all 76 must still be marks.
            EXPECT_EQ(cells_text(11 + r, 5 + n, 76 - n), std::string(76 - n, '.')) << "row " << r + 1;
        }
    }
}

TEST_F(PrintLineTest, OnlySixtySixCharactersAndTheirCodesAreRead) {
    // The three bytes of "|4|" do not count towards the 66, so columns 5 to 70 fill and the last
    // four letters are dropped.
    const std::string seventy = "|4|" + std::string(70, 'a');
    printLine(seventy.c_str(), "b", 7);
    EXPECT_EQ(cells_text(11, 5, 66), std::string(66, 'a'));
    EXPECT_EQ(cells_attrs(11, 5, 66), std::string(66, '4'));
    EXPECT_EQ(cells_text(11, 71, 10), std::string(10, '.'));
    EXPECT_EQ(cells_attrs(12, 5, 1), "4");

    // A code behind the 66th character does not colour the second line.
    const std::string late_code = std::string(66, 'a') + "|9|";
    mark_row(11);
    printLine(late_code.c_str(), "b", 7);
    EXPECT_EQ(cells_text(11, 71, 1), ".");
    EXPECT_EQ(cells_attrs(12, 5, 1), "7");
}

TEST_F(PrintLineTest, BarsAtTheEndAreCharactersWhateverLiesBehind) {
    const char bar_last[] = {'H', 'i', '|', '\0', '|', '|', '\0'};
    const char bar_digit[] = {'H', 'i', '|', '5', '\0', '|', '\0'};
    printLine(bar_last, bar_digit, 2);
    EXPECT_EQ(cells_text(11, 5, 4), "Hi|.");
    EXPECT_EQ(cells_text(12, 5, 5), "Hi|5.");
    EXPECT_EQ(cells_attrs(12, 5, 4), "2222");
}

TEST_F(PrintLineTest, EachCharacterIsPlacedThenColouredThenSent) {
    // Without lean output every character has its move; with it (the default) only the first.
    for (const bool lean : {false, true}) {
        SCOPED_TRACE(lean ? "lean" : "every move");
        od_control.od_lean_output = lean ? TRUE : FALSE;
        od_control.od_cur_attrib = 0x07;
        // The cursor starts away from the text, and the attribute already equals the colour
        // passed, so the expected bytes hold a first move but no colour change before "a".
        od_set_cursor(25, 1);
        take_sent();
        row = 0;
        printLine("ab|4|c", "", 7);
        EXPECT_EQ(take_sent(), lean ? "\x1b[1;5Hab\x1b[31mc" : "\x1b[1;5Ha\x1b[1;6Hb\x1b[1;7H\x1b[31mc");
        EXPECT_EQ(od_control.od_cur_attrib, 0x04);
    }
}

TEST_F(PrintLineTest, AvatarCaller) {
    avatar();
    row = 1;
    printLine("|14|x", "", 7);
    // Row 2, column 5, then attribute 14, then the character; colour 7 is already in force and
    // sends nothing.
    EXPECT_EQ(take_sent(), std::string("\x16\x08\x02\x05\x16\x01\x0ex", 8));
}

}  // namespace
