// The difference step of writing a block back on the caller's screen: from the cells the
// caller sees and the cells wanted, the bytes that change only what differs.
#pragma once

#include <string_view>

#include "door/rect.h"
#include "door/termcodes.h"
#include "kit/screen.h"

// Takes the bytes; a code or a run of characters is never split between two calls.
class byte_sink {
public:
    virtual void put(std::string_view bytes) = 0;

protected:
    ~byte_sink() = default;
};

// What the caller's terminal is and has: attrib is the attribute it shows now (-1 unknown)
// and is updated to the last one sent.
struct puttext_terminal {
    kit::Terminal kind;
    int attrib;
    bool full_colour;  // every attribute change in full (od_full_colour)
    // Lean output: an AVATAR terminal gets a run of one character as a repeat code.
    bool lean = false;
};


// Unchanged cells shorter than this are sent again rather than jumped over with a move.
int puttext_move_limit(kit::Terminal term);

// Two cells look the same when equal, or when both are blank (space or NUL) on the same
// background.
bool cells_look_same(screen_cell a, screen_cell b);

// before and after hold area.cells() cells each, row by row. With every_cell (od_full_put)
// every cell counts as changed. The caller's cursor is left after the last cell sent.
void puttext_diff(const screen_cell* before, const screen_cell* after, const od_rect& area,
                  puttext_terminal& term, int move_limit, bool every_cell, byte_sink& out);
