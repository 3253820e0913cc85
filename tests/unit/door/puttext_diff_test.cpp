// The difference step of writing a block back, row by row: which cells go to the caller, where
// the cursor is moved and where unchanged cells are sent again instead.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/puttext_diff.h"

namespace {

using std::string;

// Runs the row difference step over small cell blocks and compares the exact bytes it hands out.
// Text becomes cells through row_of, diff wraps them in a one-row area and a terminal state, and
// this sink appends each piece in the order it arrives, so a test sees one string. The terminal
// state is carried from call to call: the attribute left by one call decides which colour codes
// the next one needs.
class string_sink final : public byte_sink {
public:
    string bytes;
    void put(std::string_view b) override { bytes.append(b); }
};

// One row of cells from text, every cell in attr.
std::vector<screen_cell> row_of(const string& text, unsigned char attr = 0x07) {
    std::vector<screen_cell> cells;
    // The cast keeps bytes above 0x7F from turning negative where char is signed.
    for (char c : text) cells.push_back(screen_cell{static_cast<unsigned char>(c), attr});
    return cells;
}

// Both blocks must hold the same number of cells, since the width is taken from before alone and
// after is passed as a bare pointer. attrib goes both ways: it is what the terminal has on entry,
// and is overwritten with what the call left there.
string diff(const std::vector<screen_cell>& before, const std::vector<screen_cell>& after,
            kit::Terminal kind, int& attrib, bool every_cell = false, int row = 5, int left = 1) {
    // The right edge is inclusive: ten cells from column 1 give 1 + 10 - 1 = 10.
    const od_rect area{left, row, left + static_cast<int>(before.size()) - 1, row};
    puttext_terminal term{kind, attrib, false};
    string_sink sink;
    puttext_diff(before.data(), after.data(), area, term, puttext_move_limit(kind), every_cell, sink);
    attrib = term.attrib;
    return sink.bytes;
}

TEST(PuttextDiff, OneRowAnsiAndAvatar) {
    struct Case {
        const char* what;
        kit::Terminal kind;
        string before, after;
        string sent;
    };
    // The two pairs around the limit fix its edge: a gap of 7 on ANSI or 4 on AVATAR is resent,
    // one more makes a move. Unchanged cells after the last change, such as the final "9b", are
    // not sent. Literals are split before A and B because a hex escape would swallow them as
    // further digits.
    const Case cases[] = {
        {"nothing changed", kit::Terminal::ansi, "abcdefghij", "abcdefghij", ""},
        {"one cell", kit::Terminal::ansi, "abcdefghij", "abcXefghij", "\x1b[5;4HX"},
        {"7 unchanged are sent again", kit::Terminal::ansi, "a123456789b", "A1234567B9b",
         "\x1b[5;1HA1234567B"},
        {"8 unchanged: a move", kit::Terminal::ansi, "a12345678bcd", "A12345678Bcd",
         "\x1b[5;1HA\x1b[5;10HB"},
        {"avatar: 4 unchanged are sent again", kit::Terminal::avatar, "a1234bcdef", "A1234Bcdef",
         "\x16\x08\x05\x01" "A1234B"},
        {"avatar: 5 unchanged: a move", kit::Terminal::avatar, "a12345bcde", "A12345Bcde",
         "\x16\x08\x05\x01" "A\x16\x08\x05\x07" "B"},
        {"last cell of the row", kit::Terminal::ansi, "abcdefghij", "abcdefghiJ", "\x1b[5;10HJ"},
    };
    for (const Case& c : cases) {
        // Set anew for each case because diff writes it back; 0x07 matches row_of's default, so no
        // colour code appears in the expected bytes.
        int attrib = 0x07;
        EXPECT_EQ(diff(row_of(c.before), row_of(c.after), c.kind, attrib), c.sent) << c.what;
    }
}

TEST(PuttextDiff, BlanksOnTheSameBackgroundLookTheSame) {
    struct Case {
        screen_cell a, b;
        bool same;
    };
    const Case cases[] = {
        {{' ', 0x07}, {' ', 0x0E}, true},   // a blank's foreground does not show
        {{' ', 0x07}, {0, 0x04}, true},     // NUL is a blank too
        {{' ', 0x07}, {' ', 0x17}, false},  // the background shows
        {{'x', 0x07}, {'x', 0x0E}, false},
        {{'x', 0x07}, {'x', 0x07}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(cells_look_same(c.a, c.b), c.same) << c.a.ch << int(c.b.attr);
}

TEST(PuttextDiff, AttributesGoOutAsTheyChangeFromWhatTheTerminalHas) {
    std::vector<screen_cell> before = row_of("abcd");
    std::vector<screen_cell> after = {{'A', 0x0E}, {'B', 0x0E}, {'c', 0x07}, {'D', 0x07}};
    // From 0x07 to 0x0E only bright and the foreground go out, 1;33. Going back has to switch
    // bright off, which takes the full 0;37;40.
    int attrib = 0x07;
    // The unchanged 'c' in between is sent again in its own attribute.
    EXPECT_EQ(diff(before, after, kit::Terminal::ansi, attrib), "\x1b[5;1H\x1b[1;33mAB\x1b[0;37;40mcD");
    EXPECT_EQ(attrib, 0x07);
    // Already the colour of 'A', so the first attribute code expected is the one before 'c'.
    attrib = 0x0E;
    EXPECT_EQ(diff(before, after, kit::Terminal::avatar, attrib),
              "\x16\x08\x05\x01" "AB\x16\x01\x07" "cD");
    // Unknown at first: the first attribute goes in full.
    attrib = -1;
    EXPECT_EQ(diff(row_of("ab"), row_of("xy"), kit::Terminal::ansi, attrib), "\x1b[5;1H\x1b[0;37;40mxy");
}

TEST(PuttextDiff, RowsAreMovedToOneByOneAndEveryCellWhenAsked) {
    // Two rows of three at columns 11-13, rows 9-10.
    const std::vector<screen_cell> before = row_of("abcdef");
    const std::vector<screen_cell> after = row_of("aXcdeY");
    const od_rect area{11, 9, 13, 10};
    // The cells run row after row, so X is at row 9, column 12 and Y at row 10, column 13. Only
    // three unchanged cells lie between them, fewer than the limit of 7, yet a move is expected
    // because the gap crosses a row.
    puttext_terminal term{kit::Terminal::ansi, 0x07, false};
    string_sink sink;
    puttext_diff(before.data(), after.data(), area, term, 7, false, sink);
    EXPECT_EQ(sink.bytes, "\x1b[9;12HX\x1b[10;13HY");
    string_sink all;
    puttext_diff(before.data(), after.data(), area, term, 7, true, all);
    EXPECT_EQ(all.bytes, "\x1b[9;11HaXc\x1b[10;11HdeY");
}

// Lean output: a lean AVATAR caller gets a run of one changed character as a repeat code; the
// cells sent are those sent without it.
TEST(PuttextDiff, LeanAvatarRunsAreRepeatCodes) {
    struct Case {
        const char* what;
        kit::Terminal kind;
        bool lean;
        string before, after;
        string sent;
    };
    const string blanks(12, ' ');
    // A repeat is the byte 0x19, the character and a count, three bytes in all, so a run of three
    // gains nothing and four is the shortest one coded here. In the second case five plain cells
    // and a repeat of 7 cover all 12 columns.
    const Case cases[] = {
        {"twelve blanks", kit::Terminal::avatar, true, "abcdefghijkl", blanks,
         "\x16\x08\x05\x01\x19 \x0c"},
        {"unchanged cells end a run", kit::Terminal::avatar, true, "xx====xxxxxx", "============",
         "\x16\x08\x05\x01" "=====\x19=\x07"},
        {"runs and single cells", kit::Terminal::avatar, true, "abcdefghijkl", "ab----cdd---",
         "\x16\x08\x05\x03\x19-\x04" "cdd---"},
        {"three are sent as they are", kit::Terminal::avatar, true, "abcdef", "a---ef",
         "\x16\x08\x05\x02---"},
        {"a control byte's glyph is no repeat", kit::Terminal::avatar, true, "abcdef",
         "\x01\x01\x01\x01\x01\x01", "\x16\x08\x05\x01\x01\x01\x01\x01\x01\x01"},
        {"without lean output", kit::Terminal::avatar, false, "abcdefghijkl", blanks,
         "\x16\x08\x05\x01" + blanks},
        {"ANSI has no repeat", kit::Terminal::ansi, true, "abcdefghijkl", blanks, "\x1b[5;1H" + blanks},
    };
    for (const Case& c : cases) {
        const std::vector<screen_cell> before = row_of(c.before), after = row_of(c.after);
        const od_rect area{1, 5, static_cast<int>(before.size()), 5};
        // Built here rather than through diff, which leaves the lean member out.
        puttext_terminal term{c.kind, 0x07, false, c.lean};
        string_sink sink;
        puttext_diff(before.data(), after.data(), area, term, puttext_move_limit(c.kind), false, sink);
        EXPECT_EQ(sink.bytes, c.sent) << c.what;
    }
}

TEST(PuttextDiff, NulCellIsSentAsASpace) {
    int attrib = 0x07;
    // Only the middle cell differs. Its foreground stays 7, so the background code 44 is enough,
    // and the unchanged 'c' after it is not sent.
    std::vector<screen_cell> after = {{'a', 0x07}, {0, 0x17}, {'c', 0x07}};
    EXPECT_EQ(diff(row_of("abc"), after, kit::Terminal::ansi, attrib), "\x1b[5;2H\x1b[44m ");
}

}  // namespace
