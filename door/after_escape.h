// An AVATAR caller's terminal after a display file's escape sequences: some such terminals hand
// every escape sequence to their ANSI emulation and read on through it until it prints a
// character, so the door's next AVATAR codes would be read as ANSI. A file that leaves an
// escape sequence with no printed character after it is followed by one that changes nothing.
#pragma once

#include <cstddef>

// Follows the bytes a display file sends: whether an escape sequence came after the last
// printed character.
class EscapeWatch {
public:
    void feed(const char* bytes, std::size_t n);
    bool open() const { return open_; }
    bool any() const { return any_; }  // an escape sequence anywhere in what was fed

private:
    enum class State { text, escape, csi };
    State state_ = State::text;
    bool open_ = false;
    bool any_ = false;
};

// To the caller only: a character the local screen holds on the cursor's row (at the cursor,
// or the nearest one short of the last column, where the character would wrap), drawn again in
// its attribute with ANSI's codes, then the cursor put back with AVATAR's. The caller's
// attribute is left unknown.
void print_unchanged_character();
