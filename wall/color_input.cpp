// The colour-coded line entry of the full-screen posting: the caller types one message line at
// its place on the screen, opens the colour window with ESC to change colour, and the line is
// stored with a colour code (|4|, |12|) wherever the colour changes.
#include <algorithm>
#include <array>
#include <cstdlib>

#include "door/doorkit.h"
#include "kit/keys.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

namespace {

using kit::KEY_BACKSPACE;
using kit::KEY_DEL;
using kit::KEY_ENTER;
using kit::KEY_ESC;

// A line takes as many characters as the wall shows (columns 8 to 73 in the posting screen);
// the next column shows a key that the full line does not take.
constexpr int FULL_COLUMN = 74;
// One code before the first character and one after each: the line and the colour stack that
// hold the most a caller can type.
constexpr int MAX_CODES = SHOWN_COLUMNS + 1;
static_assert(SHOWN_COLUMNS + MAX_CODES * LONGEST_CODE + 1 <= LINE_SIZE,
              "the fullest line fits a stored message line");

constexpr int FIRST_COLOUR = 1;
constexpr int LAST_COLOUR = 15;

// One entry in progress.
struct Entry {
    char* msg_line;
    int line;
    int column;        // where the next character appears
    int start_column;
    int full_column;   // the column that shows a key the full line does not take
    int ctr = 0;       // where the next character or code goes in msg_line
    int color;         // the colour in force
    std::array<int, MAX_CODES + 1> last_color{};  // entry 0: the colour the line began in
    int num_colors = 0;
    bool full_key_shown = false;  // a key the full line did not take stands at full_column

    // A '|' is never taken as a typed character, so every bar in the line belongs to a code.
    // 0 when the line does not end in one.
    int trailing_code() const { return code_ending_at(msg_line, ctr); }

    // Takes the code that ends the line out again, with its colour; the colour before it is
    // in force once more.
    void drop_trailing_code() {
        const int length = trailing_code();
        if (length == 0) return;
        ctr -= length;
        --num_colors;
        color = last_color[num_colors];
    }

    // Appends the code of a colour (replacing a code that ends the line: two codes never
    // stand side by side) and puts the colour in force.
    void append_code(int chosen) {
        drop_trailing_code();
        ctr += put_code(&msg_line[ctr], static_cast<std::size_t>(LINE_SIZE - ctr), chosen);
        last_color[++num_colors] = chosen;
        color = chosen;
        od_set_attrib(color);
    }

    void choose_colour() {
        color_menu = od_window_create(20, 5, 60, 9, "Colors Available", 4, 15, 0, 0);
        od_set_cursor(6, 23);
        for (int color_number = FIRST_COLOUR; color_number <= LAST_COLOUR; ++color_number) {
            od_set_attrib(color_number);
            od_printf("%d ", color_number);
        }
        od_set_cursor(8, 23);
        od_set_attrib(14);
        od_printf("Select A Color:");
        std::array<char, 3> color_code{};
        const auto valid = [](int n) { return n >= FIRST_COLOUR && n <= LAST_COLOUR; };
        int chosen = 0;
        // The field is offered again for an empty entry and for numbers outside the list.
        while (!valid(chosen) && od_edit_str(color_code.data(), "##", 8, 39, 1, 31, ' ', 0) != 0)
            chosen = std::atoi(color_code.data());
        od_window_remove(color_menu);
        color_menu = nullptr;
        od_set_cursor(line, column);
        if (valid(chosen)) append_code(chosen);
    }

    void type(char c) {
        if (column < full_column) {
            od_putch(c);
            msg_line[ctr++] = c;
            ++column;
            return;
        }
        od_set_cursor(line, full_column);
        od_putch(c);
        full_key_shown = true;
    }

    // Erases the character left of the cursor. A colour chosen after it stays in force for
    // the next character; the code of the erased character goes with it.
    void backspace() {
        if (column <= start_column) return;
        if (full_key_shown) {
            od_set_cursor(line, full_column);
            od_putch(' ');
            od_set_cursor(line, full_column);
            full_key_shown = false;
        }
        const bool colour_chosen = trailing_code() != 0;
        const int chosen = color;
        drop_trailing_code();
        --column;
        --ctr;
        drop_trailing_code();
        if (colour_chosen)
            append_code(chosen);
        else
            od_set_attrib(color);
        od_printf("\b \b");
    }
};

}  // namespace

void input_With_Color(char* msg_line, int line, int column) {
    // The line starts in the attribute in force, which the line before it left (7 when the
    // terminal's attribute is not known), so that its stored form reads back in those colours.
    const int in_force = od_control.od_cur_attrib;
    Entry entry{msg_line, line, column, column, std::min(FULL_COLUMN, column + SHOWN_COLUMNS),
                0, in_force >= 0 ? in_force : 7};
    entry.last_color[0] = entry.color;
    od_set_cursor(line, column);
    for (;;) {
        const int inkey = od_get_key(TRUE);
        if (inkey == 0) {
            // A cursor or function key: 0 and its scan code, neither of them typed text.
            od_get_key(TRUE);
            continue;
        }
        if (inkey == KEY_ENTER) {
            msg_line[entry.ctr] = '\0';
            return;
        }
        if (inkey == KEY_ESC)
            entry.choose_colour();
        else if (inkey == KEY_BACKSPACE || inkey == KEY_DEL)
            entry.backspace();
        // The PC set's letters, frames and signs (128 to 254) come from a BBS terminal as their
        // bytes and are typed as they come; 255, a blank, only from a UTF-8 terminal, as the
        // no-break space it stands for there.
        else if (inkey >= 32 && inkey <= highest_typed(254) && inkey != CODE_BAR)
            entry.type(static_cast<char>(inkey));
    }
}
