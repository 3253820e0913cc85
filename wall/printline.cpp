// Stored colour codes (|4|, |12|) and printLine, which draws a message's two lines at their
// place on a full-screen caller's screen in the colours the sender chose.
#include <array>
#include <cstdlib>

#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

constexpr int first_column = 5;
constexpr int last_column = 70;

// A stored line comes from another caller's post or from the shared file: a control byte in
// it (only a damaged or edited file holds one) or DEL (which the ASCII line input admits) must
// not act on this caller's terminal.
char shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 || u == 127) ? ' ' : c;
}

// One line at the screen row, starting in color; color is left at the last code read.
void print_row(const char* text, int screen_row, int& color) {
    int subscript = 0;
    for (int column = first_column; column <= last_column; ++column) {
        if (text[subscript] == '|') {
            int value = 0;
            const int length = stored_code_length(text, subscript, &value);
            if (length > 0) {
                color = value;
                subscript += length;
            }
        }
        const char letter = text[subscript];
        if (letter == '\0') continue;
        od_set_cursor(screen_row, column);
        od_set_attrib(color);
        od_putch(shown(letter));
        ++subscript;
    }
}

}  // namespace

int stored_code_length(const char* text, int at, int* value) {
    if (text == nullptr || text[at] != '|') return 0;
    // Never look past the terminator: what lies behind it is not part of the line.
    int length = 0;
    if (text[at + 1] != '\0' && text[at + 2] == '|')
        length = 3;
    else if (text[at + 1] != '\0' && text[at + 2] != '\0' && text[at + 3] == '|')
        length = 4;
    if (length == 0) return 0;
    if (value != nullptr) {
        std::array<char, 4> color_string{};
        for (int i = 0; i < length - 2; ++i) color_string[i] = text[at + 1 + i];
        *value = std::atoi(color_string.data());
    }
    return length;
}

void printLine(const char* text_line1, const char* text_line2, int text_color) {
    int color = text_color;
    print_row(text_line1 != nullptr ? text_line1 : "", row + 1, color);
    print_row(text_line2 != nullptr ? text_line2 : "", row + 2, color);
}
