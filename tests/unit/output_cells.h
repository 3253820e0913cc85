// Test helpers that read the sysop's local screen: characters and attributes of a stretch of
// one row, so a case can state what the screen shows in one or two strings.
#pragma once

#include <string>

#include "kit/screen.h"

inline screen_cell cell_at(int row, int col) {
    return screen_cells()[(row - 1) * SCREEN_COLS + (col - 1)];
}

// The characters of n cells from (row, col).
inline std::string cells_text(int row, int col, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>(cell_at(row, col + i).ch);
    return out;
}

// The attributes of n cells from (row, col), one hex digit each (attributes below 16) or
// two digits in brackets otherwise: "CC44", "7[1F]".
inline std::string cells_attrs(int row, int col, int n) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (int i = 0; i < n; ++i) {
        const unsigned a = cell_at(row, col + i).attr;
        if (a < 16) {
            out += hex[a];
        } else {
            out += '[';
            out += hex[a >> 4];
            out += hex[a & 15];
            out += ']';
        }
    }
    return out;
}

// Fills a whole row with a marker so a test can see which cells were left alone.
inline void mark_row(int row, unsigned char ch = '.', unsigned char attr = 0x70) {
    screen_cell cells[SCREEN_COLS];
    for (auto& c : cells) c = screen_cell{ch, attr};
    phys_puttext(1, row, SCREEN_COLS, row, cells);
}

inline text_info local_cursor() {
    text_info info{};
    phys_gettextinfo(&info);
    return info;
}
