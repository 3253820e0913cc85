// Colour-word output: the attribute a word list gives, and what od_printf sends and shows.
#include <cstring>
#include <string>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"
#include "tests/unit/output_cells.h"

namespace {

// Checks two layers: the parser that turns a list of colour words into one attribute byte, and the
// printing on top of it that finds such lists in formatted text. Parser tests look at the returned
// byte and at colour_end_pos, where parsing stopped; printing tests look at the bytes sent or the
// cells shown. Every test starts from grey on black at the top left, so the expected bytes are
// only the changes from 0x07.
class PrintfTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        screen_reset();
        ansi();
        od_control.od_full_colour = FALSE;
        od_control.od_cur_attrib = 0x07;
        od_control.od_error = 0;
        // The local screen's attribute is set along with od_cur_attrib: a request for the
        // attribute already in od_cur_attrib sends nothing, so the two must start equal.
        phys_setattrib(0x07);
        phys_gotoxy(1, 1);
    }
};

TEST_F(PrintfTest, ColourWordsGiveTheAttribute) {
    struct Case {
        const char* words;
        unsigned char attribute;
    };
    // The first colour is the foreground and a later one the background, the last winning: "red
    // green blue" is 4, then background 2, then background 1, so 0x14. Unknown words such as "on"
    // are passed over, and what is not named stays grey on black, so "bright" alone is 0x07 + 0x08
    // = 0x0F.
    const Case cases[] = {
        {"red", 0x04},           {"bright yellow", 0x0E}, {"bright white", 0x0F},
        {"grey", 0x07},          {"bright", 0x0F},        {"flashing red", 0x84},
        {"blue white", 0x71},    {"white on blue", 0x17}, {"", 0x07},
        {"RED", 0x04},           {"Bright Brown", 0x0E},  {"yellow bright", 0x0E},
        {"red flashing", 0x84},  {"\tcyan\t ", 0x03},     {"red green blue", 0x14},
        {"black", 0x00},         {"magenta", 0x05},       {"purple", 0x07},
        {"REDDISH red", 0x04},   {"grey brown", 0x67},    {"green black", 0x02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(od_colour_config(c.words), c.attribute);
        EXPECT_EQ(colour_end_pos, c.words + std::strlen(c.words));
    }
}

TEST_F(PrintfTest, ColourParseStopsAtTheCheckCharacter) {
    const char text[] = "bright red`rest";
    colour_check_char = '`';
    EXPECT_EQ(od_colour_config(text), 0x0C);
    // Ten characters make up "bright red", so the end position is the delimiter itself, not the
    // character after it.
    EXPECT_EQ(colour_end_pos, text + 10);
    // The check character is a global that outlasts the call, so it must be cleared before a parse
    // that should run to the end.
    colour_check_char = 0;
    // Without it only the end stops the parse: "red`rest" is one word that matches nothing.
    EXPECT_EQ(od_colour_config(text), 0x0F);
}

TEST_F(PrintfTest, ColourWordsAreComparedAsTheTableHoldsThem) {
    std::strcpy(od_control.od_colour_names[4], "ROUGE");
    EXPECT_EQ(od_colour_config("rouge"), 0x04);
    EXPECT_EQ(od_colour_config("red"), 0x07);
    std::strcpy(od_control.od_colour_names[4], "rouge");  // lower case never matches
    EXPECT_EQ(od_colour_config("rouge"), 0x07);
    // The longest entry matches; a word longer than the buffer is cut to 39 characters.
    std::strcpy(od_control.od_colour_names[4], std::string(32, 'R').c_str());
    EXPECT_EQ(od_colour_config(std::string(32, 'r').c_str()), 0x04);
    // Cut to 39 letters the word is still longer than the 32-letter entry, and a matching
    // beginning is not enough.
    EXPECT_EQ(od_colour_config(std::string(60, 'r').c_str()), 0x07);
}

TEST_F(PrintfTest, TextAndColoursOnTheLocalScreen) {
    struct Case {
        const char* format;
        const char* value;
        const char* shown;
        const char* attrs;
        // Can differ from the last cell's attribute, as a code at the end of the text colours
        // nothing shown yet.
        int attribute_after;
    };
    const Case cases[] = {
        {"`bright yellow`Choose Your Destiny: ", "", "Choose Your Destiny: ",
         "EEEEEEEEEEEEEEEEEEEEE", 0x0E},
        {"`bright white`%s Posted", "ANONYMOUS", "ANONYMOUS Posted", "FFFFFFFFFFFFFFFF", 0x0F},
        {"`red`S`grey`m`red`A`grey`s`red`H `grey`a `red`K`grey`e`red`Y", "", "SmAsH a KeY",
         "47474477474", 0x04},
        {"`red`", "", "", "", 0x04},
        {"``x", "", "x", "7", 0x07},
        {"`red``blue`x", "", "x", "1", 0x01},
        {"abc`red", "", "abc", "777", 0x04},
        {"abc`red`", "", "abc", "777", 0x04},
        {"a`", "", "a", "7", 0x07},
        {"a@", "", "a", "7", 0x07},
        {"a@\x1e", "", "a", "7", 0x1E},
        {"@\x1e" "b@\xff" "c", "", "bc", "[1E][1E]", 0x1E},  // 0xFF is "no change"
        // A value put in by %s is scanned too: its at sign takes the next byte as attribute.
        {"%s", "Bob@\x0cy", "Boby", "777C", 0x0C},
        {"no codes here", "", "no codes here", "7777777777777", 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // Each case leaves its last colour in force, so screen and attributes are put back first.
        screen_reset();
        od_control.od_cur_attrib = 0x07;
        phys_setattrib(0x07);
        const int n = static_cast<int>(std::strlen(c.shown));
        od_printf(c.format, c.value);
        take_sent();
        // One cell more than the text is compared, so a stray delimiter or code byte printed after
        // it would show.
        EXPECT_EQ(cells_text(1, 1, n + 1), std::string(c.shown) + " ");
        EXPECT_EQ(cells_attrs(1, 1, n), c.attrs);
        EXPECT_EQ(local_cursor().curx, n + 1);
        EXPECT_EQ(od_control.od_cur_attrib, c.attribute_after);
        EXPECT_EQ(colour_check_char, 0);
    }
}

TEST_F(PrintfTest, BytesSentToAnAnsiCaller) {
    od_printf("`bright yellow`Choose Your Destiny: ");
    EXPECT_EQ(take_sent(), "\x1b[1;33mChoose Your Destiny: ");
    od_printf("`red`A`cyan`dd");
    // Going from 0x0E to red turns bright off, which needs the full form; red to cyan changes only
    // the foreground.
    EXPECT_EQ(take_sent(), "\x1b[0;31;40mA\x1b[36mdd");
    od_printf("`cyan`");
    EXPECT_EQ(take_sent(), "");
}

TEST_F(PrintfTest, PlainTextCallerSeesTheTextWithoutCodes) {
    ascii();
    od_control.od_cur_attrib = -1;
    od_printf("`red`S`grey`m");
    EXPECT_EQ(take_sent(), "Sm");
    EXPECT_EQ(od_control.od_error, ERR_NOGRAPHICS);
    EXPECT_EQ(cells_text(1, 1, 3), "Sm ");
}

TEST_F(PrintfTest, TextWithoutCodesGoesOutInOnePiece) {
    take_sent();
    // Only the difference in the write count matters, since the setup may have written already.
    const int before = line->writes;
    od_printf("%s and %d more", "one", 41);
    EXPECT_EQ(take_sent(), "one and 41 more");
    EXPECT_EQ(line->writes - before, 1);
}

TEST_F(PrintfTest, CodesOffSendsTheTextAsItStands) {
    od_control.od_colour_delimiter = 0;
    od_control.od_colour_char = 0;
    od_printf("`red`@x");
    EXPECT_EQ(take_sent(), "`red`@x");
    EXPECT_EQ(od_control.od_cur_attrib, 0x07);
}

TEST_F(PrintfTest, LongRunsAndLongTextsComeOutWhole) {
    // Runs of more than 127 characters between codes.
    const std::string run(300, 'x');
    od_printf("`red`%s`blue`%s", run.c_str(), run.substr(0, 200).c_str());
    EXPECT_EQ(take_sent(), "\x1b[31m" + run + "\x1b[34m" + run.substr(0, 200));
    // A text longer than the work buffer is cut at 511 characters, never written past it.
    od_printf("%s", std::string(600, 'y').c_str());
    EXPECT_EQ(take_sent(), std::string(511, 'y'));
}

}  // namespace
