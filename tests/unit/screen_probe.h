// Test helpers for the local screen: a clean screen in a chosen terminal mode, row texts, cells
// and a whole-state snapshot to compare.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "door/doorkit.h"
#include "kit/screen.h"

namespace screen_probe {

inline const screen_cell& cell(int col, int row) {
    return screen_cells()[(row - 1) * SCREEN_COLS + (col - 1)];
}

// The characters of a row, trailing blanks dropped.
inline std::string row_text(int row) {
    std::string s;
    for (int c = 1; c <= SCREEN_COLS; ++c) s += static_cast<char>(cell(c, row).ch);
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

inline void emu(const std::string& bytes) { phys_emu(bytes.data(), bytes.size()); }

struct Snapshot {
    std::array<screen_cell, SCREEN_COLS * SCREEN_ROWS> cells{};
    int col = 0, row = 0, attr = 0;
    bool visible = false;

    static Snapshot take() {
        Snapshot s;
        std::memcpy(s.cells.data(), screen_cells(), sizeof s.cells);
        screen_cursor(&s.col, &s.row, &s.visible);
        text_info ti{};
        phys_gettextinfo(&ti);
        s.attr = ti.attribute;
        return s;
    }
    bool operator==(const Snapshot& o) const {
        return std::memcmp(cells.data(), o.cells.data(), sizeof cells) == 0 && col == o.col &&
               row == o.row && attr == o.attr && visible == o.visible;
    }
};

enum class Mode { ansi, avatar, rip };

// Every test starts on a blank screen with the interpreter in its initial state.
class ScreenTest : public ::testing::Test {
public:
    void SetUp() override {
        saved_ansi_ = od_control.user_ansi;
        saved_avatar_ = od_control.user_avatar;
        saved_rip_ = od_control.user_rip;
        mode(Mode::ansi);
        screen_reset();
    }
    void TearDown() override {
        od_control.user_ansi = saved_ansi_;
        od_control.user_avatar = saved_avatar_;
        od_control.user_rip = saved_rip_;
        screen_reset();
    }
    static void mode(Mode m) {
        od_control.user_ansi = 1;
        od_control.user_avatar = m == Mode::avatar ? 1 : 0;
        od_control.user_rip = m == Mode::rip ? 1 : 0;
    }

private:
    char saved_ansi_ = 0, saved_avatar_ = 0, saved_rip_ = 0;
};

// One row of an interpreter table: bytes in, then the cursor, the attribute, row texts and
// single cells expected (-1 or an empty list: not checked).
struct CellCheck {
    int col, row;
    unsigned char ch;
    int attr;  // -1: only the character is checked
};

struct EmuCase {
    const char* name;
    Mode mode;
    std::string input;
    int col, row, attr;
    std::vector<std::pair<int, std::string>> rows;
    std::vector<CellCheck> cells;
};

inline void PrintTo(const EmuCase& c, std::ostream* os) { *os << c.name; }

inline void start(Mode m) {
    ScreenTest::mode(m);
    screen_reset();
}

// Feeds the bytes whole and checks the table row; then again cut in two at every point and
// byte by byte, which must leave exactly the same screen.
inline void run_emu_case(const EmuCase& c) {
    start(c.mode);
    emu(c.input);
    const Snapshot whole = Snapshot::take();
    if (c.col > 0) {
        EXPECT_EQ(whole.col, c.col) << "cursor column";
    }
    if (c.row > 0) {
        EXPECT_EQ(whole.row, c.row) << "cursor row";
    }
    if (c.attr >= 0) {
        EXPECT_EQ(whole.attr, c.attr) << "attribute";
    }
    for (const auto& [r, text] : c.rows) EXPECT_EQ(row_text(r), text) << "row " << r;
    for (const CellCheck& k : c.cells) {
        EXPECT_EQ(cell(k.col, k.row).ch, k.ch) << "char at " << k.col << "," << k.row;
        if (k.attr >= 0) {
            EXPECT_EQ(cell(k.col, k.row).attr, k.attr) << "attr at " << k.col << "," << k.row;
        }
    }
    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
        start(c.mode);
        emu(c.input.substr(0, cut));
        emu(c.input.substr(cut));
        EXPECT_TRUE(Snapshot::take() == whole) << "cut after byte " << cut;
    }
    start(c.mode);
    for (char b : c.input) phys_emu(&b, 1);
    EXPECT_TRUE(Snapshot::take() == whole) << "byte by byte";
}

}  // namespace screen_probe
