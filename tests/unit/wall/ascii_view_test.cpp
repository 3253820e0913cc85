// The ASCII wall view: stored colour codes taken out of a line, callers' texts shown without
// acting as colour codes or control codes, and a damaged count kept inside the record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "door/doorkit.h"
#include "tests/support/door_test.h"
#include "wall/quipwall.h"

namespace {

class AsciiView : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ascii();
        take_sent();
    }
    std::string shown(const std::string& stored) {
        show_line_ascii(stored.c_str());
        return take_sent();
    }
};

struct LineCase {
    std::string stored;
    std::string expected;
};

const std::string seventy(70, 's');
const std::string twenty(20, 't');

TEST_F(AsciiView, CodesAreRemovedFromStoredLines) {
    const LineCase cases[] = {
        {"|12|Hello |4|World", "Hello World"},
        {"a|b", "a|b"},
        {"x||y", "xy"},
        {"Hi|", "Hi|"},
        {"Hi|5", "Hi|5"},
        {"|123|x", "|123|x"},     // the closing bar is four places on: no code
        {"|4||2|x", "|2|x"},      // one code per position: the second bar is shown
        {"", ""},
        {seventy, seventy},
        {seventy + "more", seventy},  // only the first 70 positions are read
        // three codes of three characters in the first 70 positions: 61 characters shown
        {"|1|" + twenty + "|2|" + twenty + "|3|" + twenty + "u" + "zzzz",
         twenty + twenty + twenty + "u"},
    };
    for (const LineCase& c : cases) EXPECT_EQ(shown(c.stored), c.expected) << c.stored;
}

TEST_F(AsciiView, ControlBytesAndDelShowAsBlanks) {
    EXPECT_EQ(shown("a\x1b[2Jb\x7f" "c\x07"), "a [2Jb c ");
    show_caller_text("Bob\r\x1b", 36);
    EXPECT_EQ(take_sent(), "Bob  ");
}

TEST_F(AsciiView, CallerTextKeepsBackQuotesAndAtSigns) {
    const char name[] = "`red`Joe@\x01x";
    show_caller_text(name, sizeof name);
    EXPECT_EQ(take_sent(), "`red`Joe@ x");
}

TEST_F(AsciiView, CallerTextIsReadOnlyInsideItsField) {
    char from[FROM_SIZE + 4];
    std::memset(from, 'n', sizeof from);  // no terminator inside the field
    show_caller_text(from, FROM_SIZE);
    EXPECT_EQ(take_sent(), std::string(FROM_SIZE, 'n'));
}

TEST_F(AsciiView, SeparatorLine) {
    draw_line_ascii();
    const std::string half(33, '\xCD');
    EXPECT_EQ(take_sent(), "\xC4\xC4\xC4" + half + " \xE8 " + half + "\xC4\xC4\xC4");
}

// A count that the record cannot hold (a damaged file) shows the 11 slots there are, and a
// sender without its terminator is cut at its field.
TEST_F(AsciiView, DamagedCountStaysInsideTheRecord) {
    auto wall = std::make_unique<fileStruct>();
    std::memset(wall.get(), 'q', sizeof *wall);
    wall->numOfRecs = 30000;
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        wall->line1[slot][0] = '\0';
        wall->line2[slot][0] = '\0';
    }
    fileptr = wall.get();
    const std::int16_t saved_post = no_post;
    no_post = -1;  // nobody may post: no question at the end
    type(std::string(20, ' '));
    userAscii();
    no_post = saved_post;
    fileptr = nullptr;

    const std::string out = take_sent();
    std::size_t posted = 0;
    for (std::size_t at = out.find(" POSTED:"); at != std::string::npos;
         at = out.find(" POSTED:", at + 1))
        ++posted;
    EXPECT_EQ(posted, 11u);
    EXPECT_NE(out.find("   " + std::string(FROM_SIZE, 'q') + " POSTED:\n\r"), std::string::npos);
    EXPECT_EQ(recNum, 12);
}

}  // namespace
