// The full-screen interface end to end, as the caller's terminal draws it from the bytes it
// received: the menu window over QMENU and what its removal gives back, the wall in framed
// blocks of the slot's colour, three to a page, the lines in their stored colours, the posting
// offer and the closing key prompt; a RIP caller's menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/fullscreen_caller.h"

namespace {

using namespace fullscreen_e2e;
using wall_e2e::Message;

// The message of slot k: its first line changes colour once, its second line once more.
Message message(int k) {
    const std::string n = std::to_string(k);
    return {"Sender " + n, "Quip " + n + " |12|bright", "then |2|green", k % 2 != 0 ? 7 : 3};
}

class FullScreen : public FullScreenDir, public ::testing::WithParamInterface<Terminal> {};

const std::string choices1 = "1 - Add A Message             3 - GoodBye [LOGOFF]";
const std::string choices2 = "2 - View QuipWalls            4 - Quit To BBS";
const std::string& prompt = MENU_PROMPT;

// A menu picture with a pattern where the window goes, so that what the window's removal
// gives back can be told from a blank screen.
std::string patterned_menu(Terminal t) {
    std::string out;
    for (int row = 8; row <= 16; ++row) {
        const int attr = 1 + row % 7;
        if (t == Terminal::ansi)
            out += "\x1b[" + std::to_string(row) + ";9H\x1b[0;3" + std::to_string(attr) + "m";
        else
            out += std::string("\x16\x08") + static_cast<char>(row) + '\x09' + "\x16\x01" +
                   static_cast<char>(attr);
        for (int col = 9; col <= 69; ++col) out += static_cast<char>('a' + (row + col) % 26);
    }
    return out;
}

// Where the door's clear screen for the BBS starts in what it sent from `from` on: the form
// feed, which in AVATAR codes must not be a command's argument (row or column 12).
std::size_t end_clear(const std::string& log, std::size_t from, Terminal t) {
    if (t == Terminal::ansi) return log.find('\x0C', from);
    for (std::size_t i = from; i < log.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(log[i]);
        if (c == 0x0C) return i;
        if (c == 0x19) i += 2;
        if (c == 0x16 && i + 1 < log.size()) {
            const unsigned char cmd = static_cast<unsigned char>(log[i + 1]);
            static constexpr int args[] = {0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 5, 5, 3, 4, 0};
            i += 1 + (cmd < sizeof args / sizeof *args ? args[cmd] : 0);
        }
    }
    return std::string::npos;
}

TEST_P(FullScreen, MenuWindowLiesOverQmenuAndItsRemovalGivesBackTheCellsUnderIt) {
    const std::string picture = patterned_menu(GetParam());
    ASSERT_TRUE(dir.write(GetParam() == Terminal::ansi ? "QMENU.ANS" : "QMENU.AVT", picture));
    Session caller(dir, GetParam());
    caller.start();
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 20, 13, prompt); })) << s.text();

    // The box, double-lined in red, the title in bright white centred in the top edge.
    const std::string top = "\xC9" + std::string(17, '\xCD') + " QuipWall vs. 2.0b3 " +
                            std::string(18, '\xCD') + "\xBB";
    EXPECT_EQ(cp437_at(s, 9, 11, 57), top);
    for (int col = 11; col <= 67; ++col) {
        const bool title = col >= 29 && col <= 48;  // with a blank either side
        EXPECT_EQ(s.cell(9, col).attr, title ? 0x0F : 0x04) << "top edge, column " << col;
        EXPECT_EQ(s.cell(15, col).attr, 0x04) << "bottom edge, column " << col;
    }
    EXPECT_EQ(cp437_at(s, 15, 11, 57), "\xC8" + std::string(55, '\xCD') + "\xBC");
    for (int row = 10; row <= 14; ++row) {
        expect_text(s, row, 11, "\xBA", 0x04);
        expect_text(s, row, 67, "\xBA", 0x04);
    }
    // Inside, black but for the choices: the keys in red, the rest in cyan.
    for (int row : {10, 12, 14})
        for (int col = 12; col <= 66; ++col) EXPECT_TRUE(blank(s, row, col)) << row << "," << col;
    EXPECT_EQ(cp437_at(s, 11, 15, choices1.size()), choices1);
    EXPECT_EQ(cp437_at(s, 13, 15, choices2.size()), choices2);
    struct Colour {
        int row, col, attr;
    };
    for (const Colour& c : std::vector<Colour>{
             {11, 15, 0x04}, {11, 17, 0x03}, {11, 19, 0x04}, {11, 20, 0x03}, {11, 45, 0x04},
             {11, 47, 0x03}, {11, 49, 0x04}, {11, 50, 0x03}, {13, 15, 0x04}, {13, 17, 0x03},
             {13, 19, 0x04}, {13, 20, 0x03}, {13, 45, 0x04}, {13, 49, 0x04}, {13, 50, 0x03}})
        EXPECT_EQ(s.cell(c.row, c.col).attr, c.attr) << "row " << c.row << ", column " << c.col;
    expect_text(s, 20, 13, prompt, 0x0E);

    // Outside the window the picture is untouched.
    harness::VtScreen under(25, 80, drawn_by(GetParam()));
    under.feed(picture);
    for (int row = 8; row <= 16; ++row)
        for (int col : {9, 10, 68, 69})
            EXPECT_EQ(s.cell(row, col).cp437, under.cell(row, col).cp437) << row << "," << col;

    // Quit: the window goes before the screen is cleared for the BBS.
    const std::size_t before = caller.door.output().size();
    caller.key("Q");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
    const std::size_t clear = end_clear(caller.door.log(), before, GetParam());
    ASSERT_NE(clear, std::string::npos);
    caller.render(s, clear);
    for (int row = 9; row <= 15; ++row)
        for (int col = 11; col <= 67; ++col) {
            EXPECT_EQ(s.cell(row, col).cp437, under.cell(row, col).cp437) << row << "," << col;
            EXPECT_EQ(s.cell(row, col).attr, under.cell(row, col).attr) << row << "," << col;
        }
    EXPECT_TRUE(shows(s, 20, 13, prompt)) << "the prompt below the window stays";
}

struct WallCase {
    int messages;
    int limit;               // MAXMESSAGES
    std::vector<int> pages;  // blocks on each page
    int offer_row;
};

// The blocks of one page, from slot `first`, at the header rows 8, 13, 18.
void expect_page(const harness::VtScreen& s, int first, int blocks) {
    for (int b = 0; b < blocks; ++b) {
        const int slot = first + b;
        const int row = 8 + 5 * b;
        const Message m = message(slot);
        SCOPED_TRACE("slot " + std::to_string(slot));
        expect_text(s, row - 1, 3, frame(), slot);
        expect_text(s, row + 3, 3, frame(), slot);
        expect_text(s, row, 5, m.from + " Posted", 0x0F);
        const std::string quip = "Quip " + std::to_string(slot) + " ";
        expect_text(s, row + 1, 5, quip, m.colour);
        expect_text(s, row + 1, 5 + static_cast<int>(quip.size()), "bright", 12);
        expect_text(s, row + 2, 5, "then ", 12);
        expect_text(s, row + 2, 10, "green", 2);
    }
}

TEST_P(FullScreen, WallShowsThreeFramedBlocksAPageAndTheOfferTwoRowsBelowTheNext) {
    const WallCase cases[] = {
        {0, 11, {0}, 10},
        {1, 11, {1}, 15},
        {3, 11, {3}, 25},
        {4, 11, {3, 1}, 15},
        {7, 11, {3, 3, 1}, 15},
        {11, 11, {3, 3, 3, 2}, 20},
        {4, 2, {2}, 20},  // the sysop lowered the limit below the count
        {4, 0, {0}, 10},
    };
    const std::string offer = "DO YOU WANT TO ADD? [Y/N] <ENTER> = NO ";
    for (const WallCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.messages) + " messages, limit " + std::to_string(c.limit));
        std::vector<Message> wall;
        for (int k = 1; k <= c.messages; ++k) wall.push_back(message(k));
        put_wall(wall);
        Session caller(dir, GetParam());
        caller.start(50, "MAXMESSAGES " + std::to_string(c.limit) + "\r\nNOPOST 10\r\n");
        harness::VtScreen s;
        ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); }));
        caller.key("V");
        int first = 1;
        for (std::size_t p = 0; p < c.pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const bool last = p + 1 == c.pages.size();
            const int blocks = c.pages[p];
            const std::string header = message(first).from + " Posted";
            ASSERT_TRUE(caller.until(s, [&] {
                return (blocks == 0 || shows(s, 8, 5, header)) &&
                       (last ? shows(s, c.offer_row, 20, offer) : shows(s, 23, 33, "SmAsH a KeY"));
            })) << s.text();
            EXPECT_TRUE(shows(s, 6, 20, "the wall where every caller leaves a quip")) << "QLOGO";
            expect_page(s, first, blocks);
            // Below the page's blocks nothing is left of an earlier page.
            for (int row = 7 + 5 * blocks; row <= 23; ++row) {
                if (row == c.offer_row || (row == 23 && !last)) continue;
                for (int col = 1; col <= 80; ++col)
                    EXPECT_TRUE(blank(s, row, col)) << "row " << row << ", column " << col;
            }
            if (last) {
                expect_text(s, c.offer_row, 20, "DO YOU WANT TO ADD? ", 0x0E);
                expect_text(s, c.offer_row, 40, "[Y/N] ", 0x04);
                expect_text(s, c.offer_row, 46, "<ENTER> = NO ", 0x0E);
            } else {
                expect_text(s, 23, 33, "S", 0x04);
                expect_text(s, 23, 34, "m", 0x07);
                expect_text(s, 23, 35, "A", 0x04);
                expect_text(s, 23, 43, "Y", 0x04);
                caller.key(" ");
            }
            first += blocks;
        }
        // Enter counts as No: the screen is cleared and the menu comes back.
        caller.key("\r");
        ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); }));
        caller.key("Q");
        EXPECT_EQ(caller.door.wait_exit(10000), 10);
    }
}

TEST_P(FullScreen, CallerAtTheNoPostLevelGetsTheClosingKeyPrompt) {
    put_wall({message(1)});
    Session caller(dir, GetParam());
    caller.start(10);
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); }));
    caller.key("V");
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 15, 33, "SmAsH a KeY"); })) << s.text();
    EXPECT_EQ(cp437_at(s, 15, 1, 32), std::string(32, ' '));
    expect_text(s, 15, 33, "S", 0x04);
    expect_text(s, 15, 34, "m", 0x07);
    caller.key("x");  // any key, and the menu is back
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); }));
    caller.key("G");
    EXPECT_EQ(caller.door.wait_exit(10000), 11);
}

// A RIP terminal (one that answers the query) gets the RIP menu file alone, no window, and the
// full-screen wall drawn in ANSI codes after it.
TEST_F(FullScreenDir, RipCallerGetsTheRipMenuFileAloneAndTheFullScreenWall) {
    put_wall({message(1), message(2)});
    Session caller(dir, Terminal::ansi);
    caller.start();
    caller.key("RIPSCRIP015400");
    std::string rip_menu;
    ASSERT_TRUE(dir.read("QMENU.RIP", rip_menu));
    ASSERT_TRUE(caller.door.wait_for(rip_menu, 8000));
    caller.door.settle(300);
    const std::size_t after_menu = caller.door.log().find(rip_menu) + rip_menu.size();
    EXPECT_EQ(caller.door.log().size(), after_menu) << "nothing follows the menu file";

    caller.key("V");
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 20, 20, "DO YOU WANT TO ADD? "); }))
        << s.text();
    expect_page(s, 1, 2);
    caller.key("N");
    ASSERT_TRUE(caller.door.wait_for(rip_menu, 8000, after_menu));
    caller.door.settle(300);
    EXPECT_EQ(caller.door.log().find('\xC9'), std::string::npos) << "no window corner";
    caller.key("Q");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
}

INSTANTIATE_TEST_SUITE_P(Callers, FullScreen, ::testing::Values(Terminal::ansi, Terminal::avatar),
                         [](const auto& info) { return terminal_name(info.param); });

}  // namespace
