// The stored colour codes: reading one at its opening bar, finding the one that ends a line
// being typed, and writing one.
#include "wall/stored_line.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int stored_code_length(const char* text, int at, int* value) {
    if (text == nullptr) return 0;
    // Never look past the terminator: what lies behind it is not part of the line.
    const std::string_view from_bar{text + at, strnlen(text + at, LONGEST_CODE)};
    const int length = static_cast<int>(kit::stored_code_span(from_bar, 0));
    if (length == 0) return 0;
    if (value != nullptr) {
        std::array<char, LONGEST_CODE> color_string{};
        for (int i = 0; i < length - 2; ++i) color_string[i] = text[at + 1 + i];
        *value = std::atoi(color_string.data());
    }
    return length;
}

int code_ending_at(const char* text, int end) {
    // The closing bar first: only then are the bytes before it looked at, never those at end.
    if (end < 3 || text[end - 1] != CODE_BAR) return 0;
    if (stored_code_length(text, end - 3, nullptr) == 3) return 3;
    return end >= 4 && stored_code_length(text, end - 4, nullptr) == 4 ? 4 : 0;
}

int put_code(char* out, std::size_t room, int colour) {
    return std::snprintf(out, room, "|%d|", colour);
}

std::string_view field_text(const char* text, std::size_t size) {
    return {text, strnlen(text, size)};
}
