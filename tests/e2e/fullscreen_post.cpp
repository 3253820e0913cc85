// Full-screen posting end to end, as the caller's terminal draws it from the bytes it received:
// the colour window while typing, the codes the entry stores, the signature window, the
// preview in the wall's frame, Y, N and A, the refusal at the NOPOST level, a save that fails,
// and the next caller seeing the post in its colours.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/e2e/fullscreen_caller.h"

namespace {

using namespace fullscreen_e2e;
using wall_e2e::Message;

class FullScreenPost : public FullScreenDir, public ::testing::WithParamInterface<Terminal> {};

const std::string ESC = "\x1b";
std::string colour(const std::string& digits) { return ESC + digits + "\r"; }
const std::string BS = "\b";
const std::string DEL = "\x7f";

const std::string PROMPT = "Enter your 2 line message now:";
const std::string POSTED = "Your Message Has Been Posted";
const std::string CONFIRM = "Is this what you want? [Y]es, [N]o, [A]bort [Y/N/A] ";

bool posting_screen(const harness::VtScreen& s) { return shows(s, 10, 5, PROMPT); }
bool colour_window(const harness::VtScreen& s) { return shows(s, 8, 23, "Select A Color:"); }
bool signature_window(const harness::VtScreen& s) {
    return shows(s, 14, 15, "  How do you wish to be Identified?");
}
bool preview_shown(const harness::VtScreen& s) { return shows(s, 14, 5, CONFIRM); }

// The rows of the posting screen that the colour window covers, as they look: text and
// attributes, a blank by its background alone (its foreground shows nothing).
std::string rows_under_window(const harness::VtScreen& s) {
    std::string out;
    for (int r = 5; r <= 9; ++r)
        for (int c = 20; c <= 60; ++c) {
            const harness::VtCell cell = s.cell(r, c);
            out += static_cast<char>(cell.cp437);
            out += static_cast<char>(cell.cp437 == ' ' ? cell.attr & 0x70 : cell.attr);
        }
    return out;
}

// Keys of the first line: a colour replaced by another, a coloured character taken back with
// DEL, a typed bar (not taken), a cursor key and function keys (ignored whole, no colour
// window), and typing on; of the second: a colour chosen after the last character, then
// Backspace, then typing in it.
const std::string CURSOR_UP = "\x1b[A";
const std::string F1 = "\x1bOP";
const std::string F5 = "\x1b[15~";
const std::string LINE1_KEYS = colour("4") + colour("12") + "xab" + colour("5") + "c" + DEL +
                               "|" + CURSOR_UP + F1 + F5 + "d\r";
const std::string LINE1 = "|12|xabd";
const std::string LINE2_KEYS = "yo" + colour("10") + BS + "u\r";
const std::string LINE2 = "y|10|u";

TEST_P(FullScreenPost, APostWithColourChangesIsStoredWithItsCodesAndShownInColour) {
    put_wall({{"Earlier Caller", "first", "quip", 7}, {"Second", "more", "talk", 7}});
    {
        Session caller(dir, GetParam());
        caller.start();
        harness::VtScreen s;
        ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
        caller.key("A");
        ASSERT_TRUE(caller.until(s, [&] { return posting_screen(s); })) << s.text();
        expect_text(s, 4, 5,
                    "To change color in your message, hit <escape> to activate the Color Menu", 3);
        expect_text(s, 11, 5, "->", 3);
        expect_text(s, 12, 5, "->", 3);
        const std::string under = rows_under_window(s);

        // The colour window while the caller types: every number in its own colour.
        caller.key("hi " + ESC);
        ASSERT_TRUE(caller.until(s, [&] { return colour_window(s); })) << s.text();
        EXPECT_TRUE(shows(s, 5, 31, " Colors Available ")) << s.text();
        int col = 23;
        for (int n = 1; n <= 15; ++n) {
            const std::string number = std::to_string(n);
            expect_text(s, 6, col, number, n);
            col += static_cast<int>(number.size()) + 1;
        }
        expect_text(s, 8, 23, "Select A Color:", 14);
        expect_text(s, 11, 8, "hi", 7);

        // The choice takes the window away and gives back what lay under it.
        caller.key("9\r" "there");
        ASSERT_TRUE(caller.until(s, [&] { return shows(s, 11, 8, "hi there"); })) << s.text();
        EXPECT_EQ(rows_under_window(s), under);
        expect_text(s, 11, 11, "there", 9);

        caller.type_with_colours(BS + BS + BS + BS + BS + BS + BS + BS + LINE1_KEYS);
        ASSERT_TRUE(caller.until(s, [&] { return shows(s, 11, 8, "xabd   "); })) << s.text();
        expect_text(s, 11, 8, "xabd", 12);
        caller.type_with_colours(LINE2_KEYS);
        ASSERT_TRUE(caller.until(s, [&] { return signature_window(s); })) << s.text();
        expect_text(s, 12, 8, "y", 12);
        expect_text(s, 12, 9, "u", 10);
        expect_text(s, 15, 15, "1 = Anonymous  2 = Your Real Name  3 = Your Handle", 0x1F);
        expect_text(s, 16, 15, "   Your Choice: ", 0x1F);

        caller.key("2");
        ASSERT_TRUE(caller.until(s, [&] { return preview_shown(s); })) << s.text();
        expect_text(s, 8, 5, "Harriet Vole Posted", 0x0F);
        expect_text(s, 9, 5, "xabd", 12);
        expect_text(s, 10, 5, "y", 12);
        expect_text(s, 10, 6, "u", 10);

        caller.key("y");
        ASSERT_TRUE(caller.until(s, [&] { return shows(s, 11, 27, POSTED); })) << s.text();
        expect_text(s, 11, 27, POSTED, 0x1F);
        EXPECT_TRUE(shows(s, 10, 24, "\xC9")) << s.text();
        EXPECT_TRUE(shows(s, 12, 57, "\xBC")) << s.text();
        caller.key("k");
        ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
        caller.key("Q");
        EXPECT_EQ(caller.door.wait_exit(10000), 10);
    }
    std::string record;
    ASSERT_TRUE(dir.read("QUIPWALL.DAT", record));
    ASSERT_EQ(wall_e2e::read16(record, 0), 3);
    EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::from_at(3)), "Harriet Vole");
    EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line1_at(3)), LINE1);
    EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line2_at(3)), LINE2);
    EXPECT_EQ(wall_e2e::read16(record, wall_e2e::colour_at(3)), 7);

    // The next caller sees the post in its colours, its frame in the slot's colour 3.
    Session next(dir, GetParam());
    next.start();
    harness::VtScreen s;
    ASSERT_TRUE(next.until(s, [&] { return menu_shown(s); })) << s.text();
    next.key("V");
    ASSERT_TRUE(next.until(s, [&] { return shows(s, 18, 5, "Harriet Vole Posted"); })) << s.text();
    expect_text(s, 17, 3, frame(), 3);
    expect_text(s, 19, 5, "xabd", 12);
    expect_text(s, 20, 5, "y", 12);
    expect_text(s, 20, 6, "u", 10);
}

// A caller on a BBS terminal in the PC set types é, ü, ñ and £ as their bytes: they are
// stored as typed and the wall shows them so.
TEST_P(FullScreenPost, ThePcSetsLettersOfABbsTerminalAreStoredAndShownAsTyped) {
    const std::string line1 = "ab\x82" "cd\x81\x9c";     // ab é cd ü £
    const std::string line2 = "Espa\xA4ol \x82\x81\xA4\x9c";  // Español é ü ñ £
    put_wall({});
    Session caller(dir, GetParam());
    caller.start();
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("A");
    ASSERT_TRUE(caller.until(s, [&] { return posting_screen(s); })) << s.text();
    caller.key(line1 + "\r" + line2 + "\r");
    ASSERT_TRUE(caller.until(s, [&] { return signature_window(s); })) << s.text();
    expect_text(s, 11, 8, line1, 7);
    caller.key("1");
    ASSERT_TRUE(caller.until(s, [&] { return preview_shown(s); })) << s.text();
    caller.key("Y");
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 11, 27, POSTED); })) << s.text();
    caller.key(" ");
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("V");
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 8, 5, "ANONYMOUS Posted"); })) << s.text();
    expect_text(s, 9, 5, line1, 7);
    expect_text(s, 10, 5, line2, 7);
    EXPECT_TRUE(s.contains("abécdü£")) << s.text();
    EXPECT_TRUE(s.contains("Español éüñ£")) << s.text();
    caller.key("\r");
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("Q");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
    std::string record;
    ASSERT_TRUE(dir.read("QUIPWALL.DAT", record));
    ASSERT_EQ(wall_e2e::read16(record, 0), 1);
    EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line1_at(1)), line1);
    EXPECT_EQ(wall_e2e::text_at(record, wall_e2e::line2_at(1)), line2);
}

TEST_P(FullScreenPost, NoStartsTheDialogueAgainAndAbortStoresNothing) {
    put_wall({});
    Session caller(dir, GetParam());
    caller.start();
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.type_with_colours("A" + colour("4") + "gone\r" "too\r" "1");
    ASSERT_TRUE(caller.until(s, [&] { return preview_shown(s); })) << s.text();
    // An empty wall: the preview's frame in colour 1.
    expect_text(s, 7, 3, frame(), 1);
    expect_text(s, 11, 3, frame(), 1);
    expect_text(s, 8, 5, "ANONYMOUS Posted", 0x0F);
    expect_text(s, 9, 5, "gone", 4);
    expect_text(s, 10, 5, "too", 4);

    // N: the posting screen comes back with empty lines.
    caller.key("n");
    ASSERT_TRUE(caller.until(s, [&] { return posting_screen(s); })) << s.text();
    EXPECT_EQ(cp437_at(s, 11, 8, 10), std::string(10, ' '));
    EXPECT_EQ(cp437_at(s, 12, 8, 10), std::string(10, ' '));
    caller.key("new\rtry\r3");
    ASSERT_TRUE(caller.until(s, [&] { return preview_shown(s); })) << s.text();
    expect_text(s, 8, 5, "Quillfeather Posted", 0x0F);
    expect_text(s, 9, 5, "new", 7);

    // A: back to the menu, no closing window, nothing stored.
    const std::size_t before_abort = caller.door.output().size();
    caller.key("a");
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    EXPECT_EQ(caller.door.log().find(POSTED, before_abort), std::string::npos);
    caller.key("Q");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
    std::string record;
    ASSERT_TRUE(dir.read("QUIPWALL.DAT", record));
    EXPECT_EQ(wall_e2e::read16(record, 0), 0);
}

TEST_P(FullScreenPost, APreviewOnAWallOfFourIsFramedInColourFive) {
    put_wall({{"a", "1", "1", 7}, {"b", "2", "2", 7}, {"c", "3", "3", 7}, {"d", "4", "4", 7}});
    Session caller(dir, GetParam());
    caller.start();
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("1" "fifth\r\r1");
    ASSERT_TRUE(caller.until(s, [&] { return preview_shown(s); })) << s.text();
    expect_text(s, 7, 3, frame(), 5);
    expect_text(s, 11, 3, frame(), 5);
    expect_text(s, 9, 5, "fifth", 7);
}

TEST_P(FullScreenPost, ACallerAtTheNopostLevelGetsTheRefusalWindow) {
    Session caller(dir, GetParam());
    caller.start(10);
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("A");
    const std::string refused = "I'm sorry your access level does not allow posting";
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 14, 15, refused); })) << s.text();
    expect_text(s, 14, 15, refused, 0x1F);
    EXPECT_TRUE(shows(s, 13, 13, "\xC9")) << s.text();
    EXPECT_TRUE(shows(s, 15, 67, "\xBC")) << s.text();
    EXPECT_FALSE(posting_screen(s));
    caller.key("x");
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("Q");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
}

TEST_P(FullScreenPost, ASaveThatFailsTellsTheCallerAndClaimsNothing) {
    put_wall({{"a", "1", "1", 7}});
    ASSERT_EQ(chmod(dir.file("QUIPWALL.DAT").c_str(), 0444), 0);
    Session caller(dir, GetParam());
    caller.start();
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("A" "lost\rpost\r1y");
    ASSERT_TRUE(caller.until(s, [&] { return s.contains("your message was not stored"); }))
        << s.text();
    caller.key("k");
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    EXPECT_EQ(caller.door.log().find(POSTED), std::string::npos);
    caller.key("Q");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
    std::string record;
    ASSERT_TRUE(dir.read("QUIPWALL.DAT", record));
    EXPECT_EQ(wall_e2e::read16(record, 0), 1);
}

INSTANTIATE_TEST_SUITE_P(Terminals, FullScreenPost, ::testing::Values(Terminal::ansi, Terminal::avatar),
                         [](const auto& info) { return terminal_name(info.param); });

}  // namespace
