// Lean output: the same screens in fewer bytes. Each drawing is made twice, with the default
// bytes and lean, both streams are drawn by the terminal interpreter from a clear screen, and the
// cells (character and attribute) and the cursor must be the same; for ANSI and AVATAR callers.
#include <functional>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "tests/support/fake_line.h"
#include "wall/quipwall.h"

namespace {

// Compares lean output with the default by its effect, since the two streams are meant to differ.
// draw sets the mode, runs one drawing on a cleared screen, takes the bytes sent to the caller and
// has render replay them through the terminal interpreter on the local screen. The result holds
// its own copy of the cells and the cursor, so the second drawing can reuse that screen. The last
// test pins the exact bytes of cursor moves in both modes.
struct Drawn {
    std::string bytes;
    std::vector<screen_cell> cells;
    int col = 0, row = 0;
};

class LeanOutput : public DoorTest {
protected:
    // What the caller's terminal shows after bytes, from a blank screen.
    static void render(Drawn& d) {
        screen_reset();
        phys_emu_reset();
        phys_emu(d.bytes.data(), d.bytes.size());
        const screen_cell* c = screen_cells();
        d.cells.assign(c, c + SCREEN_TEXT_ROWS * SCREEN_COLS);
        bool visible = true;
        screen_cursor(&d.col, &d.row, &visible);
    }
    Drawn draw(bool lean, const std::function<void()>& drawing) {
        od_control.od_lean_output = lean ? TRUE : FALSE;
        // Both drawings start with no known attribute, so a colour left by the first cannot alter
        // what the second sends.
        od_control.od_cur_attrib = -1;
        screen_reset();
        od_clr_scr();
        drawing();
        Drawn d;
        d.bytes = take_sent();
        render(d);
        return d;
    }
};

const char* const LINE1 = "|12|A colourful line |14|of the wall |10|that fills its sixty-six";
const char* const LINE2 = "and its second line, in the colour that the first one ended in...";

// Three messages of 66 characters in their blocks, as a page of the wall shows them.
void wall_page() {
    for (int m = 0; m < 3; ++m) {
        // The block's position is passed through the global row: the three go to rows 4, 10 and
        // 16.
        row = 4 + 6 * m;
        draw_message_block(0x09, "Harriet Vole", LINE1, LINE2, 7);
    }
}

TEST_F(LeanOutput, TheSameCellsInFewerBytes) {
    struct Case {
        const char* name;
        std::function<void()> drawing;
        // A limit of 0.40 demands a saving of at least 60 percent; 1.0 only demands that lean
        // output is no longer than the default.
        double at_most;  // lean bytes against the default's
    };
    const std::vector<Case> cases = {
        {"a wall page of three messages", wall_page, 0.40},
        {"printLine from column 5 to 70", [] { row = 10; printLine(LINE1, LINE2, 3); }, 0.40},
        {"a window with a title over text",
         [] {
             wall_page();
             od_window* w = od_window_create(20, 6, 60, 12, "Colours", 0x1F, 0x1E, 0x17, 0);
             od_set_cursor(8, 22);
             od_printf("`bright white`1 `red`Red `bright yellow`2 Yellow");
             od_window_remove(w);
         },
         1.0},
        {"text that wraps at the last column",
         [] {
             // On 80 columns six characters fit on row 5 and four wrap, leaving the cursor at row
             // 6, column 5. That is just where the next move goes, so leaving the move out gives
             // the same cells only if the wrap was tracked correctly.
             od_set_cursor(5, 75);
             for (const char* p = "ten cells!"; *p; ++p) od_putch(*p);
             od_set_cursor(6, 5);
             od_putch('x');
         },
         1.0},
        {"a kernel notice between moves",
         [] {
             // After 'a' the cursor stands at column 11, but the notice moves it away. The later
             // move to column 11 must still be sent, or 'b' would land after the notice.
             od_set_cursor(3, 10);
             od_putch('a');
             od_disp_str("\r\n\r\nAre you still there?\r\n");
             od_set_cursor(3, 11);
             od_putch('b');
         },
         1.0},
    };
    for (auto kind : {"ANSI", "AVATAR"}) {
        if (std::string(kind) == "ANSI") ansi(); else avatar();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind) + ": " + c.name);
            const Drawn full = draw(false, c.drawing);
            const Drawn lean = draw(true, c.drawing);
            // Without this check, two empty streams would give equal blank screens and pass.
            ASSERT_FALSE(full.bytes.empty());
            for (std::size_t i = 0; i < full.cells.size(); ++i) {
                ASSERT_EQ(lean.cells[i].ch, full.cells[i].ch) << "row " << i / SCREEN_COLS + 1
                                                              << " column " << i % SCREEN_COLS + 1;
                ASSERT_EQ(lean.cells[i].attr, full.cells[i].attr) << "row " << i / SCREEN_COLS + 1
                                                                  << " column " << i % SCREEN_COLS + 1;
            }
            EXPECT_EQ(lean.col, full.col);
            EXPECT_EQ(lean.row, full.row);
            EXPECT_LE(static_cast<double>(lean.bytes.size()), c.at_most * full.bytes.size())
                << lean.bytes.size() << " against " << full.bytes.size();
        }
    }
}

TEST_F(LeanOutput, OffByDefaultAndThenEveryMoveIsSent) {
    ansi();
    EXPECT_FALSE(od_control.od_lean_output);
    od_clr_scr();
    take_sent();
    od_set_cursor(2, 5);
    od_putch('a');
    od_set_cursor(2, 6);
    od_putch('b');
    EXPECT_EQ(take_sent(), "\x1b[2;5Ha\x1b[2;6Hb");
    od_control.od_lean_output = TRUE;
    od_set_cursor(2, 5);
    od_putch('a');
    od_set_cursor(2, 6);
    od_putch('b');
    // 'b' left the cursor at column 7, so this move back to 6 is sent. The earlier move to 6 came
    // when the cursor already stood there, so it adds no bytes.
    od_set_cursor(2, 6);
    EXPECT_EQ(take_sent(), "\x1b[2;5Hab\x1b[2;6H");
}

}  // namespace
