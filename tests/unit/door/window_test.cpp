// Windows, blocks and scrolling: what the local screen shows, the bytes the caller gets, and
// that those bytes, replayed on a blank terminal, draw exactly the local screen.
#include <array>
#include <cstring>
#include <string>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"
#include "tests/unit/output_cells.h"
#include "wall/quipwall.h"

namespace {

using std::string;
using Cells = std::array<screen_cell, SCREEN_COLS * SCREEN_TEXT_ROWS>;

// Drives the door's window, block and scroll calls and checks both of their outputs: the cells of
// the local screen and the bytes sent to the caller. The fixture drains sent bytes through take(),
// which also gathers them in all_sent, and expect_caller_sees_local() replays that string on a
// blank screen to compare the two. The replay holds only if all_sent starts at the same moment as
// a blank screen, so tests that loop over modes or cases and replay reset both first. Saved copies
// of the screen serve as the reference for what must be unchanged or put back.
enum Kind { ANSI, AVATAR };

Cells output_window() {
    Cells c{};
    // Copies the cells by value, so a saved screen stays as it was while later calls draw on the
    // live one. Only the text rows are held; anything below them is outside the comparisons.
    std::memcpy(c.data(), screen_cells(), sizeof c);
    return c;
}

// The characters of n cells of a saved screen from (row, col).
string text_of(const Cells& cells, int row, int col, int n) {
    string s;
    // Rows and columns count from 1 as in the door's calls, the array from 0: with 80 columns, (9,
    // 10) is index 8 * 80 + 9 = 649. A run longer than the rest of its row goes on into the next
    // row.
    for (int i = 0; i < n; ++i) s += static_cast<char>(cells[(row - 1) * SCREEN_COLS + col - 1 + i].ch);
    return s;
}

// Compares whole cells byte by byte, so a wrong colour under the right character counts as a
// difference too.
bool same(const Cells& a, const Cells& b) { return std::memcmp(a.data(), b.data(), sizeof a) == 0; }

// An area an operation must refuse, for a graphics caller or a plain one, with its error.
struct RefusedArea {
    const char* what;
    bool graphics;
    int left, top, right, bottom;
    int error;
};

// GoogleTest builds a new fixture for each test, so all_sent starts empty there. The screen and
// od_control outlive the fixture, which is why SetUp() sets them again.
class WindowTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        screen_reset();
        // The wall's frame, the bottom and the right left to follow the top and the left.
        std::memcpy(od_control.od_box_chars, DOUBLE_BOX, sizeof DOUBLE_BOX);
        od_control.od_box_chars[6] = od_control.od_box_chars[7] = 0;
        od_control.od_error = 0;
        od_control.od_full_colour = FALSE;
        od_control.od_full_put = FALSE;
        od_control.od_cur_attrib = -1;
    }
    // Ends with take() so that the mode and colour bytes do not turn up in a test's next expected
    // string, yet remain in all_sent for the replay. Call it after clearing all_sent, never
    // before, or the replay lacks the starting colour.
    void kind(Kind k) {
        k == AVATAR ? avatar() : ansi();
        od_set_attrib(0x07);
        take();
    }
    // What was sent since the last call; everything sent is kept for replay().
    string take() {
        // Sent bytes have to be drained through here: a direct take_sent() in a test would leave a
        // gap in all_sent and the replay would draw a different screen.
        string s = take_sent();
        all_sent += s;
        return s;
    }
    // Text on rows 1-23 that both screens show, so a window has something to cover.
    void paint() {
        for (int row = 1; row <= SCREEN_TEXT_ROWS; ++row) {
            od_set_cursor(row, 1);
            od_set_attrib(row % 2 ? 0x07 : 0x1E);
            // The filler letter depends on row and column, so a row that lands in the wrong place
            // shows up. Column 7 holds 'h' on row 1, (1 + 6) % 26 = 7, and 'i' on row 2.
            string text = "row " + std::to_string(row) + " ";
            while (text.size() < 60) text += static_cast<char>('a' + (row + text.size()) % 26);
            od_disp_str(text.c_str());
        }
        take();
    }
    // The caller's screen: every byte sent, run through a fresh terminal, must give the cells
    // and the cursor of the local screen.
    void expect_caller_sees_local() {
        // Adds what is still unread to all_sent; without it the replay would stop short of the
        // latest output.
        take();
        // The cells and the cursor must be saved before screen_reset(), because the replay draws
        // on the very screen they are read from. Afterwards the live screen is the replayed one,
        // which equals the old one when the check passes, so a test can go on from there.
        const Cells local = output_window();
        const text_info at = local_cursor();
        screen_reset();
        phys_emu(all_sent.data(), all_sent.size());
        EXPECT_TRUE(same(output_window(), local)) << "caller's screen differs from the local one";
        EXPECT_EQ(local_cursor().curx, at.curx);
        EXPECT_EQ(local_cursor().cury, at.cury);
    }
    string all_sent;
};

string repeat(unsigned char c, int n) { return string(static_cast<std::size_t>(n), static_cast<char>(c)); }

TEST_F(WindowTest, MenuWindowTitleSitsBetweenEdgesWithTheOddCellOnTheRight) {
    for (Kind k : {ANSI, AVATAR}) {
        SCOPED_TRACE(k == ANSI ? "ansi" : "avatar");
        // Blank screen and empty all_sent go together, before kind(): otherwise the AVATAR pass
        // would replay the ANSI pass's bytes as well.
        screen_reset();
        all_sent.clear();
        kind(k);
        paint();
        const Cells before = output_window();
        od_window* w = od_window_create(11, 9, 67, 15, "QuipWall vs. 2.0b3", 4, 0x0F, 0, 0);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(cells_text(9, 10, 1), text_of(before, 9, 10, 1)) << "left of the window";
        EXPECT_EQ(cells_text(16, 11, 57), text_of(before, 16, 11, 57)) << "below the window";
        // The box is 57 wide, 55 inside the corners. The title is 18 characters, 20 with its
        // blanks, which leaves 35 edge cells: 17 on the left and 18 on the right.
        EXPECT_EQ(cells_text(9, 11, 57),
                  "\xc9" + repeat(0xCD, 17) + " QuipWall vs. 2.0b3 " + repeat(0xCD, 18) + "\xbb");
        // The blanks around the title take the title's colour, hence 20 cells of F. The 4s are a
        // corner plus 17 edge cells, then 18 edge cells plus a corner.
        EXPECT_EQ(cells_attrs(9, 11, 57), repeat('4', 18) + repeat('F', 20) + repeat('4', 19));
        for (int row = 10; row <= 14; ++row) {
            EXPECT_EQ(cells_text(row, 11, 57), "\xba" + repeat(' ', 55) + "\xba") << row;
            EXPECT_EQ(cells_attrs(row, 11, 57), "4" + repeat('0', 55) + "4") << row;
        }
        EXPECT_EQ(cells_text(15, 11, 57), "\xc8" + repeat(0xCD, 55) + "\xbc");
        // The cursor after the lower-right corner, the board colour current.
        EXPECT_EQ(local_cursor().curx, 68);
        EXPECT_EQ(local_cursor().cury, 15);
        EXPECT_EQ(local_cursor().attribute, 4);
        EXPECT_EQ(od_control.od_cur_attrib, 4);
        expect_caller_sees_local();
        EXPECT_TRUE(od_window_remove(w));
    }
}

TEST_F(WindowTest, AvatarInsideIsARepeatOfBlanksPerRowEvenInColourZero) {
    kind(AVATAR);
    od_window* w = od_window_create(11, 9, 67, 15, "QuipWall vs. 2.0b3", 4, 0x0F, 0, 0);
    ASSERT_NE(w, nullptr);
    const string sent = take();
    // No clear-area code, which terminals read differently: every row of the inside is the
    // left edge, 55 blanks in colour 0 as one repeat, the board colour again and the right edge.
    EXPECT_EQ(sent.find("\x16\x0c"), string::npos);
    // The length 12 is needed because the string holds a zero byte, colour 0, at which a plain
    // literal would end. In order: column 11 (0x0b) of the cursor move, left edge, colour 0,
    // repeat of a blank 0x37 = 55 times, colour 4, right edge.
    for (char row = 10; row <= 14; ++row)
        EXPECT_NE(sent.find(string("\x16\x08") + row + string("\x0b\xba\x16\x01\x00\x19\x20\x37\x16\x01\x04\xba", 12)),
                  string::npos)
            << "row " << int(row);
    expect_caller_sees_local();
    od_window_remove(w);
}

TEST_F(WindowTest, RefusedWindowsDrawAndSendNothing) {
    // The limits are rows 1 to 23, columns 1 to 80 and at least three cells each way, since two
    // columns or two rows would be all frame. The 3 by 3 window of the removal test is accepted.
    const RefusedArea cases[] = {
        {"plain ASCII caller", false, 11, 9, 67, 15, ERR_NOGRAPHICS},
        {"bottom on row 24", true, 11, 20, 67, 24, ERR_PARAMETER},
        {"bottom on row 25", true, 11, 20, 67, 25, ERR_PARAMETER},
        {"two columns wide", true, 11, 9, 12, 15, ERR_PARAMETER},
        {"two rows high", true, 11, 9, 67, 10, ERR_PARAMETER},
        {"column 0", true, 0, 9, 67, 15, ERR_PARAMETER},
        {"column 81", true, 11, 9, 81, 15, ERR_PARAMETER},
    };
    for (const RefusedArea& c : cases) {
        SCOPED_TRACE(c.what);
        c.graphics ? kind(ANSI) : ascii();
        // kind() drains its own bytes but ascii() is called bare, so this keeps anything it sent
        // out of the check for an empty string.
        take();
        // Several cases in a row expect the same error; clearing it first shows that this call set
        // it.
        od_control.od_error = 0;
        const Cells before = output_window();
        EXPECT_EQ(od_window_create(c.left, c.top, c.right, c.bottom, "Title", 4, 0x0F, 0, 0), nullptr);
        EXPECT_EQ(od_control.od_error, c.error);
        EXPECT_EQ(take(), "");
        EXPECT_TRUE(same(output_window(), before));
    }
    EXPECT_FALSE(od_window_remove(nullptr));
}

TEST_F(WindowTest, NarrowWindowsHaveNoTitle) {
    struct Case {
        int left, right;
        string top;
    };
    // A title needs an edge cell and a blank on both sides, four cells of the inner width. Inner
    // width 4 leaves no room for a character, so the edge runs unbroken; width 5 leaves one, the T
    // of "Title".
    const Case cases[] = {
        {5, 7, "\xc9\xcd\xbb"},                       // inner width 1
        {5, 10, "\xc9\xcd\xcd\xcd\xcd\xbb"},          // inner width 4
        {5, 11, "\xc9\xcd T \xcd\xbb"},           // inner width 5: one title character
    };
    kind(ANSI);
    for (const Case& c : cases) {
        od_window* w = od_window_create(c.left, 3, c.right, 6, "Title", 4, 0x0F, 0, 0);
        ASSERT_NE(w, nullptr);
        const int width = c.right - c.left + 1;
        EXPECT_EQ(cells_text(3, c.left, width), c.top);
        EXPECT_EQ(cells_text(4, c.left, width), "\xba" + repeat(' ', width - 2) + "\xba");
        EXPECT_EQ(cells_text(6, c.left, width), "\xc8" + repeat(0xCD, width - 2) + "\xbc");
        // Removed before the next case, which opens over the same columns and rows.
        od_window_remove(w);
    }
}

TEST_F(WindowTest, RemoveSendsOnlyTheBoxAndPutsCursorAndAttributeBack) {
    kind(ANSI);
    od_set_cursor(3, 2);
    // 'a' lands at column 2, under the left edge, and 'b' at column 3, the single inside cell of
    // the 3 by 3 window.
    od_disp_str("ab");  // under the window's left edge and inside
    od_set_cursor(20, 40);
    take();
    const Cells before = output_window();
    od_window* w = od_window_create(2, 2, 4, 4, nullptr, 0x04, 0x0F, 0x00, 0);
    ASSERT_NE(w, nullptr);
    take();
    EXPECT_TRUE(od_window_remove(w));
    // Row 3's 'b' was under a blank inside of another background: changed. The blank inside
    // corners of rows 2 and 4 are not inside cells. Then the cursor and attribute as they were.
    EXPECT_EQ(take(), "\x1b[2;2H\x1b[37m   \x1b[3;2Hab \x1b[4;2H   \x1b[4;5H\x1b[31m");
    EXPECT_TRUE(same(output_window(), before));
    // The cursor goes back to where it stood when the removal was called, just after the
    // lower-right corner, not to row 20, column 40 where it was before the window opened.
    EXPECT_EQ(local_cursor().curx, 5);
    EXPECT_EQ(local_cursor().cury, 4);
    EXPECT_EQ(local_cursor().attribute, 0x04);
    expect_caller_sees_local();
}

TEST_F(WindowTest, OverlappingWindowsComeOffCleanlyOnlyInReverseOrder) {
    for (Kind k : {ANSI, AVATAR}) {
        for (bool reverse : {true, false}) {
            SCOPED_TRACE(string(k == ANSI ? "ansi" : "avatar") + (reverse ? " reverse" : " creation order"));
            screen_reset();
            all_sent.clear();
            kind(k);
            paint();
            const Cells before = output_window();
            od_window* first = od_window_create(5, 5, 20, 10, "First", 0x04, 0x0F, 0x00, 0);
            // Overlaps the first window in columns 10 to 20 of rows 8 to 10, so the cells it saves
            // there are the first window's, not the painted text.
            od_window* second = od_window_create(10, 8, 30, 15, "Second", 0x1F, 0x1F, 0x1F, 0);
            ASSERT_NE(first, nullptr);
            ASSERT_NE(second, nullptr);
            if (reverse) {
                EXPECT_TRUE(od_window_remove(second));
                EXPECT_TRUE(od_window_remove(first));
                EXPECT_TRUE(same(output_window(), before));
            } else {
                // Puts the painted text back over the whole first area, including the part the
                // second window covers; the second removal then lays its saved piece of the first
                // window on top.
                EXPECT_TRUE(od_window_remove(first));
                EXPECT_TRUE(od_window_remove(second));
                // The second window saved the first one's bottom edge and put it back.
                EXPECT_EQ(cells_text(10, 10, 11), repeat(0xCD, 10) + "\xbc");
                EXPECT_EQ(cells_text(9, 20, 1), "\xba");
                EXPECT_EQ(cells_text(10, 5, 5), text_of(before, 10, 5, 5)) << "outside the second";
            }
            // Checked in both orders: even with pieces of a window left behind, the caller must
            // see the same leftovers as the local screen.
            expect_caller_sees_local();
        }
    }
}

TEST_F(WindowTest, ScrollMovesTheRowsAndBlanksWhatIsLeft) {
    struct Case {
        const char* what;
        Kind kind;
        int left, right, distance, flags;
        int blank_from, blank_to;
    };
    // The area is rows 8 to 23, 16 rows. A negative distance moves text down, a positive one up,
    // and bit 0 of the flags keeps the vacated rows. The range 0 to -1 is empty, so that case
    // expects no blank rows.
    const Case cases[] = {
        {"ansi down 3", ANSI, 1, 79, -3, 0, 8, 10},
        {"ansi down 3 to column 80", ANSI, 1, 80, -3, 0, 8, 10},
        {"avatar down 3", AVATAR, 1, 79, -3, 0, 8, 10},
        {"ansi up 3", ANSI, 1, 79, 3, 0, 21, 23},
        {"avatar up 3", AVATAR, 1, 79, 3, 0, 21, 23},
        {"ansi page break: 18 cut to 16", ANSI, 1, 79, 18, 0, 8, 23},
        {"avatar page break", AVATAR, 1, 79, 18, 0, 8, 23},
        {"ansi down 3, vacated rows kept", ANSI, 1, 79, -3, 1, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        screen_reset();
        all_sent.clear();
        kind(c.kind);
        paint();
        // Cursor and colour are set to values the scroll has no reason to leave behind, outside
        // the area, so the checks at the end show they were put back.
        od_set_cursor(4, 7);
        od_set_attrib(0x0E);
        const Cells before = output_window();
        EXPECT_TRUE(od_scroll(c.left, 8, c.right, 23, c.distance, c.flags));
        const int d = c.distance;
        // Down 3, row 11 must hold the old row 8 and row 23 the old row 20; up 3, row 8 holds the
        // old row 11. At 16 or more no row survives, so only the blank rows are checked.
        if (d < 0) {
            for (int row = 11; row <= 23; ++row)
                EXPECT_EQ(cells_text(row, 1, 60), text_of(before, row - 3, 1, 60)) << row;
        } else if (d < 16) {
            for (int row = 8; row <= 20; ++row)
                EXPECT_EQ(cells_text(row, 1, 60), text_of(before, row + 3, 1, 60)) << row;
        }
        if (c.flags & 1) {
            for (int row = 8; row <= 10; ++row)
                EXPECT_EQ(cells_text(row, 1, 60), text_of(before, row, 1, 60)) << "left as it was";
        }
        for (int row = c.blank_from; row <= c.blank_to; ++row)
            EXPECT_EQ(cells_text(row, 1, c.right), repeat(' ', c.right)) << row;
        EXPECT_EQ(cells_text(7, 1, 60), text_of(before, 7, 1, 60)) << "above the area";
        EXPECT_EQ(local_cursor().curx, 7);
        EXPECT_EQ(local_cursor().cury, 4);
        EXPECT_EQ(local_cursor().attribute, 0x0E);
        expect_caller_sees_local();
    }
}

TEST_F(WindowTest, ScrollByNothingSendsNothing) {
    kind(ANSI);
    paint();
    const Cells before = output_window();
    // A distance of zero counts as success, not as a refused parameter.
    EXPECT_TRUE(od_scroll(1, 8, 79, 23, 0, 0));
    EXPECT_EQ(take(), "");
    EXPECT_TRUE(same(output_window(), before));
}

TEST_F(WindowTest, BlocksAreRefusedOutsideTheOutputWindowAndForPlainCallers) {
    std::array<screen_cell, 4> block{};
    const RefusedArea cases[] = {
        {"plain ASCII caller", false, 1, 1, 2, 2, ERR_NOGRAPHICS},
        {"row 24", true, 1, 23, 2, 24, ERR_PARAMETER},
        {"row 0", true, 1, 0, 2, 1, ERR_PARAMETER},
        {"column 81", true, 80, 1, 81, 2, ERR_PARAMETER},
        {"right before left", true, 2, 1, 1, 2, ERR_PARAMETER},
        {"bottom above top", true, 1, 2, 2, 1, ERR_PARAMETER},
    };
    for (const RefusedArea& c : cases) {
        SCOPED_TRACE(c.what);
        c.graphics ? kind(ANSI) : ascii();
        take();
        const Cells before = output_window();
        // Reading, writing and scrolling go through the same cases, so all three must agree on the
        // limits and the error. The error is cleared for each call, as the one before has just set
        // it.
        for (int op = 0; op < 3; ++op) {
            od_control.od_error = 0;
            const int ok = op == 0   ? od_gettext(c.left, c.top, c.right, c.bottom, block.data())
                           : op == 1 ? od_puttext(c.left, c.top, c.right, c.bottom, block.data())
                                     : od_scroll(c.left, c.top, c.right, c.bottom, 1, 0);
            EXPECT_FALSE(ok) << op;
            EXPECT_EQ(od_control.od_error, c.error) << op;
        }
        EXPECT_EQ(take(), "");
        EXPECT_TRUE(same(output_window(), before));
    }
    kind(ANSI);
    EXPECT_FALSE(od_gettext(1, 1, 2, 2, nullptr));
    EXPECT_EQ(od_control.od_error, ERR_PARAMETER);
}

TEST_F(WindowTest, PuttextSendsEveryCellWhenAskedAndLeavesTheCursor) {
    kind(ANSI);
    od_set_cursor(10, 10);
    take();
    std::array<screen_cell, 3> block{};
    // The block is read from the place it is written back to, so nothing on the screen differs and
    // what is sent depends on the two settings alone.
    ASSERT_TRUE(od_gettext(1, 1, 3, 1, block.data()));
    EXPECT_TRUE(od_puttext(1, 1, 3, 1, block.data()));
    EXPECT_EQ(take(), "");  // nothing differs, and the caller's cursor has not moved
    od_control.od_lean_output = FALSE;
    EXPECT_TRUE(od_puttext(1, 1, 3, 1, block.data()));
    EXPECT_EQ(take(), "\x1b[10;10H");  // without lean output the cursor is put back all the same
    // Lean output is turned on again so that the last result comes from od_full_put alone: three
    // unchanged blanks are sent, then the cursor is put back.
    od_control.od_lean_output = TRUE;
    od_control.od_full_put = TRUE;
    EXPECT_TRUE(od_puttext(1, 1, 3, 1, block.data()));
    EXPECT_EQ(take(), "\x1b[1;1H   \x1b[10;10H");
    expect_caller_sees_local();
}

TEST_F(WindowTest, LocalSessionChangesTheLocalScreenAndSendsNothing) {
    for (Kind k : {ANSI, AVATAR}) {
        kind(k);
        // Baud 0 makes the session local. It is set after kind(), and the take() further down
        // covers all of the window and scroll calls.
        od_control.baud = 0;
        const Cells before = output_window();
        od_window* w = od_window_create(11, 9, 67, 15, "QuipWall vs. 2.0b3", 4, 0x0F, 0, 0);
        ASSERT_NE(w, nullptr);
        // Shows that the window was really drawn; without it, a call that did nothing would also
        // send nothing.
        EXPECT_EQ(cells_text(15, 11, 1), "\xc8");
        EXPECT_TRUE(od_scroll(12, 10, 66, 14, 2, 0));
        EXPECT_TRUE(od_window_remove(w));
        EXPECT_TRUE(same(output_window(), before));
        EXPECT_EQ(take(), "");
        // Back to a remote session before the next pass calls kind() for the other mode.
        od_control.baud = 38400;
    }
}

}  // namespace
