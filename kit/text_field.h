// Bounded copies of text into fixed-size fields: as much as fits, always terminated.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace kit {

// Copies as much of text as fits in a field of cap bytes and terminates it. True when all of it
// fitted; false when it was cut, or when cap is 0 and nothing could be written.
inline bool copy_to_field(char* field, std::size_t cap, std::string_view text) noexcept {
    if (!field || cap == 0) return false;
    const std::size_t n = text.size() < cap ? text.size() : cap - 1;
    if (n > 0) std::memcpy(field, text.data(), n);
    field[n] = '\0';
    return n == text.size();
}

// The same for a C string; a null text copies as the empty one.
inline bool copy_to_field(char* field, std::size_t cap, const char* text) noexcept {
    return copy_to_field(field, cap, text ? std::string_view(text) : std::string_view());
}

template <std::size_t N>
bool copy_to_field(char (&field)[N], std::string_view text) noexcept {
    return copy_to_field(field, N, text);
}

template <std::size_t N>
bool copy_to_field(char (&field)[N], const char* text) noexcept {
    return copy_to_field(field, N, text);
}

}  // namespace kit
