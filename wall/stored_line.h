// A stored message line as callers see it: its colour codes (|4|, |12|), the columns a
// full-screen caller sees it in, the bytes that show as blanks, and the ASCII view's own rule.
// The door's views and the sysop tool's exports read a line through these alone.
#pragma once

#include <cstddef>
#include <string_view>

#include "kit/stored_code.h"
#include "wall/quipwall.h"

using kit::CODE_BAR;
using kit::LONGEST_CODE;
// The columns in which a full-screen caller sees a stored line: what lies past them never
// shows. A line typed in the full-screen posting takes as many characters.
constexpr int SHOWN_COLUMNS = 66;
// The text positions of a stored line, codes included, that the ASCII view reads.
constexpr int ASCII_POSITIONS = 70;

// At a vertical bar at text[at]: 3 or 4 for a stored colour code (|4|, |12|, found by the kit's
// stored_code_span), with its value read as atoi reads it; 0 when the bar is an ordinary
// character. Never reads past the NUL.
int stored_code_length(const char* text, int at, int* value);
// In a line whose every bar belongs to a code (a line being typed, where nothing is written at
// end yet): 3 or 4 for the code that ends just before text[end], 0 when none does.
int code_ending_at(const char* text, int end);
// Writes the code of colour at out (room bytes there, the NUL included); its length.
int put_code(char* out, std::size_t room, int colour);

// A stored or typed text comes from a caller or from the shared file: a control byte in it
// (only a damaged or edited file holds one) or DEL (which the ASCII line input admits) must not
// act on a caller's terminal, so it shows as a blank.
constexpr char shown_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 || u == 127) ? ' ' : c;
}

// The text of a fixed field, which a damaged file may leave without its terminator.
std::string_view field_text(const char* text, std::size_t size);

// A stored line as the full-screen wall draws it, one screen column at a time: at most one code
// read before each character (a second code right behind it shows as characters), nothing read
// past the last column, not even a code. on_code(value) for each code read, on_cell(column,
// shown character) for each column drawn, columns counted from 0.
template <typename OnCode, typename OnCell>
void walk_shown_line(const char* line, OnCode on_code, OnCell on_cell) {
    int at = 0;
    for (int column = 0; column < SHOWN_COLUMNS; ++column) {
        int value = 0;
        const int code = stored_code_length(line, at, &value);
        if (code > 0) {
            on_code(value);
            at += code;
        }
        if (line[at] == '\0') return;
        on_cell(column, shown_char(line[at++]));
    }
}

// A stored line as the ASCII view shows it: the first ASCII_POSITIONS positions of its field,
// at most one code skipped per position (||, |N| or |NN|, by their bars alone), on_char(shown
// character) for each position that holds text.
template <typename OnChar>
void walk_ascii_line(const char* line, OnChar on_char) {
    const std::size_t length = field_text(line, LINE_SIZE).size();
    const auto bar_at = [&](std::size_t i) { return i < length && line[i] == CODE_BAR; };
    for (std::size_t at = 0; at < ASCII_POSITIONS; ++at) {
        if (bar_at(at)) {
            if (bar_at(at + 1))
                at += 2;
            else if (bar_at(at + 2))
                at += 3;
            else if (bar_at(at + 3))
                at += 4;
        }
        if (at < length) on_char(shown_char(line[at]));
    }
}
