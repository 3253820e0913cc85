// A plain-ASCII caller's sessions through the built door: the wall view with its pauses, the
// posting dialogue with each signature, N and A, the record it leaves in QUIPWALL.DAT, the next
// caller, a caller below the posting level, and one whole session compared byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

// Drives the built door as a plain-ASCII caller and checks both the text it sends and the record
// it leaves in the wall file. A test sets up caller and wall, starts the door, alternates key with
// expect_next, and ends with finish for the exit status, 10 after Q and 11 after G. Tests needing
// several sessions start their own DoorProcess. The record is read back once the door has exited,
// through expect_stored or as the count at offset 0.
class AsciiSession : public WallSession {
protected:
    // From the menu: V, the banner, a key, and the messages up to the posting offer.
    void view(const std::string& messages_shown) {
        key("V");
        expect_next(CLEAR + BANNER);
        key(" ");
        expect_next(messages_shown);
    }
    // From the menu: A and two typed lines, signature and answer; up to the question.
    void type_post(const std::string& l1, const std::string& l2, const std::string& ident,
                   const std::string& from) {
        key("A");
        expect_next("  -> ");
        key(l1 + "\r");
        expect_next(RN + RN + "  -> ");
        key(l2 + "\r");
        expect_next("   Your Choice: ");
        key(ident);
        expect_next(preview(l1, l2, from));
    }
    void expect_stored(int slot, int count, const std::string& from, const std::string& l1,
                       const std::string& l2) {
        const std::string record = wall_file();
        // A record of the wrong size ends this helper before the offsets below are used. The
        // calling test goes on, as ASSERT returns only from the function it stands in.
        ASSERT_EQ(record.size(), RECORD_SIZE);
        EXPECT_EQ(read16(record, 0), count);
        EXPECT_EQ(text_at(record, from_at(slot)), from);
        EXPECT_EQ(text_at(record, line1_at(slot)), l1);
        EXPECT_EQ(text_at(record, line2_at(slot)), l2);
        // The test does not fix the post's colour but accepts a set: 1 to 7 and 9 to 14, so that
        // 0, 8 and 15 fail.
        const int colour = read16(record, colour_at(slot));
        EXPECT_TRUE((colour >= 1 && colour <= 7) || (colour >= 9 && colour <= 14)) << colour;
    }
};

// The texts are numbered from 1 and have to match those in shown_all: this fills the wall, the
// other gives the view expected of it.
std::vector<Message> messages(int n) {
    std::vector<Message> out;
    for (int i = 1; i <= n; ++i)
        out.push_back({"Caller " + std::to_string(i), "line one of " + std::to_string(i),
                       "line two of " + std::to_string(i), 7});
    return out;
}
std::string shown_all(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i) {
        out += shown("Caller " + std::to_string(i), "line one of " + std::to_string(i),
                     "line two of " + std::to_string(i));
        // The view pauses after each third message, even when it is the last: shown_all(3) ends
        // with PAUSE, shown_all(4) has it before the fourth message, and shown_all(2) has none.
        if (i % 3 == 0) out += PAUSE;
    }
    return out;
}

TEST_F(AsciiSession, WallsOfNoneThreeAndFourMessages) {
    // 0 has an empty wall go straight to the question, 3 puts the pause at the end, and 4 puts it
    // before a message still to come.
    for (int n : {0, 3, 4}) {
        SCOPED_TRACE(n);
        harness::DoorProcess run;
        prepare();
        put_wall(messages(n));
        ASSERT_TRUE(run.start(options())) << run.error();
        ASSERT_TRUE(run.wait_for(START + menu(), 8000));
        ASSERT_TRUE(run.send("v"));
        ASSERT_TRUE(run.wait_for(START + menu() + CLEAR + BANNER, 8000));
        ASSERT_TRUE(run.send(" "));
        std::string expected = START + menu() + CLEAR + BANNER;
        if (n >= 3) {
            // The pause after the third message waits for its key.
            expected += shown_all(3);
            ASSERT_TRUE(run.wait_for(expected, 8000)) << printable(run.log());
            // Gives the door time to send more, then checks that it has not: with four messages
            // the fourth must be held back until the key.
            run.settle(300, 2000);
            EXPECT_EQ(run.log(), expected);
            ASSERT_TRUE(run.send(" "));
            // Built anew rather than appended to, because shown_all(n) already includes the first
            // three messages.
            expected = START + menu() + CLEAR + BANNER + shown_all(n);
        }
        expected += ADD_QUESTION;
        ASSERT_TRUE(run.wait_for(expected, 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("N"));
        expected += menu();
        ASSERT_TRUE(run.wait_for(expected, 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("Q"));
        EXPECT_EQ(run.wait_exit(10000), 10);
        EXPECT_EQ(run.log(), expected + CLEAR);
    }
}

TEST_F(AsciiSession, StoredCodesAreTakenOutOfTheView) {
    prepare();
    // A number between bars is taken out, so |12|Hello |4|World shows as Hello World, and so is an
    // empty pair, x||y giving xy. The bars around "b Hi" hold no number and stay.
    put_wall({{"Ada", "|12|Hello |4|World", "x||y a|b Hi|", 7}});
    start();
    to_menu();
    view(shown("Ada", "Hello World", "xy a|b Hi|") + ADD_QUESTION);
    key("N");
    expect_next(menu());
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_F(AsciiSession, EachSignatureIsStoredInTheNextSlot) {
    caller.name = "Harriet Vole";
    caller.handle = "Quillfeather";
    struct Case {
        const char* ident;
        std::string from;
    };
    const Case cases[] = {{"1", "ANONYMOUS"}, {"2", "Harriet Vole"}, {"3", "Quillfeather"}};
    // Each run is a new door on the same wall, prepared once before the loop, so the posts land in
    // slots 2, 3 and 4. The count equals the slot each time, which is why slot is passed twice to
    // expect_stored.
    int slot = 2;  // one message is on the wall already
    prepare();
    put_wall(messages(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ident);
        harness::DoorProcess run;
        ASSERT_TRUE(run.start(options())) << run.error();
        ASSERT_TRUE(run.wait_for(START + menu(), 8000));
        const std::string l1 = "Signed by choice " + std::string(c.ident);
        const std::string l2 = "`red` and @X stay as typed";
        ASSERT_TRUE(run.send("1"));
        ASSERT_TRUE(run.wait_for("  -> ", 8000));
        // Both lines and the signature go in one burst, so the dialogue has to take keys typed
        // ahead of its prompts.
        ASSERT_TRUE(run.send(l1 + "\r" + l2 + "\r" + c.ident));
        const std::string dialogue = START + menu() + post_dialogue(l1, l2, c.from);
        ASSERT_TRUE(run.wait_for(dialogue, 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("y"));
        ASSERT_TRUE(run.wait_for(dialogue + POSTED, 8000)) << printable(run.log());
        ASSERT_TRUE(run.send(" "));
        ASSERT_TRUE(run.wait_for(dialogue + POSTED + menu(), 8000));
        ASSERT_TRUE(run.send("Q"));
        EXPECT_EQ(run.wait_exit(10000), 10);
        expect_stored(slot, slot, c.from, l1, l2);
        ++slot;
    }
}

TEST_F(AsciiSession, AnswerNTypesBothLinesAnew) {
    prepare();
    start();
    to_menu();
    type_post("first try", "discarded", "1", "ANONYMOUS");
    key("N");
    expect_next(CLEAR + RN + RN + RN + std::string(77, '=') + RN);
    expect_next("  -> ");
    key("second try\rkept\r2");
    expect_next("Is this what you want? [Y/N/A] ");
    key("Y");
    expect_next(POSTED);
    key(" ");
    expect_next(menu());
    key("Q");
    EXPECT_EQ(finish(), 10);
    // Slot 1 with a count of 1 shows that the first try was not stored, and the caller's name
    // shows that the signature was asked for again: 1 the first time, 2 the second.
    expect_stored(1, 1, caller.name, "second try", "kept");
}

TEST_F(AsciiSession, AnswerAStoresNothingAndShowsNoClosing) {
    prepare();
    start();
    to_menu();
    type_post("never", "stored", "3", caller.handle);
    key("a");
    expect_next(menu());
    key("Q");
    EXPECT_EQ(finish(), 10);
    EXPECT_EQ(door.log().find("Your Message Has Been Posted"), std::string::npos);
    EXPECT_EQ(read16(wall_file(), 0), 0);
}

TEST_F(AsciiSession, TheNextCallerSeesThePost) {
    prepare();
    start();
    to_menu();
    type_post("hello wall", "from the first caller", "1", "ANONYMOUS");
    key("Y");
    expect_next(POSTED);
    key(" ");
    // This session's own view shows it at once.
    expect_next(menu());
    view(shown("ANONYMOUS", "hello wall", "from the first caller") + ADD_QUESTION);
    key("N");
    expect_next(menu());
    key("G");
    EXPECT_EQ(finish(), 11);

    // A second door process, started once the first has exited, so the post can reach it only
    // through what was saved.
    harness::DoorProcess next;
    ASSERT_TRUE(next.start(options())) << next.error();
    ASSERT_TRUE(next.wait_for(START + menu(), 8000));
    ASSERT_TRUE(next.send("2"));
    ASSERT_TRUE(next.wait_for(CLEAR + BANNER, 8000));
    ASSERT_TRUE(next.send(" "));
    ASSERT_TRUE(next.wait_for(
        CLEAR + BANNER + shown("ANONYMOUS", "hello wall", "from the first caller") +
            ADD_QUESTION, 8000))
        << printable(next.log());
    ASSERT_TRUE(next.send("N"));
    ASSERT_TRUE(next.send("Q"));
    EXPECT_EQ(next.wait_exit(10000), 10);
}

TEST_F(AsciiSession, ACallerAtTheNoPostLevelIsRefused) {
    caller.security = 10;  // NOPOST 10: equal is refused
    prepare();
    put_wall(messages(1));
    start();
    to_menu();
    key("A");
    expect_next(REFUSED);
    // Allows time for a menu sent too early to arrive; without the wait, the empty rest of the log
    // would prove little.
    door.settle(300, 2000);
    EXPECT_EQ(door.log().substr(seen), "");  // waits for a key before the menu
    key(" ");
    expect_next(menu());
    // The view offers no posting: straight back to the menu after the last message.
    key("V");
    expect_next(CLEAR + BANNER);
    key(" ");
    expect_next(shown_all(1) + menu());
    key("Q");
    EXPECT_EQ(finish(), 10);
    EXPECT_EQ(door.log().find("DO YOU WANT TO ADD?"), std::string::npos);
    EXPECT_EQ(read16(wall_file(), 0), 1);
}

TEST_F(AsciiSession, OneLevelAboveNoPostMayPostFromTheView) {
    // With NOPOST at 10 this is the lowest level that may post, the other side of the limit from
    // the test above.
    caller.security = 11;
    prepare();
    start();
    to_menu();
    view(ADD_QUESTION);
    key("y");
    expect_next(CLEAR + RN + RN + RN + std::string(77, '='));
    // The second Return leaves the second line empty, and 1 signs as ANONYMOUS; the record must
    // then hold an empty text for that line.
    key("from the view\r\r1");
    expect_next("Is this what you want? [Y/N/A] ");
    key("Y");
    expect_next(POSTED);
    key(" ");
    expect_next(menu());
    key("Q");
    EXPECT_EQ(finish(), 10);
    expect_stored(1, 1, "ANONYMOUS", "from the view", "");
}

// One whole session, every byte the caller receives, written out from the dialogues' texts.
TEST_F(AsciiSession, WholeSessionByteForByte) {
    caller.name = "Ivo `Brisk` Lund";
    caller.handle = "ivo@home";
    prepare();
    put_wall(messages(2));
    start();

    // expected grows beside the session, while the waits in between match only fragments and pace
    // the keys. The comparison at the end also covers the bytes those waits pass over.
    std::string expected = START + menu();
    expect_next(expected);

    key("V");
    expect_next("Press A Key" + RN);
    key(" ");
    expect_next(ADD_QUESTION);
    key("N");
    expected += CLEAR + BANNER + shown_all(2) + ADD_QUESTION + menu();
    expect_next(menu());

    key("A");
    expect_next("  -> ");
    key("Tea at |12|five|4|?\r");
    expect_next(RN + RN + "  -> ");
    key("Bring `cake` @ once\r");
    expect_next("   Your Choice: ");
    key("3");
    expect_next("Is this what you want? [Y/N/A] ");
    key("Y");
    expect_next("SmAcK A KeY");
    key(" ");
    expected += post_dialogue("Tea at |12|five|4|?", "Bring `cake` @ once", "ivo@home") +
                POSTED + menu();
    expect_next(menu());

    key("V");
    expect_next("Press A Key" + RN);
    key(" ");
    // The new post is the third message, so this view pauses once before the question; the first
    // view, with two, did not.
    expect_next(PAUSE);
    key(" ");
    expect_next(ADD_QUESTION);
    key("N");
    expected += CLEAR + BANNER + shown_all(2) +
                shown("ivo@home", "Tea at five?", "Bring `cake` @ once") + PAUSE + ADD_QUESTION +
                menu();
    expect_next(menu());

    key("G");
    EXPECT_EQ(finish(), 11);
    expected += CLEAR;
    EXPECT_EQ(door.log(), expected) << printable(door.log());
    // The colour codes, taken out in the view as "Tea at five?", must still be in the stored line
    // as typed.
    expect_stored(3, 3, "ivo@home", "Tea at |12|five|4|?", "Bring `cake` @ once");
}

}  // namespace
}  // namespace wall_e2e
