// The colour-coded line entry: keys typed at row 11 from column 8, the line it stores, what the
// caller's screen shows, and that the stored line drawn by the wall looks the same.
#include <cstring>
#include <string>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"
#include "tests/unit/output_cells.h"
#include "wall/quipwall.h"

namespace {

const std::string ESC = "\x1b";
// ESC, the colour typed in the colour field, Enter: one colour choice.
std::string colour(const std::string& digits) { return ESC + digits + "\r"; }
const std::string BS = "\b";
const std::string DEL = "\x7f";
// As a caller's terminal sends them: each reaches the entry as an extended key (0, its scan code).
const std::string CURSOR_UP = "\x1b[A";  // scan code 72
const std::string F1 = "\x1bOP";         // scan code 59

constexpr int ENTRY_ROW = 11;
constexpr int ENTRY_COLUMN = 8;
constexpr int WALL_ROW = 19;  // printLine draws the first line at row 20, from column 5

// A row's visible text and the attribute of each non-blank cell ('.' for a blank), over the
// 66 columns a line takes; trailing blanks dropped.
struct Seen {
    std::string text, attrs;
};
Seen seen(int screen_row, int first_column) {
    std::string text = cells_text(screen_row, first_column, 66);
    std::string attrs = cells_attrs(screen_row, first_column, 66);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    attrs.resize(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == ' ') attrs[i] = '.';
    return Seen{text, attrs};
}

class ColorInputTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        screen_reset();
        ansi();
        od_set_attrib(7);
    }

    // Runs one entry over the keys; the line it stored.
    std::string enter(const std::string& keys) {
        type_by_hand(keys);
        std::memset(buffer, 'X', sizeof buffer);
        input_With_Color(buffer, ENTRY_ROW, ENTRY_COLUMN);
        EXPECT_EQ(color_menu, nullptr);
        return std::string(buffer);
    }

    // The wall draws the stored line as the caller saw it typed.
    void expect_reads_back(const std::string& stored, int start_colour) {
        row = WALL_ROW;
        printLine(stored.c_str(), "", start_colour);
        const Seen typed = seen(ENTRY_ROW, ENTRY_COLUMN);
        const Seen drawn = seen(WALL_ROW + 1, 5);
        EXPECT_EQ(drawn.text, typed.text);
        EXPECT_EQ(drawn.attrs, typed.attrs);
    }

    char buffer[LINE_SIZE];
};

TEST_F(ColorInputTest, KeysGiveTheStoredLineAndTheScreen) {
    struct Case {
        const char* name;
        std::string keys, stored, text, attrs;
        int attrib_after;  // the attribute in force when the entry returns
    };
    const Case cases[] = {
        {"Enter at once", "\r", "", "", "", 7},
        {"a colour, then typing", colour("4") + "hi\r", "|4|hi", "hi", "44", 4},
        {"a second colour replaces the first", colour("4") + colour("12") + "x\r", "|12|x", "x",
         "C", 12},
        {"Backspace over a coloured character takes its code too",
         "ab" + colour("5") + "c" + BS + "\r", "ab", "ab", "77", 7},
        {"and a second Backspace the character before", "ab" + colour("5") + "c" + BS + BS + "\r",
         "a", "a", "7", 7},
        {"a leading zero", colour("05") + "z\r", "|5|z", "z", "5", 5},
        {"the field comes again for empty, 0 and 16 to 99",
         ESC + "\r" + "0\r" + "16\r" + "99\r" + "3\r" + "x\r", "|3|x", "x", "3", 3},
        {"letters do not enter the field", ESC + "x9\r" + "y\r", "|9|y", "y", "9", 9},
        {"Backspace at the start column does nothing", BS + "a\r", "a", "a", "7", 7},
        {"nor with a code at the start", colour("4") + BS + "a\r", "|4|a", "a", "4", 4},
        {"DEL is Backspace", "ab" + DEL + "c\r", "ac", "ac", "77", 7},
        {"cursor and function keys are ignored whole",
         "a" + CURSOR_UP + F1 + "b\r", "ab", "ab", "77", 7},
        {"a typed bar is not taken", "a|b||4|\r", "ab4", "ab4", "777", 7},
        {"a colour chosen after the last character stays for the next one",
         "ab" + colour("5") + BS + "c\r", "a|5|c", "ac", "75", 5},
        {"and replaces the code of the character it erased",
         colour("4") + "b" + colour("5") + BS + "c\r", "|5|c", "c", "5", 5},
        {"two Backspaces after a chosen colour",
         "xy" + colour("13") + BS + BS + "z\r", "|13|z", "z", "D", 13},
        {"a colour at the end of the line is kept", "hi" + colour("9") + "\r", "hi|9|", "hi",
         "77", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_reset();
        od_set_attrib(7);
        EXPECT_EQ(enter(c.keys), c.stored);
        const Seen typed = seen(ENTRY_ROW, ENTRY_COLUMN);
        EXPECT_EQ(typed.text, c.text);
        EXPECT_EQ(typed.attrs, c.attrs);
        EXPECT_EQ(od_control.od_cur_attrib, c.attrib_after);
        expect_reads_back(c.stored, 7);
        EXPECT_TRUE(line->all_read()) << "keys left: " << line->incoming.size();
    }
}

TEST_F(ColorInputTest, ThePcSetsLettersAndFramesAreTakenAsTyped) {
    // From a BBS terminal, in the PC set: é, ü, £, a frame corner and ñ as their bytes, up to
    // 254; 255 is not taken.
    const std::string typed = "ab\x82" "cd\x81\x9c \xC9\xA4\xFE!";
    EXPECT_EQ(enter("ab\x82" "cd\x81\x9c \xC9\xA4\xFE\xFF!\r"), typed);
    EXPECT_EQ(seen(ENTRY_ROW, ENTRY_COLUMN).text, typed);
    EXPECT_EQ(take_sent().find("\xFF"), std::string::npos) << "not echoed either";
    expect_reads_back(typed, 7);
    screen_reset();
    od_set_attrib(7);
    od_control.od_caller_charset = CHARSET_UTF8;
    screen_reset();
    od_set_attrib(7);
    // The kernel has made the caller's UTF-8 into the PC set's bytes; the euro sign is none.
    EXPECT_EQ(enter(colour("4") + "Caf\xC3\xA9 \xE2\x95\x94\xE2\x82\xAC\r"), "|4|Caf\x82 \xC9");
    EXPECT_EQ(seen(ENTRY_ROW, ENTRY_COLUMN).text, "Caf\x82 \xC9");
    EXPECT_NE(take_sent().find("Caf\xC3\xA9 \xE2\x95\x94"), std::string::npos) << "the echo in UTF-8";
    // The sysop in a local session, whose console the kit reads as UTF-8 whatever the setting.
    od_control.od_caller_charset = CHARSET_CP437;
    od_control.baud = 0;
    screen_reset();
    od_set_attrib(7);
    EXPECT_EQ(enter("Caf\x82\xC9\r"), "Caf\x82\xC9");
}

TEST_F(ColorInputTest, TheFullLine) {
    const std::string sixty_six(66, 'w');
    // The 67th and 68th keys show at column 74 in turn; neither is stored.
    EXPECT_EQ(enter(sixty_six + "QZ\r"), sixty_six);
    EXPECT_EQ(cells_text(ENTRY_ROW, 73, 2), "wZ");

    // Backspace then removes the 66th character, and the screen loses it too.
    screen_reset();
    EXPECT_EQ(enter(sixty_six + "Z" + BS + "\r"), std::string(65, 'w'));
    EXPECT_EQ(cells_text(ENTRY_ROW, 72, 3), "w  ");
    expect_reads_back(std::string(65, 'w'), 7);
}

TEST_F(ColorInputTest, TheFullestLineFitsItsBuffer) {
    // A two-digit colour before every character and after the last: 66 + 67 * 4 bytes.
    std::string keys;
    for (int i = 0; i < 66; ++i) keys += colour(std::to_string(10 + i % 6)) + "k";
    keys += colour("15") + "more" + "\r";
    const std::string stored = enter(keys);
    EXPECT_EQ(stored.size(), 66u + 67u * 4u);
    EXPECT_EQ(stored.substr(0, 9), "|10|k|11|");
    EXPECT_EQ(stored.substr(stored.size() - 5), "k|15|");
    expect_reads_back(stored, 7);
}

TEST_F(ColorInputTest, TheSecondLineGoesOnInTheColourTheFirstEndedIn) {
    // The first line ended in colour 4: what the second shows and stores starts there, also
    // after Backspace has taken it back to its start column.
    od_set_attrib(4);
    EXPECT_EQ(enter("ab" + BS + BS + "c" + colour("2") + "d" + BS + "e\r"), "ce");
    EXPECT_EQ(seen(ENTRY_ROW, ENTRY_COLUMN).attrs, "44");
    expect_reads_back("ce", 4);
}

TEST_F(ColorInputTest, TheColourWindow) {
    // Drawn over what the screen held, and gone again once the colour is chosen.
    mark_row(5);
    mark_row(9);
    type_by_hand(colour("4") + "\r");
    input_With_Color(buffer, ENTRY_ROW, ENTRY_COLUMN);
    const std::string shown = take_sent();
    EXPECT_NE(shown.find("Colors Available"), std::string::npos);
    EXPECT_NE(shown.find("Select A Color:"), std::string::npos);
    // Every number in its own colour: an attribute sequence right before each.
    for (int n = 1; n <= 15; ++n) EXPECT_NE(shown.find("m" + std::to_string(n) + " "), std::string::npos) << n;
    EXPECT_EQ(cells_text(5, 20, 41), std::string(41, '.'));
    EXPECT_EQ(cells_text(9, 20, 41), std::string(41, '.'));
    EXPECT_EQ(cells_text(6, 23, 5), "     ");
}

}  // namespace
