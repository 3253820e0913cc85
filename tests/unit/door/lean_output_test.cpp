// Lean output: the same screens in fewer bytes. Each drawing is made twice, with the default
// bytes and lean, both streams are drawn by the terminal interpreter from a clear screen, and the
// cells (character and attribute) and the cursor must be the same; for ANSI and AVATAR callers.
#include <functional>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "kit/kernel.h"
#include "kit/session.h"
#include "tests/support/door_test.h"
#include "tests/unit/store_fixture.h"
#include "wall/quipwall.h"

namespace {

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
        row = 4 + 6 * m;
        draw_message_block(0x09, "Harriet Vole", LINE1, LINE2, 7);
    }
}

TEST_F(LeanOutput, TheSameCellsInFewerBytes) {
    struct Case {
        const char* name;
        std::function<void()> drawing;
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
             od_set_cursor(5, 75);
             for (const char* p = "ten cells!"; *p; ++p) od_putch(*p);
             od_set_cursor(6, 5);
             od_putch('x');
         },
         1.0},
        {"a kernel notice between moves",
         [] {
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

TEST_F(LeanOutput, OnByDefaultAndWhenOffEveryMoveIsSent) {
    ansi();
    EXPECT_TRUE(od_control.od_lean_output);
    od_control.od_lean_output = FALSE;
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
    od_set_cursor(2, 6);
    EXPECT_EQ(take_sent(), "\x1b[2;5Hab\x1b[2;6H");
}

// The door's own text to a lean AVATAR caller: a run of one character as the repeat code, the
// local screen showing every character; text holding codes of its own goes as it is.
TEST_F(LeanOutput, AvatarTextRunsAreRepeatCodes) {
    struct Case {
        const char* what;
        bool avatar, lean;
        std::string text, sent;
    };
    const Case cases[] = {
        {"a run of blanks", true, true, "Message             3", "Message\x19 \x0d" "3"},
        {"three are sent as they are", true, true, "a   b====", "a   b\x19=\x04"},
        {"text with a code of its own", true, true, "\x16\x01\x1f    x", "\x16\x01\x1f    x"},
        {"without lean output", true, false, "Message             3", "Message             3"},
        {"ANSI has no repeat", false, true, "Message             3", "Message             3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.avatar ? avatar() : ansi();
        od_control.od_lean_output = c.lean ? TRUE : FALSE;
        screen_reset();
        take_sent();
        od_disp(c.text.data(), static_cast<int>(c.text.size()), TRUE);
        EXPECT_EQ(take_sent(), c.sent);
        od_disp_str(c.text.c_str());
        EXPECT_EQ(take_sent(), c.sent);
        const screen_cell* cells = screen_cells();
        std::string shown;
        for (std::size_t i = 0; i < 2 * c.text.size(); ++i) shown += static_cast<char>(cells[i].ch);
        if (c.text[0] != '\x16') {
            EXPECT_EQ(shown, c.text + c.text) << "the local screen shows every character";
        }
    }
}

// The full-screen posting dialogue, every screen it waits on: the caller's keys come one per
// wait for a key, and at each such wait what was sent so far is noted; both modes' streams are
// then drawn, wait by wait, and must show the same cells.
class LeanScreens : public store_test::StoreTest {
protected:
    static LeanScreens* self;
    static void feed(int ms) {
        if (ms >= 500 && self->next < self->keys.size()) {
            self->marks.push_back(self->line->sent.size());
            self->line->incoming += self->keys[self->next++];
        } else {
            test_clock::advance(ms > 0 ? static_cast<std::uint64_t>(ms) : 1);
        }
    }
    // One posting dialogue in a fresh session of a caller of the kind, on an empty wall.
    std::vector<std::vector<screen_cell>> run(bool avatar_caller, bool lean) {
        write_wall(fileStruct{});
        load_wall();
        auto fresh = std::make_unique<FakeLine>();
        line = fresh.get();
        kit::test_session_begin(std::move(fresh));
        if (avatar_caller) avatar(); else ansi();
        od_control.user_security = 50;
        od_control.od_lean_output = lean ? TRUE : FALSE;
        marks.clear();
        next = 0;
        self = this;
        kit::set_idle_hook(feed);
        addMsg();
        kit::tx_flush();
        marks.push_back(line->sent.size());
        kit::set_idle_hook(nullptr);
        std::vector<std::vector<screen_cell>> screens;
        screen_reset();
        phys_emu_reset();
        std::size_t from = 0;
        for (std::size_t mark : marks) {
            phys_emu(line->sent.data() + from, mark - from);
            from = mark;
            const screen_cell* c = screen_cells();
            screens.emplace_back(c, c + SCREEN_TEXT_ROWS * SCREEN_COLS);
        }
        bytes = line->sent.size();
        return screens;
    }
    std::string keys;
    std::size_t next = 0;
    std::vector<std::size_t> marks;
    std::size_t bytes = 0;
};
LeanScreens* LeanScreens::self = nullptr;

TEST_F(LeanScreens, ThePostingDialogueShowsTheSameAtEveryWait) {
    maxMsgNum = 11;
    no_post = 0;
    // Typed text, ESC and a colour in the middle of the line, the second line, the real name, Y,
    // and the closing key. Then a first line left empty: the cursor known where the first line
    // starts, the move to the second line is one to the same column on the next row.
    for (const auto& [dialogue, kind] : {std::pair{std::string("Hi\x1b") + "12\r there\rline two\r2Y ", "ANSI"},
                                         std::pair{std::string("Hi\x1b") + "12\r there\rline two\r2Y ", "AVATAR"},
                                         std::pair{std::string("\rline two\r2Y "), "ANSI"},
                                         std::pair{std::string("\rline two\r2Y "), "AVATAR"}}) {
        SCOPED_TRACE(std::string(kind) + ": " + dialogue);
        keys = dialogue;
        const bool avatar_caller = std::string(kind) == "AVATAR";
        const auto full = run(avatar_caller, false);
        const std::size_t full_bytes = bytes;
        const auto lean = run(avatar_caller, true);
        ASSERT_EQ(lean.size(), full.size()) << "as many waits";
        ASSERT_GE(full.size(), keys.size());
        for (std::size_t w = 0; w < full.size(); ++w) {
            for (std::size_t i = 0; i < full[w].size(); ++i) {
                ASSERT_TRUE(lean[w][i].ch == full[w][i].ch && lean[w][i].attr == full[w][i].attr)
                    << "wait " << w << ", row " << i / SCREEN_COLS + 1 << " column "
                    << i % SCREEN_COLS + 1;
            }
        }
        EXPECT_LT(bytes, full_bytes);
    }
}

}  // namespace
