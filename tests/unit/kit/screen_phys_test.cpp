// The local screen's direct operations: what the door's output calls do to cells, cursor and
// attribute, scrolling on and off, blocks of cells and the status rows.
#include <array>
#include <string>

#include "tests/unit/screen_probe.h"

namespace {

using screen_probe::cell;
using screen_probe::row_text;
using ScreenPhys = screen_probe::ScreenTest;

// Asks for the state afresh on each call, so each check sees the cursor and attribute as they
// stand at that moment.
text_info info() {
    text_info ti{};
    phys_gettextinfo(&ti);
    return ti;
}

TEST_F(ScreenPhys, GotoxyTakesColumnFirstAndClamps) {
    // The window is 80 columns by 23 rows, counted from 1; rows 24 and 25 belong to the status
    // lines. So 81,24 ends at 80,23, and 0 or less ends at 1, each coordinate by itself.
    struct Case {
        int col, row, want_col, want_row;
    };
    const Case cases[] = {
        {10, 5, 10, 5}, {0, 0, 1, 1}, {-4, 3, 1, 3}, {81, 24, 80, 23}, {200, 25, 80, 23},
    };
    for (const Case& c : cases) {
        phys_gotoxy(c.col, c.row);
        EXPECT_EQ(info().curx, c.want_col) << c.col << "," << c.row;
        EXPECT_EQ(info().cury, c.want_row) << c.col << "," << c.row;
    }
}

TEST_F(ScreenPhys, PutchActsOnBellBackspaceLineFeedReturnOnly) {
    phys_setattrib(0x1E);
    // A and B fill columns 1 and 2, the bell moves nothing, C lands in column 3, the backspace
    // steps back onto it and D replaces it. The cursor ends at 4.
    phys_cputs("AB\aC\bD");
    EXPECT_EQ(row_text(1), "ABD");
    EXPECT_EQ(info().curx, 4);
    phys_putch('\n');
    EXPECT_EQ(info().curx, 4);  // line feed keeps the column
    EXPECT_EQ(info().cury, 2);
    phys_putch('\r');
    EXPECT_EQ(info().curx, 1);
    // Every other byte is a glyph, form feed, tab, escape and NUL included.
    const char others[] = {'\f', '\t', 0x1B, 0x16, 0x7F};
    // The length is passed, so no byte among them ends the text. NUL goes through phys_putch on
    // its own; with it six cells are filled and the cursor stands at column 7.
    phys_write(others, sizeof others);
    phys_putch(0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cell(i + 1, 2).ch, static_cast<unsigned char>(others[i])) << i;
    EXPECT_EQ(cell(6, 2).ch, 0);
    EXPECT_EQ(cell(6, 2).attr, 0x1E);
    EXPECT_EQ(info().curx, 7);
}

TEST_F(ScreenPhys, BackspaceStopsAtColumnOne) {
    phys_gotoxy(1, 4);
    // At column 1 a backspace neither moves nor climbs to the end of the row above.
    phys_putch(8);
    EXPECT_EQ(info().curx, 1);
    EXPECT_EQ(info().cury, 4);
}

TEST_F(ScreenPhys, WrapsAtColumn80AndScrollsAtRow23) {
    // The status rows are filled first, to show below that scrolling leaves them alone.
    screen_set_status("status", "line", 0x70);
    phys_cputs("first");
    phys_gotoxy(1, 23);
    phys_setattrib(0x1F);
    // The 80th character fills the last cell of row 23 and wraps at once, so the window scrolls by
    // one row: the x's move to row 22 and "first" leaves the top.
    phys_cputs(std::string(80, 'x').c_str());
    // The wrap out of the bottom row scrolled the window, not the status rows.
    EXPECT_EQ(info().curx, 1);
    EXPECT_EQ(info().cury, 23);
    EXPECT_EQ(row_text(22), std::string(80, 'x'));
    EXPECT_EQ(row_text(23), "");
    EXPECT_EQ(cell(1, 23).attr, 0x1F);  // the new row takes the current attribute
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(row_text(24), "status");
    EXPECT_EQ(row_text(25), "line");
}

TEST_F(ScreenPhys, WithScrollingOffTheBottomRowStays) {
    phys_cputs("keep");
    phys_setscroll(false);
    phys_gotoxy(70, 23);
    // Eleven characters from column 70 reach column 80 exactly. The wrap still returns the cursor
    // to column 1, but it stays in row 23 and nothing moves up.
    phys_cputs(std::string(11, '-').c_str());  // to column 80, as clearing the line does
    EXPECT_EQ(row_text(1), "keep");
    EXPECT_EQ(row_text(23), std::string(69, ' ') + std::string(11, '-'));
    EXPECT_EQ(info().cury, 23);
    EXPECT_EQ(info().curx, 1);
    phys_putch('\n');
    EXPECT_EQ(info().cury, 23);
    EXPECT_EQ(row_text(1), "keep");
    // The same line feed from the same row now scrolls, which shows that the switch alone held the
    // text in place.
    phys_setscroll(true);
    phys_putch('\n');
    EXPECT_EQ(row_text(1), "");
}

TEST_F(ScreenPhys, ClrscrClearsTheWindowInTheCurrentAttributeOnly) {
    screen_set_status("status", nullptr, 0x70);
    phys_cputs("text");
    phys_setattrib(0x17);
    // Both corners of the window are checked for the new attribute, and row 24 to show that
    // clearing stops at row 23.
    phys_clrscr();
    EXPECT_EQ(row_text(1), "");
    EXPECT_EQ(cell(1, 1).attr, 0x17);
    EXPECT_EQ(cell(80, 23).attr, 0x17);
    EXPECT_EQ(info().curx, 1);
    EXPECT_EQ(info().cury, 1);
    EXPECT_EQ(row_text(24), "status");
    EXPECT_EQ(info().attribute, 0x17);
}

TEST_F(ScreenPhys, SetattribIgnoresNoAttribute) {
    phys_setattrib(0x4E);
    // -1 stands for no attribute and must leave the current one as it was.
    phys_setattrib(-1);
    EXPECT_EQ(info().attribute, 0x4E);
}

TEST_F(ScreenPhys, GettextAndPuttextCopyBlocksRowByRow) {
    phys_gotoxy(3, 2);
    phys_cputs("ab");
    phys_gotoxy(3, 3);
    phys_setattrib(0x1F);
    phys_cputs("cd");
    // Two columns by two rows, stored row by row: cells 0 and 1 come from row 2, cells 2 and 3
    // from row 3. The corners are inclusive and given as left, top, right, bottom.
    std::array<screen_cell, 4> block{};
    ASSERT_TRUE(phys_gettext(3, 2, 4, 3, block.data()));
    EXPECT_EQ(block[0].ch, 'a');
    EXPECT_EQ(block[1].ch, 'b');
    EXPECT_EQ(block[2].ch, 'c');
    EXPECT_EQ(block[3].attr, 0x1F);
    // The block lands at column 10, so nine blanks come before it. Characters and attributes
    // travel together.
    ASSERT_TRUE(phys_puttext(10, 20, 11, 21, block.data()));
    EXPECT_EQ(row_text(20), std::string(9, ' ') + "ab");
    EXPECT_EQ(row_text(21), std::string(9, ' ') + "cd");
    EXPECT_EQ(cell(11, 21).attr, 0x1F);
}

TEST_F(ScreenPhys, BlocksOutsideTheWindowAreRefused) {
    screen_set_status("status", "line", 0x70);
    // Room for two full rows, more than the 80 cells of the widest block read below.
    std::array<screen_cell, 200> block{};
    struct Case {
        int l, t, r, b;
    };
    // In turn: left of the window, above it, past column 80, into status row 24, then left and
    // right swapped, and top and bottom swapped.
    const Case bad[] = {{0, 1, 2, 2}, {1, 0, 2, 2}, {1, 1, 81, 2}, {1, 22, 2, 24},
                        {5, 1, 4, 2}, {1, 5, 2, 4}};
    for (const Case& c : bad) {
        EXPECT_FALSE(phys_gettext(c.l, c.t, c.r, c.b, block.data())) << c.l << c.t << c.r << c.b;
        EXPECT_FALSE(phys_puttext(c.l, c.t, c.r, c.b, block.data())) << c.l << c.t << c.r << c.b;
    }
    EXPECT_FALSE(phys_gettext(1, 1, 2, 2, nullptr));
    EXPECT_FALSE(phys_puttext(1, 1, 2, 2, nullptr));
    EXPECT_EQ(row_text(24), "status");
    // A full row and the single cell in the last corner are the limits that must still be
    // accepted.
    EXPECT_TRUE(phys_gettext(1, 1, 80, 1, block.data()));
    EXPECT_TRUE(phys_gettext(80, 23, 80, 23, block.data()));
}

TEST_F(ScreenPhys, StatusRowsArePaddedAndCut) {
    const std::string long_text(100, 'L');
    // The 100 characters are cut to the 80 columns. The short text is filled up with blanks in the
    // given attribute, which row_text leaves off and the cell checks show.
    screen_set_status("short", long_text.c_str(), 0x1F);
    EXPECT_EQ(row_text(24), "short");
    EXPECT_EQ(row_text(25), std::string(80, 'L'));
    EXPECT_EQ(cell(80, 24).attr, 0x1F);
    EXPECT_EQ(cell(80, 24).ch, ' ');
}

TEST_F(ScreenPhys, GenerationMovesOnEveryVisibleChange) {
    // Runs one operation and tells whether the counter moved. Only the difference counts, not by
    // how much.
    auto changes = [](auto&& op) {
        const std::uint64_t before = screen_generation();
        op();
        return screen_generation() != before;
    };
    EXPECT_TRUE(changes([] { phys_putch('x'); }));
    EXPECT_TRUE(changes([] { phys_gotoxy(5, 5); }));
    EXPECT_TRUE(changes([] { phys_setcursor_visible(false); }));
    EXPECT_TRUE(changes([] { screen_set_status("a", "b", 7); }));
    // Setting the same status again alters no cell, so the counter stays. A new attribute likewise
    // shows only once something is written with it.
    EXPECT_FALSE(changes([] { screen_set_status("a", "b", 7); }));
    EXPECT_FALSE(changes([] { phys_setattrib(0x1F); }));
}

TEST_F(ScreenPhys, CursorVisibility) {
    bool visible = false;
    int col = 0, row = 0;
    phys_gotoxy(7, 9);
    phys_setcursor_visible(false);
    screen_cursor(&col, &row, &visible);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(row, 9);
    EXPECT_FALSE(visible);
    phys_setcursor_visible(true);
    // A caller may pass null for the values it does not want.
    screen_cursor(nullptr, nullptr, &visible);
    EXPECT_TRUE(visible);
}

}  // namespace
