// The control codes sent to ANSI and AVATAR callers (attribute, cursor move, clear, repeat,
// clear area, scroll), built as bytes without touching the line or the local screen.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "door/rect.h"
#include "kit/terminal.h"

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
term_code code_attrib(kit::Terminal term, int cur, int next, bool full_colour);
term_code code_goto(kit::Terminal term, int row, int col);
term_code code_clear_line(kit::Terminal term);  // from the cursor to the end of the line
// AVATAR's repeat code; other terminals have none and get the characters themselves.
term_code code_repeat(kit::Terminal term, char value, unsigned char times);
// A run of one character at least this long is shorter as a repeat code than as itself.
constexpr int REPEAT_RUN_MIN = 4;
// AVATAR only: the area's contents up (distance > 0) or down by |distance| rows.
term_code code_scroll(kit::Terminal term, int distance, const od_rect& area);
