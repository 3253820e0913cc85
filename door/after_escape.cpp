// The printed character that ends an AVATAR terminal's ANSI reading after a display file, drawn
// over a cell that already shows it.
#include "door/after_escape.h"

#include <array>

#include "door/doorkit.h"
#include "door/termcodes.h"
#include "kit/screen.h"

namespace {

constexpr unsigned char ESC = 0x1B;

// What an ANSI emulation prints: the control bytes and DEL it acts on or draws as pictures do
// not count.
bool printed(unsigned char c) { return c >= 0x20 && c != 0x7F; }

void send(const term_code& code) { od_disp(code.bytes.data(), static_cast<int>(code.size), FALSE); }

}  // namespace

void EscapeWatch::feed(const char* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == ESC) {
            state_ = State::escape;
            open_ = any_ = true;
            continue;
        }
        switch (state_) {
        case State::text:
            if (printed(c)) open_ = false;
            break;
        case State::escape:
            state_ = c == '[' ? State::csi : State::text;
            break;
        case State::csi:
            if (c >= 0x40 && c <= 0x7E) state_ = State::text;
            break;
        }
    }
}

void print_unchanged_character() {
    text_info at{};
    phys_gettextinfo(&at);
    std::array<screen_cell, SCREEN_COLS> row{};
    if (!phys_gettext(1, at.cury, SCREEN_COLS, at.cury, row.data())) return;
    // The nearest printable cell of the row, left of the cursor first; never the last column.
    int col = 0;
    for (int d = 0; d < SCREEN_COLS && col == 0; ++d) {
        for (const int c : {at.curx - d, at.curx + d}) {
            if (c >= 1 && c < SCREEN_COLS && printed(row[static_cast<std::size_t>(c - 1)].ch)) {
                col = c;
                break;
            }
        }
    }
    if (col == 0) return;
    const screen_cell cell = row[static_cast<std::size_t>(col - 1)];
    send(code_goto(kit::Terminal::ansi, at.cury, col));
    send(code_attrib(kit::Terminal::ansi, -1, cell.attr, true));
    od_disp(reinterpret_cast<const char*>(&cell.ch), 1, FALSE);
    send(code_goto(kit::Terminal::avatar, at.cury, at.curx));
    od_control.od_cur_attrib = -1;
}
