// The sysop's local screen: an 80 x 25 cell buffer (character and attribute, as in PC text
// mode) with a cursor, the output window on rows 1 to 23 and the status line on rows 24-25,
// and its interpreter of ANSI and AVATAR codes. Kept in every session; shown on the console
// only when there is one (kit/console).
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int SCREEN_COLS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_TEXT_ROWS = 23;  // rows 1-23 carry the door's output

struct screen_cell {
    unsigned char ch;
    unsigned char attr;
};

struct text_info {
    int curx;    // column 1-80
    int cury;    // row 1-23 (within the output window)
    int attribute;
};

// Direct operations (coordinates from 1; gotoxy takes the column first and clamps).
void phys_setattrib(int attr);
void phys_gotoxy(int col, int row);
void phys_putch(int ch);              // acts on 7, 8, 10, 13; shows every other byte
void phys_cputs(const char* s);
void phys_write(const char* s, std::size_t n);
void phys_clrscr();
void phys_setscroll(bool on);
void phys_gettextinfo(text_info* info);
void phys_setcursor_visible(bool on);

// Blocks of cells, row-major, (right-left+1)*(bottom-top+1) cells; false when out of range.
bool phys_gettext(int left, int top, int right, int bottom, screen_cell* out);
bool phys_puttext(int left, int top, int right, int bottom, const screen_cell* in);

// The interpreter: ANSI and AVATAR codes, parse state kept between calls until reset.
void phys_emu(const char* s, std::size_t n);
void phys_emu_reset();  // attribute 7, no sequence in progress, AVATAR insert mode off

// The whole screen, status rows included, for the console drawer and for tests.
const screen_cell* screen_cells();  // SCREEN_ROWS * SCREEN_COLS cells
void screen_reset();                 // blank screen, attribute 7, cursor home
// Status line text on rows 24 and 25 (kept apart from the output window).
void screen_set_status(const char* row24, const char* row25, int attr);
// A counter that changes whenever a cell, the cursor or its visibility changes.
std::uint64_t screen_generation();
void screen_cursor(int* col, int* row, bool* visible);  // absolute, rows 1-25
