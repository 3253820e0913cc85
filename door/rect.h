// A rectangle of screen cells, columns and rows from 1, and the range checks made on one.
#pragma once

#include "kit/screen.h"

struct od_rect {
    int left, top, right, bottom;

    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
    int cells() const { return width() * height(); }
    bool ordered() const { return left <= right && top <= bottom; }
    // Within rows 1 to 23, where the door's output goes (rows 24-25 are the status line).
    bool in_output_window() const {
        return left >= 1 && top >= 1 && right <= SCREEN_COLS && bottom <= SCREEN_TEXT_ROWS &&
               ordered();
    }
    // Within the whole screen, status rows included.
    bool on_screen() const {
        return left >= 1 && top >= 1 && right <= SCREEN_COLS && bottom <= SCREEN_ROWS;
    }
    // Room for a box: at least one cell inside its frame.
    bool holds_box() const { return right - left >= 2 && bottom - top >= 2; }
};
