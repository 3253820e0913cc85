// The local screen's cell primitives, shared by the direct phys_* operations (kit/screen.cpp)
// and the ANSI/AVATAR interpreter (kit/emu.cpp). Coordinates are 1-based, rows absolute.
#pragma once

#include "kit/screen.h"

namespace kit::scr {

// Draws ch as a glyph at the cursor (shifting the rest of the row right when inserting) and
// advances: wraps at column 80 unless wrapping is off, scrolls the output window at its
// bottom row unless scrolling is off.
void put_glyph(unsigned char ch, bool insert);
void line_feed();        // down one row, scrolling at the window's bottom when allowed
void reverse_index();    // up one row, scrolling the window down at its top
void carriage_return();
void backspace();        // non-destructive, stops at column 1
void bell();

// Fills a rectangle of the output window (clipped to it) with ch in attr.
void fill(int left, int top, int right, int bottom, unsigned char ch, int attr);
// Moves a rectangle's contents up (n > 0) or down (n < 0) by |n| rows; the uncovered rows
// become spaces in attr. |n| at or beyond the height blanks the rectangle.
void scroll(int left, int top, int right, int bottom, int n, int attr);
void delete_chars(int n, int attr);  // at the cursor, the rest of the row moves left
void insert_blanks(int n, int attr); // at the cursor, the rest of the row moves right

int col();
int row();
int attr();
void set_attr(int attr);
void move_to(int col, int row);  // clamped to the output window
void set_wrap(bool on);
void set_cursor_visible(bool on);

// Bells rung since the last call (the console sounds them).
int take_bells();

// Forgets everything the interpreter holds, the saved cursor position included.
void emu_forget();

}  // namespace kit::scr
