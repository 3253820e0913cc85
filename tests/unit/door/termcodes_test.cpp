// The terminal codes as a table: terminal, operation and arguments to the exact bytes.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "door/termcodes.h"

namespace {

using std::string;
// Checks the builders of terminal codes against literal bytes, one table row per call. Each row
// stores a call to be made later, and a single loop runs them all and compares the results. A
// terminal with no code for an operation is expected to give an empty string, not an error. No
// state passes between rows, because the attribute the terminal has is an argument.
constexpr auto ASCII = kit::Terminal::ascii;
constexpr auto ANSI = kit::Terminal::ansi;
constexpr auto AVATAR = kit::Terminal::avatar;

// The builders take different arguments, so each is wrapped in a lambda without any, which lets
// one table hold them all.
struct Case {
    const char* what;
    std::function<term_code()> build;
    // A string rather than a char pointer because a code may contain a NUL: AVATAR attribute 0 is
    // three bytes ending in 0x00, and its row gives the length 3 explicitly.
    string bytes;
};

TEST(TermCodes, Table) {
    // An old attribute of -1 means unknown, so everything is sent. For scrolls, od_rect is left,
    // top, right, bottom while the wire wants top, left, bottom, right: {1, 8, 79, 23} becomes 08
    // 01 17 4f. The sign of the count picks the direction, so -3 gives the down code 0x0b with a
    // count of 3.
    const Case cases[] = {
        // attribute: ANSI only what changed, bright or flashing off in full
        {"ansi attr unknown", [] { return code_attrib(ANSI, -1, 0x0E, false); }, "\x1b[0;1;33;40m"},
        {"ansi bright off", [] { return code_attrib(ANSI, 0x0E, 0x04, false); }, "\x1b[0;31;40m"},
        {"ansi fg only", [] { return code_attrib(ANSI, 0x04, 0x03, false); }, "\x1b[36m"},
        {"ansi bright on", [] { return code_attrib(ANSI, 0x03, 0x0F, false); }, "\x1b[1;37m"},
        {"ansi flash on", [] { return code_attrib(ANSI, 0x07, 0x87, false); }, "\x1b[5m"},
        {"ansi flash off", [] { return code_attrib(ANSI, 0x87, 0x07, false); }, "\x1b[0;37;40m"},
        {"ansi bg only", [] { return code_attrib(ANSI, 0x07, 0x17, false); }, "\x1b[44m"},
        {"ansi unchanged", [] { return code_attrib(ANSI, 0x07, 0x07, false); }, ""},
        {"ansi full colour", [] { return code_attrib(ANSI, 0x07, 0x07, true); }, "\x1b[0;37;40m"},
        {"avatar attr", [] { return code_attrib(AVATAR, 0x07, 0x1E, false); }, "\x16\x01\x1e"},
        {"avatar attr 0", [] { return code_attrib(AVATAR, -1, 0x00, false); }, string("\x16\x01\x00", 3)},
        {"avatar unchanged", [] { return code_attrib(AVATAR, 0x1E, 0x1E, false); }, ""},
        {"avatar full colour", [] { return code_attrib(AVATAR, 0x1E, 0x1E, true); }, "\x16\x01\x1e"},
        {"ascii attr", [] { return code_attrib(ASCII, 0x07, 0x1E, false); }, ""},
        // cursor move: ANSI in decimal, AVATAR as bytes, row first
        {"ansi goto", [] { return code_goto(ANSI, 20, 13); }, "\x1b[20;13H"},
        {"ansi goto corner", [] { return code_goto(ANSI, 1, 80); }, "\x1b[1;80H"},
        {"avatar goto", [] { return code_goto(AVATAR, 20, 13); }, "\x16\x08\x14\x0d"},
        {"ascii goto", [] { return code_goto(ASCII, 20, 13); }, ""},
        // clear to the end of the line
        {"ansi clear line", [] { return code_clear_line(ANSI); }, "\x1b[K"},
        {"avatar clear line", [] { return code_clear_line(AVATAR); }, "\x16\x07"},
        {"ascii clear line", [] { return code_clear_line(ASCII); }, ""},
        // repeat: only AVATAR has a code
        {"avatar repeat", [] { return code_repeat(AVATAR, '\xc4', 3); }, "\x19\xc4\x03"},
        {"avatar repeat 0", [] { return code_repeat(AVATAR, 'x', 0); }, ""},
        {"ansi repeat", [] { return code_repeat(ANSI, 'x', 3); }, ""},
        // scroll: rows, then top, left, bottom, right
        {"avatar scroll up", [] { return code_scroll(AVATAR, 16, od_rect{1, 8, 79, 23}); },
         "\x16\x0a\x10\x08\x01\x17\x4f"},
        {"avatar scroll down", [] { return code_scroll(AVATAR, -3, od_rect{1, 8, 79, 23}); },
         "\x16\x0b\x03\x08\x01\x17\x4f"},
        {"avatar scroll 0", [] { return code_scroll(AVATAR, 0, od_rect{1, 8, 79, 23}); }, ""},
        {"ansi scroll", [] { return code_scroll(ANSI, 3, od_rect{1, 8, 79, 23}); }, ""},
    };
    // The view is copied into a string within the same expression, while the temporary code
    // returned by build still exists.
    for (const Case& c : cases) EXPECT_EQ(string(c.build().view()), c.bytes) << c.what;
}

}  // namespace
