// Windows and screen blocks for ANSI and AVATAR callers: boxes drawn over the screen and taken
// away again, blocks of cells read from and written back to the local screen (the caller gets
// only the cells that differ), and scrolling part of the screen.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "door/doorkit.h"
#include "door/open_windows.h"
#include "door/puttext_diff.h"
#include "door/rect.h"
#include "door/termcodes.h"
#include "kit/line.h"
#include "kit/screen.h"
#include "kit/session.h"

struct od_window {
    od_rect area;
    std::unique_ptr<screen_cell[]> saved;  // the cells that were under the window
    od_window* next_open = nullptr;        // the window opened before this one, still open
};

namespace {

// The windows still open, newest first.
od_window* open_windows = nullptr;

void forget_open(const od_window* window) {
    for (od_window** link = &open_windows; *link != nullptr; link = &(*link)->next_open) {
        if (*link == window) {
            *link = window->next_open;
            return;
        }
    }
}

// Nonzero: od_puttext puts the caller's cursor back. od_scroll clears it while it redraws.
std::uint16_t _scrollaction = 1;

// What the caller sees under a block being written back, and the rows a scroll keeps: the
// largest block there is, so no output path allocates.
std::array<screen_cell, SCREEN_COLS * SCREEN_TEXT_ROWS> seen_cells{};
std::array<screen_cell, SCREEN_COLS * SCREEN_TEXT_ROWS> kept_cells{};

// od_box_chars, by place.
enum : int { UPPER_LEFT, TOP, UPPER_RIGHT, LEFT, LOWER_LEFT, LOWER_RIGHT, BOTTOM, RIGHT };

int refuse(int error) {
    od_control.od_error = error;
    return FALSE;
}

// A code for the caller only: the local screen is changed by a direct call instead.
void send_code(const term_code& code) { od_disp(code.bytes.data(), static_cast<int>(code.size), FALSE); }

// A code that the local screen's interpreter runs as well, so both screens change alike.
void send_and_emulate(const term_code& code) {
    send_code(code);
    phys_emu(code.bytes.data(), code.size);
}

// Straight into the transmit buffer: the differences of one od_puttext go out between two
// kernel runs, so nothing the kernel shows can come between an attribute and its cells.
class line_sink final : public byte_sink {
public:
    void put(std::string_view bytes) override {
        kit::tx_send(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    }
};

void put_box_char(int place) { od_putch(od_control.od_box_chars[place]); }

void repeat_box_char(int place, int times) {
    od_repeat(static_cast<char>(od_control.od_box_chars[place]), static_cast<unsigned char>(times));
}

// The top edge, with the title centred in it between two blanks (an odd cell more on the right).
void draw_top(const od_rect& area, const char* title, unsigned char board, unsigned char title_colour) {
    const int w = area.width() - 2;
    const std::size_t room = w > 4 ? static_cast<std::size_t>(w - 4) : 0;
    const int n = title == nullptr ? 0 : static_cast<int>(strnlen(title, room));
    od_set_cursor(area.top, area.left);
    od_set_attrib(board);
    put_box_char(UPPER_LEFT);
    if (n == 0) {
        repeat_box_char(TOP, w);
    } else {
        const int h = (w - n - 2) / 2;
        repeat_box_char(TOP, h);
        od_set_attrib(title_colour);
        od_putch(' ');
        od_disp(title, n, TRUE);
        od_putch(' ');
        od_set_attrib(board);
        repeat_box_char(TOP, w - h - n - 2);
    }
    put_box_char(UPPER_RIGHT);
}

void draw_side(int row, int col, int place) {
    od_set_cursor(row, col);
    put_box_char(place);
}

// Each row of the inside as the left edge, a run of blanks in the inside colour and the right
// edge: a repeat of blanks for AVATAR callers, the blanks themselves for ANSI ones. AVATAR's
// clear-area code would do it in one go, but terminals in use read its rows and columns the
// other way round and leave holes and stripes, so the door does not rely on it.
void draw_sides(const od_rect& area, unsigned char board, unsigned char inside) {
    for (int row = area.top + 1; row < area.bottom; ++row) {
        draw_side(row, area.left, LEFT);
        od_set_attrib(inside);
        od_repeat(' ', static_cast<unsigned char>(area.width() - 2));
        od_set_attrib(board);
        put_box_char(RIGHT);
    }
}

void draw_bottom(const od_rect& area) {
    draw_side(area.bottom, area.left, LOWER_LEFT);
    repeat_box_char(BOTTOM, area.width() - 2);
    put_box_char(LOWER_RIGHT);
}

}  // namespace

od_window* od_window_create(int left, int top, int right, int bottom, const char* title,
                            unsigned char board_colour, unsigned char title_colour,
                            unsigned char inside_colour, int /*reserved*/) {
    kit::start_kit();
    unsigned char* box = od_control.od_box_chars;
    if (box[BOTTOM] == 0) box[BOTTOM] = box[TOP];
    if (box[RIGHT] == 0) box[RIGHT] = box[LEFT];
    const od_rect area{left, top, right, bottom};
    const kit::Terminal term = kit::caller_terminal();
    if (term == kit::Terminal::ascii) return refuse(ERR_NOGRAPHICS), nullptr;
    if (!area.on_screen() || !area.holds_box()) return refuse(ERR_PARAMETER), nullptr;

    std::unique_ptr<od_window> window(new (std::nothrow) od_window{area, nullptr});
    if (window) window->saved.reset(new (std::nothrow) screen_cell[static_cast<std::size_t>(area.cells())]);
    if (!window || !window->saved) return refuse(ERR_MEMORY), nullptr;
    if (!od_gettext(left, top, right, bottom, window->saved.get())) return nullptr;

    draw_top(area, title, board_colour, title_colour);
    draw_sides(area, board_colour, inside_colour);
    draw_bottom(area);
    window->next_open = open_windows;
    open_windows = window.get();
    return window.release();
}

void od_window_discard_open() {
    while (open_windows != nullptr) {
        const std::unique_ptr<od_window> owned(open_windows);
        open_windows = owned->next_open;
    }
}

int od_window_remove(od_window* window) {
    kit::start_kit();
    if (window == nullptr) return FALSE;
    forget_open(window);
    const std::unique_ptr<od_window> owned(window);
    const od_rect& a = owned->area;
    return od_puttext(a.left, a.top, a.right, a.bottom, owned->saved.get());
}

int od_gettext(int left, int top, int right, int bottom, void* block) {
    kit::start_kit();
    const od_rect area{left, top, right, bottom};
    if (!area.in_output_window() || block == nullptr) return refuse(ERR_PARAMETER);
    if (kit::caller_terminal() == kit::Terminal::ascii) return refuse(ERR_NOGRAPHICS);
    return phys_gettext(left, top, right, bottom, static_cast<screen_cell*>(block)) ? TRUE : FALSE;
}

int od_puttext(int left, int top, int right, int bottom, void* block) {
    kit::start_kit();
    text_info noted{};
    phys_gettextinfo(&noted);
    const od_rect area{left, top, right, bottom};
    if (!area.in_output_window() || block == nullptr) return refuse(ERR_PARAMETER);
    const kit::Terminal term = kit::caller_terminal();
    if (term == kit::Terminal::ascii) return refuse(ERR_NOGRAPHICS);

    const auto* cells = static_cast<const screen_cell*>(block);
    const bool remote = od_control.baud != 0;
    if (remote) phys_gettext(left, top, right, bottom, seen_cells.data());
    phys_puttext(left, top, right, bottom, cells);
    if (remote) {
        puttext_terminal caller{term, od_control.od_cur_attrib, od_control.od_full_colour != 0,
                                od_control.od_lean_output != 0};
        line_sink sink;
        od_kernel();
        puttext_diff(seen_cells.data(), cells, area, caller, puttext_move_limit(term),
                     od_control.od_full_put != 0, sink);
        od_control.od_cur_attrib = caller.attrib;
        phys_setattrib(caller.attrib);
        od_kernel();
        if (_scrollaction) od_set_cursor(noted.cury, noted.curx);
    }
    od_set_attrib(noted.attribute);
    return TRUE;
}

int od_scroll(int left, int top, int right, int bottom, int distance, int flags) {
    kit::start_kit();
    text_info noted{};
    phys_gettextinfo(&noted);
    const od_rect area{left, top, right, bottom};
    if (!area.in_output_window()) return refuse(ERR_PARAMETER);
    const kit::Terminal term = kit::caller_terminal();
    if (term == kit::Terminal::ascii) return refuse(ERR_NOGRAPHICS);
    if (distance == 0) return TRUE;

    const int height = area.height();
    if (distance > height) distance = height;
    if (distance < -height) distance = -height;
    const int moved = distance > 0 ? distance : -distance;

    if (term == kit::Terminal::avatar) {
        // The caller's terminal and the local interpreter both move the rows and blank the rest.
        send_and_emulate(code_scroll(term, distance, area));
        phys_gotoxy(noted.curx, noted.cury);
        return TRUE;
    }

    if (moved < height) {
        const od_rect from{left, distance > 0 ? top + moved : top, right, distance > 0 ? bottom : bottom - moved};
        const od_rect to{left, distance > 0 ? top : top + moved, right, distance > 0 ? bottom - moved : bottom};
        od_gettext(from.left, from.top, from.right, from.bottom, kept_cells.data());
        _scrollaction = 0;
        od_puttext(to.left, to.top, to.right, to.bottom, kept_cells.data());
        _scrollaction = 1;
    }
    if (!(flags & 1)) {
        const int first = distance > 0 ? bottom - moved + 1 : top;
        for (int row = first; row < first + moved; ++row) {
            od_set_cursor(row, left);
            if (right == SCREEN_COLS)
                od_clr_line();
            else
                od_repeat(' ', static_cast<unsigned char>(area.width()));
        }
    }
    od_set_cursor(noted.cury, noted.curx);
    return TRUE;
}
