// AVATAR's control codes: the ^V commands with their argument counts, in one table that the
// local screen's interpreter, the UTF-8 translation and the door's code builders all read.
#pragma once

#include <cstdint>

namespace kit {

constexpr unsigned char AVT_COMMAND = 0x16;  // ^V: before every command but the repeat
constexpr unsigned char AVT_REPEAT = 0x19;   // ^Y: a character and a count

// The byte after ^V.
enum AvatarCode : unsigned char {
    AVT_ATTRIB = 0x01,       // the attribute
    AVT_BLINK = 0x02,        // flashing on
    AVT_UP = 0x03,
    AVT_DOWN = 0x04,
    AVT_LEFT = 0x05,
    AVT_RIGHT = 0x06,
    AVT_CLEAR_EOL = 0x07,    // from the cursor to the end of the line
    AVT_GOTO = 0x08,         // row, column
    AVT_INSERT_ON = 0x09,
    AVT_SCROLL_UP = 0x0A,    // lines, top, left, bottom, right
    AVT_SCROLL_DOWN = 0x0B,  // the same
    AVT_CLEAR_AREA = 0x0C,   // attribute, rows, columns
    AVT_INIT_AREA = 0x0D,    // attribute, character, rows, columns
    AVT_DELETE_CHAR = 0x0E,
    AVT_PATTERN = 0x19,      // ^V^Y: a pattern's length, the pattern, its count (counted apart)
};

struct AvatarCommand {
    AvatarCode code;
    std::uint8_t arguments;  // bytes after the code
    const char* name;
};

inline constexpr AvatarCommand AVATAR_COMMANDS[] = {
    {AVT_ATTRIB, 1, "attribute"},          {AVT_BLINK, 0, "blink"},
    {AVT_UP, 0, "up"},                     {AVT_DOWN, 0, "down"},
    {AVT_LEFT, 0, "left"},                 {AVT_RIGHT, 0, "right"},
    {AVT_CLEAR_EOL, 0, "clear to end of line"}, {AVT_GOTO, 2, "go to"},
    {AVT_INSERT_ON, 0, "insert on"},       {AVT_SCROLL_UP, 5, "scroll up"},
    {AVT_SCROLL_DOWN, 5, "scroll down"},   {AVT_CLEAR_AREA, 3, "clear area"},
    {AVT_INIT_AREA, 4, "fill area"},       {AVT_DELETE_CHAR, 0, "delete character"},
};

// The command of that code; null for a code the table does not know (^V^Y among them).
constexpr const AvatarCommand* avatar_command(unsigned char code) {
    for (const AvatarCommand& c : AVATAR_COMMANDS)
        if (c.code == code) return &c;
    return nullptr;
}

// Argument bytes after ^V and code; 0 for a code the table does not know.
constexpr unsigned avatar_arguments(unsigned char code) {
    const AvatarCommand* c = avatar_command(code);
    return c ? c->arguments : 0;
}

}  // namespace kit
