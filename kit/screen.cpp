// The sysop's local screen: the 80 x 25 cell buffer, its cursor and attribute, the output
// window of rows 1-23 (with scrolling on or off) and the status rows 24-25.
#include <algorithm>
#include <array>
#include <cstring>

#include "kit/screen.h"
#include "kit/screen_ops.h"

namespace {

// Output bytes enter through phys_putch, which turns control codes into cursor moves and the rest
// into glyphs, and the kit::scr operations carry these out on the one shared Screen. Operations
// that may alter the picture end in changed(), so a reader can compare screen_generation() instead
// of the cells. The cursor is kept within rows 1 to 23, and the status rows are written only by
// screen_set_status and screen_reset.
constexpr int BOTTOM = SCREEN_TEXT_ROWS;  // last row of the output window

struct Screen {
    std::array<screen_cell, SCREEN_COLS * SCREEN_ROWS> cells{};
    int col = 1;
    int row = 1;
    int attr = 7;
    bool scroll = true;
    bool wrap = true;
    bool cursor_visible = true;
    int bells = 0;
    std::uint64_t generation = 0;

    Screen() { cells.fill(screen_cell{' ', 7}); }
};

Screen s;

// No bounds check: callers clip or validate first. Cells lie row by row, so column 1 of row 2 is
// index 80 and column 80 of row 25 is 1999, the last one.
screen_cell& at(int col, int row) {
    return s.cells[static_cast<std::size_t>((row - 1) * SCREEN_COLS + (col - 1))];
}

unsigned char low(int attr) { return static_cast<unsigned char>(attr & 0xFF); }

// Called even where nothing moved, such as a backspace at column 1, so a new number means the
// screen may differ, not that it must.
void changed() { ++s.generation; }

// Bounds are inclusive and unchecked, and an empty range writes nothing. The caller must call
// changed().
void fill_cells(int left, int top, int right, int bottom, unsigned char ch, int attr) {
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) at(c, r) = screen_cell{ch, low(attr)};
}

// Scrolls the whole output window up one row, as the wrap or line feed at its bottom does.
void window_scroll_up() { kit::scr::scroll(1, 1, SCREEN_COLS, BOTTOM, 1, s.attr); }

// With scrolling off the cursor stays on row 23, and later text overwrites that row.
void next_row() {
    if (s.row < BOTTOM)
        ++s.row;
    else if (s.scroll)
        window_scroll_up();
}

}  // namespace

namespace kit::scr {

void put_glyph(unsigned char ch, bool insert) {
    if (insert) {
        screen_cell* rowp = &at(1, s.row);
        // Opens a gap at the cursor, and the cell in column 80 is lost. At column 78 the two cells
        // 78-79 move to 79-80; at column 80 nothing moves.
        std::memmove(rowp + s.col, rowp + s.col - 1,
                     sizeof(screen_cell) * static_cast<std::size_t>(SCREEN_COLS - s.col));
    }
    at(s.col, s.row) = screen_cell{ch, low(s.attr)};
    // With wrap off the cursor stays at column 80, where each further glyph replaces the last.
    if (s.col < SCREEN_COLS) {
        ++s.col;
    } else if (s.wrap) {
        // Wrapping happens at once, as on a BBS terminal: no pending state at column 80.
        s.col = 1;
        // The glyph is already stored, so a scroll here carries it up with its row.
        next_row();
    }
    changed();
}

void line_feed() {
    next_row();
    changed();
}

// At row 1 the window scrolls down whatever the scroll setting says; that setting governs only
// next_row.
void reverse_index() {
    if (s.row > 1)
        --s.row;
    else
        scroll(1, 1, SCREEN_COLS, BOTTOM, -1, s.attr);
    changed();
}

void carriage_return() {
    s.col = 1;
    changed();
}

void backspace() {
    if (s.col > 1) --s.col;
    changed();
}

// Leaves the generation alone, so bells must be polled with take_bells.
void bell() {
    if (s.bells < 1000) ++s.bells;  // counted until the console takes them, not beyond
}

int take_bells() {
    int n = s.bells;
    s.bells = 0;
    return n;
}

void fill(int left, int top, int right, int bottom, unsigned char ch, int attr) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, SCREEN_COLS);
    bottom = std::min(bottom, BOTTOM);
    if (left > right || top > bottom) return;
    fill_cells(left, top, right, bottom, ch, attr);
    changed();
}

void scroll(int left, int top, int right, int bottom, int n, int attr) {
    left = std::max(left, 1);
    top = std::max(top, 1);
    right = std::min(right, SCREEN_COLS);
    bottom = std::min(bottom, BOTTOM);
    if (left > right || top > bottom || n == 0) return;
    const int height = bottom - top + 1;
    // A distance beyond the height becomes the height: 30 on 23 rows gives 23, so no row is copied
    // and the whole block is blanked.
    const int dist = std::min(n < 0 ? -n : n, height);
    const auto width = static_cast<std::size_t>(right - left + 1);
    if (n > 0) {
        // Top row first, so that each source row is read before it is overwritten. With n = 2 on
        // rows 1-23, row 3 goes to 1 and so on up to row 23 to 21, then rows 22-23 are blanked.
        for (int r = top; r + dist <= bottom; ++r)
            std::memcpy(&at(left, r), &at(left, r + dist), sizeof(screen_cell) * width);
        fill_cells(left, bottom - dist + 1, right, bottom, ' ', attr);
    } else {
        // Bottom row first, for the same reason in the other direction.
        for (int r = bottom; r - dist >= top; --r)
            std::memcpy(&at(left, r), &at(left, r - dist), sizeof(screen_cell) * width);
        fill_cells(left, top, right, top + dist - 1, ' ', attr);
    }
    changed();
}

void delete_chars(int n, int attr) {
    // At most the cells from the cursor to the row's end: at column 78 a count of 10 becomes 3.
    n = std::clamp(n, 0, SCREEN_COLS - s.col + 1);
    screen_cell* rowp = &at(1, s.row);
    std::memmove(rowp + s.col - 1, rowp + s.col - 1 + n,
                 sizeof(screen_cell) * static_cast<std::size_t>(SCREEN_COLS - s.col + 1 - n));
    // With n = 0 the range starts at column 81 and nothing is filled.
    fill_cells(SCREEN_COLS - n + 1, s.row, SCREEN_COLS, s.row, ' ', attr);
    changed();
}

void insert_blanks(int n, int attr) {
    n = std::clamp(n, 0, SCREEN_COLS - s.col + 1);
    screen_cell* rowp = &at(1, s.row);
    // Cells pushed past column 80 are lost: at column 78 with n = 2 only cell 78 survives, moved
    // to 80, and 78-79 become blanks. The cursor stays.
    std::memmove(rowp + s.col - 1 + n, rowp + s.col - 1,
                 sizeof(screen_cell) * static_cast<std::size_t>(SCREEN_COLS - s.col + 1 - n));
    fill_cells(s.col, s.row, s.col + n - 1, s.row, ' ', attr);
    changed();
}

int col() { return s.col; }
int row() { return s.row; }
int attr() { return s.attr; }
void set_attr(int attr) { s.attr = attr & 0xFF; }

// The clamp to row 23 keeps the cursor off the status rows; put_glyph relies on it, since it
// writes at the cursor unchecked.
void move_to(int col, int row) {
    s.col = std::clamp(col, 1, SCREEN_COLS);
    s.row = std::clamp(row, 1, BOTTOM);
    changed();
}

void set_wrap(bool on) { s.wrap = on; }

void set_cursor_visible(bool on) {
    if (s.cursor_visible == on) return;
    s.cursor_visible = on;
    changed();
}

}  // namespace kit::scr

void phys_setattrib(int attr) {
    if (attr >= 0) kit::scr::set_attr(attr);
}

void phys_gotoxy(int col, int row) { kit::scr::move_to(col, row); }

void phys_putch(int ch) {
    switch (ch & 0xFF) {
    case 7: kit::scr::bell(); break;
    case 8: kit::scr::backspace(); break;
    case 10: kit::scr::line_feed(); break;
    case 13: kit::scr::carriage_return(); break;
    default: kit::scr::put_glyph(static_cast<unsigned char>(ch), false); break;
    }
}

void phys_cputs(const char* str) {
    if (!str) return;
    for (; *str; ++str) phys_putch(static_cast<unsigned char>(*str));
}

// Unlike phys_cputs, a zero byte does not end the text but is stored as a glyph.
void phys_write(const char* str, std::size_t n) {
    if (!str) return;
    for (std::size_t i = 0; i < n; ++i) phys_putch(static_cast<unsigned char>(str[i]));
}

void phys_clrscr() {
    fill_cells(1, 1, SCREEN_COLS, BOTTOM, ' ', s.attr);
    s.col = 1;
    s.row = 1;
    changed();
}

void phys_setscroll(bool on) { s.scroll = on; }

void phys_gettextinfo(text_info* info) {
    if (!info) return;
    info->curx = s.col;
    info->cury = s.row;  // the window starts at row 1, so its rows are the screen's
    info->attribute = s.attr;
}

void phys_setcursor_visible(bool on) { kit::scr::set_cursor_visible(on); }

namespace {
// Blocks are refused rather than clipped, since the caller's buffer is packed by the width it
// asked for.
bool block_in_window(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= SCREEN_COLS && bottom <= BOTTOM && left <= right &&
           top <= bottom;
}
}  // namespace

bool phys_gettext(int left, int top, int right, int bottom, screen_cell* out) {
    if (!out || !block_in_window(left, top, right, bottom)) return false;
    const auto width = static_cast<std::size_t>(right - left + 1);
    for (int r = top; r <= bottom; ++r, out += width)
        std::memcpy(out, &at(left, r), sizeof(screen_cell) * width);
    return true;
}

bool phys_puttext(int left, int top, int right, int bottom, const screen_cell* in) {
    if (!in || !block_in_window(left, top, right, bottom)) return false;
    const auto width = static_cast<std::size_t>(right - left + 1);
    for (int r = top; r <= bottom; ++r, in += width)
        std::memcpy(&at(left, r), in, sizeof(screen_cell) * width);
    changed();
    return true;
}

// Points at the live buffer, not a copy: later output shows through it.
const screen_cell* screen_cells() { return s.cells.data(); }

// The generation is advanced, not zeroed, so a reader holding an older number still sees a change.
void screen_reset() {
    s.attr = 7;
    fill_cells(1, 1, SCREEN_COLS, SCREEN_ROWS, ' ', 7);
    s.col = 1;
    s.row = 1;
    s.scroll = true;
    s.wrap = true;
    s.cursor_visible = true;
    s.bells = 0;
    kit::scr::emu_forget();
    changed();
}

void screen_set_status(const char* row24, const char* row25, int attr) {
    const char* rows[2] = {row24, row25};
    bool differs = false;
    for (int i = 0; i < 2; ++i) {
        const char* text = rows[i] ? rows[i] : "";
        const int r = BOTTOM + 1 + i;
        for (int c = 1; c <= SCREEN_COLS; ++c) {
            const auto ch = static_cast<unsigned char>(*text);
            const screen_cell cell{ch ? ch : static_cast<unsigned char>(' '), low(attr)};
            screen_cell& old = at(c, r);
            // Only a real difference counts, so setting the same status again does not advance the
            // generation.
            if (old.ch != cell.ch || old.attr != cell.attr) {
                old = cell;
                differs = true;
            }
            if (ch) ++text;  // a short text is padded with blanks, a long one cut at column 80
        }
    }
    if (differs) changed();
}

std::uint64_t screen_generation() { return s.generation; }

void screen_cursor(int* col, int* row, bool* visible) {
    if (col) *col = s.col;
    if (row) *row = s.row;
    if (visible) *visible = s.cursor_visible;
}
