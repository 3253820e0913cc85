// The difference step of od_puttext, row by row: a cursor move before the first change of a
// row and over longer unchanged stretches, short stretches sent again, attributes as they change;
// for a lean AVATAR caller, runs of one character as repeat codes.
#include "door/puttext_diff.h"

namespace {

bool blank(unsigned char ch) { return ch == ' ' || ch == 0; }

void put_code(const term_code& code, byte_sink& out) {
    if (!code.empty()) out.put(code.view());
}

// One cell: its attribute when it differs from the last one set, then the character. A NUL
// cell is sent as a space: a terminal draws nothing for NUL, and the rest of the row would
// land one column to the left.
void put_cell(screen_cell cell, puttext_terminal& term, int& last_set, byte_sink& out) {
    if (cell.attr != last_set) {
        put_code(code_attrib(term.kind, term.attrib, cell.attr, term.full_colour), out);
        term.attrib = cell.attr;
        last_set = cell.attr;
    }
    const char ch = cell.ch == 0 ? ' ' : static_cast<char>(cell.ch);
    out.put(std::string_view(&ch, 1));
}

// The length of the run of changed cells equal to after[from] from there on, at most 255 (what
// a repeat code counts), so that a run sends no cell the caller would not get otherwise; 1 for a
// character that a repeat code must not carry (a control byte's glyph).
int run_length(const screen_cell* before, const screen_cell* after, int from, int width, bool every_cell) {
    const screen_cell first = after[from];
    if (first.ch < 32 || first.ch == 127) return 1;
    int n = 1;
    for (; from + n < width && n < 255; ++n) {
        const screen_cell next = after[from + n];
        if (next.ch != first.ch || next.attr != first.attr) break;
        if (!every_cell && cells_look_same(before[from + n], next)) break;
    }
    return n;
}

// A run of one character as the attribute, if it changes, and AVATAR's repeat code.
void put_run(screen_cell cell, int times, puttext_terminal& term, int& last_set, byte_sink& out) {
    if (cell.attr != last_set) {
        put_code(code_attrib(term.kind, term.attrib, cell.attr, term.full_colour), out);
        term.attrib = cell.attr;
        last_set = cell.attr;
    }
    put_code(code_repeat(term.kind, static_cast<char>(cell.ch), static_cast<unsigned char>(times)), out);
}

}  // namespace

int puttext_move_limit(kit::Terminal term) { return term == kit::Terminal::avatar ? 4 : 7; }

bool cells_look_same(screen_cell a, screen_cell b) {
    if (a.ch == b.ch && a.attr == b.attr) return true;
    return blank(a.ch) && blank(b.ch) && (a.attr & 0x70) == (b.attr & 0x70);
}

void puttext_diff(const screen_cell* before, const screen_cell* after, const od_rect& area,
                  puttext_terminal& term, int move_limit, bool every_cell, byte_sink& out) {
    const int width = area.width();
    int last_set = -2;  // no attribute set yet in this call
    for (int r = 0; r < area.height(); ++r) {
        const screen_cell* old_row = before + r * width;
        const screen_cell* new_row = after + r * width;
        int next = 0;  // the first column of the row (from 0) not yet sent
        bool sent_in_row = false;
        for (int c = 0; c < width; ++c) {
            if (!every_cell && cells_look_same(old_row[c], new_row[c])) continue;
            if (!sent_in_row || c - next > move_limit) {
                put_code(code_goto(term.kind, area.top + r, area.left + c), out);
                next = c;
                sent_in_row = true;
            }
            const bool repeats = term.lean && term.kind == kit::Terminal::avatar;
            while (next <= c) {
                const int run = repeats ? run_length(old_row, new_row, next, width, every_cell) : 1;
                if (run >= REPEAT_RUN_MIN) {
                    put_run(new_row[next], run, term, last_set, out);
                    next += run;
                } else {
                    put_cell(new_row[next++], term, last_set, out);
                }
            }
            c = next - 1;
        }
    }
}
