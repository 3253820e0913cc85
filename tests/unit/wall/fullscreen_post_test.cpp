// The full-screen posting dialogue: the refusal at the NOPOST level, Y, N and A, the preview in
// the wall's frame, and a save that fails.
#include <sys/stat.h>

#include <string>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "tests/unit/output_cells.h"
#include "tests/unit/store_fixture.h"
#include "wall/quipwall.h"

namespace {

using store_test::seeded_wall;
using store_test::StoreTest;

const std::string ESC = "\x1b";
const std::string POSTED = "Your Message Has Been Posted";
const std::string REFUSED = "I'm sorry your access level does not allow posting";
const std::string PROMPT = "Enter your 2 line message now:";

// The search resumes one character past each match, so overlapping matches would count too; 0
// means the text is absent.
std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Gives each test a cleared screen and a caller at security 50 against a posting level of 10, with
// a real name and a handle that differ, so the stored sender shows which one was picked.
class AnsiPostTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        screen_reset();
        maxMsgNum = 11;
        no_post = 10;
        od_control.user_security = 50;
        std::snprintf(od_control.user_name, sizeof od_control.user_name, "Harriet Vole");
        std::snprintf(od_control.user_handle, sizeof od_control.user_handle, "Quillfeather");
    }
    void TearDown() override {
        // no_post is a global that outlives the fixture, so the level set for these tests must not
        // carry over into others.
        no_post = 0;
        StoreTest::TearDown();
    }
    // Runs the dialogue over the keys; everything it sent.
    std::string post(const std::string& keys) {
        // All keys are queued before the dialogue starts, so a script must hold exactly the keys
        // it will read, down to the one that closes the last window; a key left over fails the
        // test.
        type_by_hand(keys);
        addMsg();
        EXPECT_TRUE(line->all_read()) << "keys left: " << line->incoming;
        return take_sent();
    }
};

TEST_F(AnsiPostTest, RefusedAtTheNopostLevel) {
    // Equal to no_post, not below it: the level itself is already refused.
    od_control.user_security = 10;
    write_wall(seeded_wall(2));
    load_wall();
    const std::string before = wall_bytes();
    const std::string sent = post("x");
    EXPECT_NE(sent.find("\x1b[14;15H" + REFUSED), std::string::npos) << sent;
    EXPECT_EQ(sent.find(PROMPT), std::string::npos);
    EXPECT_EQ(wall_bytes(), before);
    // The window is gone and the cleared screen is back.
    EXPECT_EQ(cells_text(14, 13, 55), std::string(55, ' '));
}

TEST_F(AnsiPostTest, YesStoresTheColouredLinesWithColourSeven) {
    write_wall(seeded_wall(2));
    load_wall();
    // In order: the first line with colour 12 chosen after "hi ", the second line, 3 for the
    // handle as sender, y to save, and k for the closing window.
    const std::string sent = post("hi " + ESC + "12\rthere\r" + "and on\r" + "3" + "y" + "k");
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    ASSERT_EQ(file.numOfRecs, 3);
    // Slots count from 1, so with two seeded messages the new one is in slot 3.
    EXPECT_EQ(std::string(file.from[3]), "Quillfeather");
    EXPECT_EQ(std::string(file.line1[3]), "hi |12|there");
    EXPECT_EQ(std::string(file.line2[3]), "and on");
    // The message colour stays 7 although the line switches to 12; that choice lives only in the
    // line's own code.
    EXPECT_EQ(file.mesgColor[3], 7);
    EXPECT_EQ(fileptr->numOfRecs, 3) << "the session's wall holds the new message";
    // The closing window waits for its key, and the RIP reset follows it.
    const std::size_t posted = sent.find("\x1b[11;27H" + POSTED);
    ASSERT_NE(posted, std::string::npos);
    EXPECT_EQ(sent.substr(sent.size() - 3), "!|*");
    EXPECT_EQ(count_of(sent, "!|*"), 1u);
}

TEST_F(AnsiPostTest, NoStartsAgainAndAbortStoresNothing) {
    write_wall(seeded_wall(1));
    load_wall();
    const std::string before = wall_bytes();

    // The first try ends in n and the second in a, so the prompt is sent twice; 2 picks the
    // caller's real name, which the preview then shows.
    std::string sent = post("one\rtwo\r1n" "three\rfour\r2a");
    EXPECT_EQ(count_of(sent, PROMPT), 2u);
    EXPECT_EQ(sent.find(POSTED), std::string::npos);
    EXPECT_EQ(sent.find("!|*"), std::string::npos);
    EXPECT_EQ(wall_bytes(), before);
    EXPECT_EQ(fileptr->numOfRecs, 1);
    // A leaves the preview of the second try on the screen.
    EXPECT_EQ(cells_text(8, 5, 19), "Harriet Vole Posted");
    EXPECT_EQ(cells_text(9, 5, 6), "three ");

    // After N the lines are typed anew: only the second pair is stored.
    sent = post("one\rtwo\r1n" "three\rfour\r2y" "k");
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    ASSERT_EQ(file.numOfRecs, 2);
    EXPECT_EQ(std::string(file.from[2]), "Harriet Vole");
    EXPECT_EQ(std::string(file.line1[2]), "three");
    EXPECT_EQ(std::string(file.line2[2]), "four");
}

TEST_F(AnsiPostTest, ThePreviewIsFramedInTheNextSlotsColour) {
    struct Case {
        int count;
        char frame_attr;
    };
    // The frame takes the number of the slot the post would fill: an empty wall gives colour 1,
    // four messages give 5.
    for (const Case c : {Case{0, '1'}, Case{4, '5'}}) {
        SCOPED_TRACE(c.count);
        write_wall(seeded_wall(c.count));
        load_wall();
        screen_reset();
        // Sender 1 is ANONYMOUS; ending in a leaves the preview on the screen and the wall at its
        // seeded count.
        post(ESC + "4\rred " + ESC + "14\rthen\ryellow\r1a");
        // The pieces add up to 3 + 10 + 22 + 1 + 22 + 10 + 3 = 71 cells, columns 3 to 73.
        const std::string rule = "\xC4\xC4\xC4" + std::string(10, '\xCD') +
                                 std::string(22, '\xAE') + "\xE8" + std::string(22, '\xAF') +
                                 std::string(10, '\xCD') + "\xC4\xC4\xC4";
        for (int frame_row : {7, 11}) {
            EXPECT_EQ(cells_text(frame_row, 3, 71), rule);
            EXPECT_EQ(cells_attrs(frame_row, 3, 71), std::string(71, c.frame_attr));
        }
        EXPECT_EQ(cells_text(8, 5, 16), "ANONYMOUS Posted");
        EXPECT_EQ(cells_attrs(8, 5, 16), std::string(16, 'F'));
        // The lines in their colours, the second going on in the first one's last colour.
        EXPECT_EQ(cells_text(9, 5, 8), "red then");
        EXPECT_EQ(cells_attrs(9, 5, 8), "4444EEEE");
        EXPECT_EQ(cells_text(10, 5, 6), "yellow");
        EXPECT_EQ(cells_attrs(10, 5, 6), "EEEEEE");
    }
}

TEST_F(AnsiPostTest, AFailedSaveTellsTheCallerAndClaimsNothing) {
    write_wall(seeded_wall(3));
    load_wall();
    const std::string before = wall_bytes();
    // A read-only file makes the save fail after the wall has been loaded normally; k then answers
    // the failure notice.
    chmod((dir_ / "QUIPWALL.DAT").c_str(), 0444);
    const std::string sent = post("lost\rpost\r1y" "k");
    EXPECT_NE(sent.find("your message was not stored"), std::string::npos);
    EXPECT_EQ(sent.find(POSTED), std::string::npos);
    EXPECT_EQ(wall_bytes(), before);
    // The session's copy must not count a message that never reached the file.
    EXPECT_EQ(fileptr->numOfRecs, 3);
}

}  // namespace
