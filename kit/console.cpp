// The sysop's console: draws the local screen on a terminal as UTF-8 with SGR colours, keeping
// a copy of what the terminal shows so that only the cells that changed are sent again.
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/console.h"
#include "kit/cp437.h"
#include "kit/screen.h"
#include "kit/screen_ops.h"

namespace kit {

namespace {

constexpr int CELLS = SCREEN_COLS * SCREEN_ROWS;

struct Console {
    int in_fd = -1;
    int out_fd = -1;
    bool attached = false;
    bool full = true;                           // the terminal's contents are not known
    std::array<screen_cell, CELLS> shown{};    // what the terminal shows
    int shown_attr = -1;                        // the terminal's SGR state, -1 unknown
    int term_col = 0, term_row = 0;             // the terminal's cursor, 0 unknown
    bool cursor_shown = true;
    std::uint64_t generation = 0;
    std::array<char, 8192> out{};
    std::size_t used = 0;
    bool lost = false;                          // bytes were dropped: what it shows is unknown
    bool stale = false;                         // so it waits to be drawn whole again
};

Console con;

void flush() {
    std::size_t done = 0;
    while (done < con.used) {
        const ssize_t w = ::write(con.out_fd, con.out.data() + done, con.used - done);
        if (w > 0) {
            done += static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EINTR) {
            continue;
        } else if (w < 0 && errno == EAGAIN) {
            pollfd pfd{con.out_fd, POLLOUT, 0};
            if (::poll(&pfd, 1, 1000) <= 0) break;  // a stuck terminal is not waited for long
        } else {
            break;  // the terminal is gone: what was not written is lost, the door goes on
        }
    }
    // Dropped bytes leave the terminal showing something other than `shown` (a cell cut in
    // half shifts the rest of its row) in a colour and at a place not known, so the next
    // refresh draws the whole screen again from a known state.
    if (done < con.used) {
        con.lost = true;
        con.shown_attr = -1;
        con.term_col = con.term_row = 0;
    }
    con.used = 0;
}

void emit(const char* s, std::size_t n) {
    if (con.used + n > con.out.size()) flush();
    std::memcpy(con.out.data() + con.used, s, n);
    con.used += n;
}

void emit(const char* s) { emit(s, std::strlen(s)); }

// Formats into a small stack buffer: no allocation while drawing.
template <typename... Args>
void emitf(const char* fmt, Args... args) {
    char buf[32];
    const int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n > 0) emit(buf, static_cast<std::size_t>(n) < sizeof buf ? static_cast<std::size_t>(n)
                                                                   : sizeof buf - 1);
}

constexpr int PC_TO_ANSI[8] = {0, 4, 2, 6, 1, 5, 3, 7};

void set_attr(int attr) {
    if (attr == con.shown_attr) return;
    // Bright colours as 90-97 so that terminals drawing bold as a heavier font still show
    // the PC's bright colour; bit 7 is drawn as blink.
    const int fg = PC_TO_ANSI[attr & 7] + ((attr & 8) ? 90 : 30);
    const int bg = PC_TO_ANSI[(attr >> 4) & 7] + 40;
    if (attr & 0x80)
        emitf("\x1b[0;5;%d;%dm", fg, bg);
    else
        emitf("\x1b[0;%d;%dm", fg, bg);
    con.shown_attr = attr;
}

void move(int col, int row) {
    if (col == con.term_col && row == con.term_row) return;
    emitf("\x1b[%d;%dH", row, col);
    con.term_col = col;
    con.term_row = row;
}

void draw_cell(int col, int row, screen_cell c) {
    move(col, row);
    set_attr(c.attr);
    emit(cp437_utf8(c.ch));
    // At column 80 the terminal's cursor waits to wrap; where exactly varies, so forget it.
    if (col < SCREEN_COLS)
        con.term_col = col + 1;
    else
        con.term_col = con.term_row = 0;
}

void show_cursor(bool on) {
    if (on == con.cursor_shown) return;
    emit(on ? "\x1b[?25h" : "\x1b[?25l");
    con.cursor_shown = on;
}

}  // namespace

void console_attach(int in_fd, int out_fd) {
    con.in_fd = in_fd;
    con.out_fd = out_fd;
    con.attached = out_fd >= 0;
    con.full = true;
    con.lost = con.stale = false;
    con.shown_attr = -1;
    con.term_col = con.term_row = 0;
    con.used = 0;
    if (!con.attached) return;
    emit("\x1b[0m\x1b[2J");
    console_refresh();
}

void console_detach() {
    if (con.attached) {
        // Leave the terminal usable: plain colours, a visible cursor on a fresh line below.
        emitf("\x1b[0m\x1b[?25h\x1b[%d;1H\r\n", SCREEN_ROWS);
        flush();
    }
    con = Console{};
}

void console_reset_after_crash() {
    static_assert(SCREEN_ROWS == 25, "the reset text puts the cursor below row 25");
    static constexpr char reset[] = "\x1b[0m\x1b[?25h\x1b[25;1H\r\n";
    if (!con.attached || con.out_fd < 0) return;
    if (::write(con.out_fd, reset, sizeof reset - 1) < 0) {
    }  // nothing more can be done for a terminal that is gone
}

bool console_attached() { return con.attached; }

int console_input_fd() { return con.attached ? con.in_fd : -1; }

bool console_redraw_pending() { return con.attached && con.stale; }

void console_refresh() {
    if (!con.attached) return;
    if (con.stale) {
        // A terminal that lost bytes is drawn whole only once it takes output again, so a
        // stuck one costs the caller's session no wait on every pass.
        pollfd pfd{con.out_fd, POLLOUT, 0};
        if (::poll(&pfd, 1, 0) <= 0 || !(pfd.revents & POLLOUT)) return;
    }
    if (kit::scr::take_bells() > 0) emit("\a");
    const std::uint64_t gen = screen_generation();
    if (!con.full && gen == con.generation) {
        flush();
        con.full = con.stale = con.lost;
        con.lost = false;
        return;
    }
    const screen_cell* cells = screen_cells();
    int col = 0, row = 0;
    bool visible = true;
    screen_cursor(&col, &row, &visible);
    if (con.full) {
        emit("\x1b[?25l");  // the cursor does not fly about while the whole screen is drawn
        con.cursor_shown = false;
    }
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
        for (int c = 1; c <= SCREEN_COLS; ++c) {
            const auto i = static_cast<std::size_t>((r - 1) * SCREEN_COLS + (c - 1));
            const screen_cell now = cells[i];
            screen_cell& was = con.shown[i];
            if (!con.full && now.ch == was.ch && now.attr == was.attr) continue;
            draw_cell(c, r, now);
            was = now;
        }
    }
    move(col, row);
    show_cursor(visible);
    con.generation = gen;
    flush();
    con.full = con.stale = con.lost;
    con.lost = false;
}

}  // namespace kit
