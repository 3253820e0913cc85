// The control codes sent to ANSI and AVATAR callers (attribute, cursor move, clear, repeat,
// clear area, scroll), built as bytes without touching the line or the local screen.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "door/rect.h"

enum class term_kind : unsigned char { ascii, ansi, avatar };

// The caller's terminal as od_control tells it: AVATAR wins over ANSI.
term_kind caller_term();

// One code, at most 24 bytes; empty when the terminal has no such code or nothing changes.
struct term_code {
    std::array<char, 24> bytes{};
    std::size_t size = 0;

    std::string_view view() const { return {bytes.data(), size}; }
    bool empty() const { return size == 0; }
    void put(char c) {
        if (size < bytes.size()) bytes[size++] = c;
    }
};

// From the attribute the terminal has (cur, -1 unknown) to next; with full_colour every
// change, an unchanged attribute too, goes in full.
term_code code_attrib(term_kind term, int cur, int next, bool full_colour);
term_code code_goto(term_kind term, int row, int col);
term_code code_clear_line(term_kind term);  // from the cursor to the end of the line
// AVATAR's repeat code; other terminals have none and get the characters themselves.
term_code code_repeat(term_kind term, char value, unsigned char times);
// AVATAR only: rows x cols blanks in attr from the cursor on, which the attribute becomes.
term_code code_clear_area(term_kind term, int attr, int rows, int cols);
// AVATAR only: the area's contents up (distance > 0) or down by |distance| rows.
term_code code_scroll(term_kind term, int distance, const od_rect& area);
