// Terminal output: the exact bytes each operation sends for ANSI, AVATAR and plain-text
// callers, and the matching change on the local screen.
#include <string>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/keybuf.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"
#include "tests/unit/output_cells.h"

namespace {

enum Kind { ASCII, ANSI, AVATAR };

class OutputTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        screen_reset();
        od_control.od_full_colour = FALSE;
        od_control.od_error = 0;
    }
    void kind(Kind k) {
        if (k == ASCII) ascii();
        if (k == ANSI) ansi();
        if (k == AVATAR) avatar();
    }
};

TEST_F(OutputTest, AnsiAttributeSendsOnlyWhatChanged) {
    struct Case {
        int cur, next;
        const char* sent;
    };
    const Case cases[] = {
        {-1, 0x0E, "\x1b[0;1;33;40m"},
        {0x0E, 0x04, "\x1b[0;31;40m"},  // bright off needs the full form
        {0x04, 0x03, "\x1b[36m"},
        {0x03, 0x0F, "\x1b[1;37m"},
        {0x07, 0x87, "\x1b[5m"},
        {0x87, 0x07, "\x1b[0;37;40m"},  // flashing off likewise
        {0x0F, 0x07, "\x1b[0;37;40m"},
        {0x07, 0x17, "\x1b[44m"},
        {0x07, 0x07, ""},
        {0x07, 0x8E, "\x1b[5;1;33m"},
        {-1, 0x00, "\x1b[0;30;40m"},
        {0x1F, 0x01, "\x1b[0;34;40m"},
    };
    ansi();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.next);
        od_control.od_cur_attrib = c.cur;
        take_sent();
        od_set_attrib(c.next);
        EXPECT_EQ(take_sent(), c.sent);
        EXPECT_EQ(od_control.od_cur_attrib, c.next);
        EXPECT_EQ(local_cursor().attribute, c.next);
    }
}

TEST_F(OutputTest, FirstAttributeIsSentInFullThenNotAgain) {
    ansi();
    od_set_attrib(0x0E);
    EXPECT_EQ(take_sent(), "\x1b[0;1;33;40m");
    od_set_attrib(0x0E);
    EXPECT_EQ(take_sent(), "");
}

TEST_F(OutputTest, FullColourSendsEverythingEveryTime) {
    ansi();
    od_control.od_full_colour = TRUE;
    od_control.od_cur_attrib = 0x07;
    od_set_attrib(0x07);
    EXPECT_EQ(take_sent(), "\x1b[0;37;40m");
    od_set_attrib(0x9F);
    EXPECT_EQ(take_sent(), "\x1b[0;5;1;37;44m");

    avatar();
    od_set_attrib(0x9F);
    EXPECT_EQ(take_sent(), "\x16\x01\x9f");
}

TEST_F(OutputTest, AvatarAttribute) {
    avatar();
    od_set_attrib(0x1E);
    EXPECT_EQ(take_sent(), "\x16\x01\x1e");
    EXPECT_EQ(local_cursor().attribute, 0x1E);
    od_set_attrib(0x1E);
    EXPECT_EQ(take_sent(), "");
    od_set_attrib(0x07);
    EXPECT_EQ(take_sent(), "\x16\x01\x07");
}

TEST_F(OutputTest, NoAttributeChangesNothingForAnyCaller) {
    for (Kind k : {ASCII, ANSI, AVATAR}) {
        SCOPED_TRACE(k);
        kind(k);
        od_control.od_cur_attrib = 0x1E;
        od_control.od_error = 0;
        od_set_attrib(-1);
        EXPECT_EQ(take_sent(), "");
        EXPECT_EQ(od_control.od_cur_attrib, 0x1E);
        EXPECT_EQ(od_control.od_error, 0);
    }
}

TEST_F(OutputTest, PlainTextCallerGetsNoColourOrCursorButTheRestWorks) {
    ascii();
    od_control.od_cur_attrib = -1;
    phys_gotoxy(10, 5);
    od_set_attrib(0x0E);
    EXPECT_EQ(od_control.od_error, ERR_NOGRAPHICS);
    EXPECT_EQ(od_control.od_cur_attrib, -1);
    EXPECT_EQ(local_cursor().attribute, 7);
    od_control.od_error = 0;
    od_set_cursor(3, 3);
    EXPECT_EQ(od_control.od_error, ERR_NOGRAPHICS);
    EXPECT_EQ(local_cursor().curx, 10);
    EXPECT_EQ(local_cursor().cury, 5);
    EXPECT_EQ(take_sent(), "");

    od_putch('A');
    od_repeat('-', 2);
    EXPECT_EQ(take_sent(), "A--");
    EXPECT_EQ(cells_text(5, 10, 3), "A--");
    od_clr_scr();
    EXPECT_EQ(take_sent(), "\x0c");
    EXPECT_EQ(cells_text(5, 10, 3), "   ");
}

TEST_F(OutputTest, RepeatIsOneCodeForAvatarAndPlainBytesOtherwise) {
    struct Case {
        Kind kind;
        unsigned char times;
        std::string sent;
    };
    const Case cases[] = {
        {AVATAR, 3, "\x19\xc4\x03"},
        {ANSI, 3, "\xc4\xc4\xc4"},
        {ASCII, 3, "\xc4\xc4\xc4"},
        {AVATAR, 0, ""},
        {ANSI, 0, ""},
        {AVATAR, 255, std::string("\x19\xc4\xff")},
        {ANSI, 255, std::string(255, '\xc4')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " x" << int(c.times));
        kind(c.kind);
        mark_row(2);
        phys_gotoxy(1, 2);
        od_repeat('\xc4', c.times);
        EXPECT_EQ(take_sent(), c.sent);
        const int shown = c.times < SCREEN_COLS ? c.times : SCREEN_COLS;
        EXPECT_EQ(cells_text(2, 1, shown), std::string(shown, '\xc4'));
        if (c.times < SCREEN_COLS) {
            EXPECT_EQ(cell_at(2, c.times + 1).ch, '.');
        }
    }
}

TEST_F(OutputTest, SetCursor) {
    struct Case {
        Kind kind;
        int row, col;
        std::string sent;
        int error;
    };
    const Case cases[] = {
        {ANSI, 20, 13, "\x1b[20;13H", 0},
        {AVATAR, 20, 13, std::string("\x16\x08\x14\x0d", 4), 0},
        {ANSI, 1, 1, "\x1b[1;1H", 0},
        {ANSI, 0, 5, "\x1b[0;5H", ERR_PARAMETER},  // out of range: noted, sent all the same
        {ANSI, 5, -2, "\x1b[5;-2H", ERR_PARAMETER},
        {AVATAR, 0, 5, std::string("\x16\x08\x00\x05", 4), ERR_PARAMETER},
        {ASCII, 0, 5, "", ERR_NOGRAPHICS},
    };
    // Every move in full: lean output would leave out a move to where the cursor already is.
    od_control.od_lean_output = FALSE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        kind(c.kind);
        od_control.od_error = 0;
        od_set_cursor(c.row, c.col);
        EXPECT_EQ(take_sent(), c.sent);
        EXPECT_EQ(od_control.od_error, c.error);
    }
    ansi();
    od_set_cursor(20, 13);
    EXPECT_EQ(local_cursor().curx, 13);
    EXPECT_EQ(local_cursor().cury, 20);
    avatar();
    od_set_cursor(4, 70);
    EXPECT_EQ(local_cursor().curx, 70);
    EXPECT_EQ(local_cursor().cury, 4);
}

TEST_F(OutputTest, ClearScreenForEachKindOfCaller) {
    struct Case {
        Kind kind;
        bool rip, default_rip_win;
        std::string sent;
        char charset = CHARSET_CP437;
    };
    // An ANSI caller's form feed has the ANSI clear behind it, for terminals that take a form
    // feed for a line feed; a UTF-8 caller's line turns the form feed itself into that clear.
    const Case cases[] = {
        {ANSI, true, false, "!|*!|w0000270M12\x0c\x1b[2J\x1b[H\x1b[0;37;40m"},
        {ANSI, true, true, "!|*\x0c\x1b[2J\x1b[H\x1b[0;37;40m"},
        {AVATAR, true, false, "!|*!|w0000270M12\x0c\x16\x01\x07"},
        {ANSI, false, false, "\x0c\x1b[2J\x1b[H\x1b[0;37;40m"},
        {ANSI, false, false, "\x1b[2J\x1b[H\x1b[0;37;40m", CHARSET_UTF8},
        {ASCII, false, false, "\x0c"},
    };
    od_control.user_attribute = 0x02;
    od_control.od_extended_info = TRUE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        kind(c.kind);
        od_control.user_rip = c.rip;
        od_control.od_default_rip_win = c.default_rip_win;
        od_control.od_caller_charset = c.charset;
        od_control.od_cur_attrib = c.kind == ASCII ? -1 : 0x07;
        mark_row(1);
        od_clr_scr();
        EXPECT_EQ(take_sent(), c.sent);
        EXPECT_EQ(cells_text(1, 1, 3), "   ");
        EXPECT_EQ(od_control.od_cur_attrib, c.kind == ASCII ? -1 : 0x07);
    }
}

// An AVATAR terminal's clear sets cyan on black; with no attribute to send again the local
// screen must show the next text in that colour too, as the caller sees it.
TEST_F(OutputTest, AvatarClearLeavesBothScreensInTheSameColour) {
    od_control.user_attribute = 0x02;
    od_control.od_extended_info = TRUE;
    avatar();
    od_control.od_cur_attrib = -1;
    od_clr_scr();
    EXPECT_EQ(take_sent(), "\x16\x01\x03\x0c");
    od_disp_str("Hi");
    EXPECT_EQ(cells_attrs(1, 1, 2), "33");
}

// Some AVATAR terminals clear in the attribute in force rather than in the clear's cyan on
// black: where that attribute has a background, or is not known, the clear's own colour goes
// first, so those terminals clear black as well; the colour in force comes back after it.
TEST_F(OutputTest, AvatarClearSetsItsColourFirstWhereTheColourInForceMayHaveABackground) {
    struct Case {
        int in_force;
        std::string sent;
    };
    const Case cases[] = {
        {0x07, "\x0c\x16\x01\x07"},
        {0x8E, "\x0c\x16\x01\x8e"},
        {0x1F, "\x16\x01\x03\x0c\x16\x01\x1f"},
        {0x70, std::string("\x16\x01\x03\x0c\x16\x01\x70", 7)},
        {-1, "\x16\x01\x03\x0c"},
    };
    od_control.user_attribute = 0x02;
    od_control.od_extended_info = TRUE;
    avatar();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in_force);
        od_control.od_cur_attrib = c.in_force;
        phys_setattrib(c.in_force == -1 ? 0x07 : c.in_force);
        take_sent();
        mark_row(1);
        od_clr_scr();
        EXPECT_EQ(take_sent(), c.sent);
        for (int col = 1; col <= 3; ++col) EXPECT_EQ(cell_at(1, col).attr & 0x70, 0) << "cleared black";
        EXPECT_EQ(od_control.od_cur_attrib, c.in_force);
    }
}

TEST_F(OutputTest, ClearScreenHonoursTheCallersWish) {
    struct Case {
        char user_attribute, extended_info, info_type, always_clear;
        bool clears;
    };
    const Case cases[] = {
        {0x00, TRUE, DROP_DORINFO, FALSE, false},   // the drop file said: no clearing
        {0x00, FALSE, DROP_CUSTOM, FALSE, false},   // a custom drop file carries the flag too
        {0x00, TRUE, DROP_DORINFO, TRUE, true},     // unless the sysop always clears
        {0x00, FALSE, DROP_DORINFO, FALSE, true},   // the flag was not in the drop file
        {0x02, TRUE, DROP_DORINFO, FALSE, true},
    };
    ansi();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.user_attribute) << int(c.extended_info)
                                        << int(c.info_type) << int(c.always_clear));
        od_control.user_attribute = c.user_attribute;
        od_control.od_extended_info = c.extended_info;
        od_control.od_info_type = c.info_type;
        od_control.od_always_clear = c.always_clear;
        od_control.od_cur_attrib = 0x07;
        mark_row(1);
        od_clr_scr();
        EXPECT_EQ(take_sent(), c.clears ? "\x0c\x1b[2J\x1b[H\x1b[0;37;40m" : "");
        EXPECT_EQ(cell_at(1, 1).ch, c.clears ? ' ' : '.');
    }
}

TEST_F(OutputTest, ClearLine) {
    struct Case {
        Kind kind;
        int col;
        std::string sent;
    };
    const Case cases[] = {
        {ASCII, 1, std::string(79, ' ') + std::string(79, '\b')},
        {ASCII, 75, "     \b\b\b\b\b"},
        {ASCII, 80, ""},
        {ANSI, 30, "\x1b[K"},
        {AVATAR, 30, "\x16\x07"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " at " << c.col);
        kind(c.kind);
        mark_row(23);
        phys_gotoxy(c.col, 23);
        od_clr_line();
        EXPECT_EQ(take_sent(), c.sent);
        EXPECT_EQ(cells_text(23, 1, c.col - 1), std::string(c.col - 1, '.'));
        // A plain-text caller's line is blanked up to column 79, the others' to the end.
        const int last = c.kind == ASCII ? 79 : 80;
        EXPECT_EQ(cells_text(23, c.col, last - c.col + 1), std::string(last - c.col + 1, ' '));
        EXPECT_EQ(local_cursor().curx, c.col);
        EXPECT_EQ(local_cursor().cury, 23);
        // Blanking the bottom row's last cell must not scroll the window.
        EXPECT_EQ(cell_at(22, 1).ch, ' ');
    }
}

TEST_F(OutputTest, DispEchoesLocallyOnlyWhenAsked) {
    phys_gotoxy(1, 3);
    od_disp("AB", 2, TRUE);
    od_disp("CD", 2, FALSE);
    od_disp_str("EF");
    EXPECT_EQ(take_sent(), "ABCDEF");
    EXPECT_EQ(cells_text(3, 1, 5), "ABEF ");
}

TEST_F(OutputTest, LocalSessionShowsEverythingAndSendsNothing) {
    od_control.baud = 0;
    ansi();
    od_control.od_cur_attrib = 0x07;
    od_set_cursor(4, 2);
    od_set_attrib(0x1E);
    od_disp_str("ab");
    od_putch('c');
    od_repeat('d', 2);
    od_disp("e", 1, TRUE);
    EXPECT_EQ(take_sent(), "");
    EXPECT_EQ(cells_text(4, 2, 6), "abcdde");
    EXPECT_EQ(cells_attrs(4, 2, 6), "[1E][1E][1E][1E][1E][1E]");
    EXPECT_EQ(od_control.od_cur_attrib, 0x1E);
}

TEST_F(OutputTest, EmulationInterpretsLocallyAndSendsUnchanged) {
    phys_gotoxy(1, 6);
    od_disp_emu("\x1b[31mX", TRUE);
    EXPECT_EQ(take_sent(), "\x1b[31mX");
    EXPECT_EQ(cells_text(6, 1, 1), "X");
    EXPECT_EQ(cell_at(6, 1).attr, 0x04);
    od_disp_emu("\x1b[32mY", FALSE);
    EXPECT_EQ(take_sent(), "");
    EXPECT_EQ(cells_text(6, 2, 1), "Y");
    EXPECT_EQ(cell_at(6, 2).attr, 0x02);
    od_emulate('Z');
    EXPECT_EQ(take_sent(), "Z");
    EXPECT_EQ(cells_text(6, 3, 1), "Z");
}

// Moves the test clock on until the tick count has grown by n.
void advance_ticks(unsigned long n) {
    const unsigned long target = kit::clock_ticks() + n;
    while (kit::clock_ticks() < target) test_clock::advance(1);
}

// The kernel's run shows in what it reads from the line into the key buffer.
bool kernel_ran_since_typing() { return kit::key_waiting(); }

TEST_F(OutputTest, SingleCharactersRunTheKernelEveryFourTicks) {
    od_disp("x", 1, FALSE);  // the kernel runs here: the pace starts from now
    take_sent();
    type("k");
    advance_ticks(3);
    od_putch('a');
    EXPECT_FALSE(kernel_ran_since_typing());
    advance_ticks(1);
    od_putch('b');
    EXPECT_TRUE(kernel_ran_since_typing());
    EXPECT_EQ(kit::get_char(), 'k');
    type("m");
    od_putch('c');
    EXPECT_FALSE(kernel_ran_since_typing());
    EXPECT_EQ(take_sent(), "abc");
}

TEST_F(OutputTest, SingleCharactersRunTheKernelWhenTheTickCountWrapsAtMidnight) {
    test_clock::install(24ull * 3600 * 1000 - 100);
    od_disp("x", 1, FALSE);
    type("k");
    od_putch('a');
    EXPECT_FALSE(kernel_ran_since_typing());
    test_clock::advance(150);  // past midnight: the count starts again from 0
    ASSERT_LT(kit::clock_ticks(), 4u);
    od_putch('b');
    EXPECT_TRUE(kernel_ran_since_typing());
}

}  // namespace
