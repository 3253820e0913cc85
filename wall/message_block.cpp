// A message's block on a full-screen caller's screen, as the wall shows it and as the posting
// previews it: the frame rules in the frame colour, the sender, and printLine, which draws the
// two lines in the colours the sender chose.
#include "door/doorkit.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

namespace {

constexpr int FRAME_COLUMN = 3;
constexpr int TEXT_COLUMN = 5;  // the sender's and the lines' first column

// 71 cells from column 3: single line, double line, the angles either side of a phi.
void frame_rule(int screen_row) {
    od_set_cursor(screen_row, FRAME_COLUMN);
    od_repeat(static_cast<char>(0xC4), 3);
    od_repeat(static_cast<char>(0xCD), 10);
    od_repeat(static_cast<char>(0xAE), 22);
    od_putch(0xE8);
    od_repeat(static_cast<char>(0xAF), 22);
    od_repeat(static_cast<char>(0xCD), 10);
    od_repeat(static_cast<char>(0xC4), 3);
}

// One line at the screen row, starting in color; color is left at the last code read.
void print_row(const char* text, int screen_row, int& color) {
    walk_shown_line(
        text, [&](int value) { color = value; },
        [&](int column, char shown) {
            od_set_cursor(screen_row, TEXT_COLUMN + column);
            od_set_attrib(color);
            od_putch(shown);
        });
}

}  // namespace

void printLine(const char* text_line1, const char* text_line2, int text_color) {
    int color = text_color;
    print_row(text_line1 != nullptr ? text_line1 : "", row + 1, color);
    print_row(text_line2 != nullptr ? text_line2 : "", row + 2, color);
}

void draw_message_block(int frame_colour, const char* from, const char* line1, const char* line2,
                        int text_colour) {
    od_set_attrib(frame_colour);
    frame_rule(row - 1);
    frame_rule(row + 3);
    od_set_cursor(row, TEXT_COLUMN);
    od_set_attrib(0x0F);
    // The sender is shown as it stands: a back-quote or at sign in a name is no colour code.
    show_caller_text(from, FROM_SIZE);
    od_printf(" Posted");
    printLine(line1, line2, text_colour);
}
