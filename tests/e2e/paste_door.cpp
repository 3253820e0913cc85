// A paste longer than the key buffer through the built door, on each kind of caller's line: a
// caller pastes 2000 characters and Enter into the first line of a post; the line keeps what
// fits (70 characters for a plain-ASCII caller, 66 in the full-screen posting of an ANSI
// caller), the Enter ends it, and the post is stored so.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

class PasteDoor : public WallSession {
protected:
    struct Case {
        harness::LineKind kind;
        const char* name;
    };
    static constexpr Case kLines[] = {{harness::LineKind::pipes, "pipes"},
                                      {harness::LineKind::pty, "pty"},
                                      {harness::LineKind::socket, "socket"}};

    static std::string pasted() {
        std::string out;
        for (int i = 0; i < 2000; ++i) out += static_cast<char>('A' + i % 26);
        return out;
    }
};

TEST_F(PasteDoor, APastedLineKeepsWhatFitsAndItsEnter) {
    const std::string kept = pasted().substr(0, 70);
    for (const Case& c : kLines) {
        SCOPED_TRACE(c.name);
        harness::DoorProcess run;
        ASSERT_TRUE(run.start(options_on(c.kind))) << run.error();
        ASSERT_TRUE(run.wait_for(MENU_TEXT, 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("A"));
        ASSERT_TRUE(run.wait_for("  -> ", 8000));
        ASSERT_TRUE(run.send(pasted() + "\r"));
        ASSERT_TRUE(run.wait_for("  -> " + kept + RN + RN + "  -> ", 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("second line\r3"));
        ASSERT_TRUE(run.wait_for("Is this what you want? [Y/N/A] ", 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("y"));
        ASSERT_TRUE(run.wait_for("SmAcK A KeY", 8000));
        ASSERT_TRUE(run.send(" Q"));
        EXPECT_EQ(run.wait_exit(10000), 10);
        expect_only_post(kept, "second line");
    }
}

TEST_F(PasteDoor, APastedFullScreenLineKeepsWhatFitsAndItsEnter) {
    caller.ansi = true;
    const std::string kept = pasted().substr(0, 66);
    for (const Case& c : kLines) {
        SCOPED_TRACE(c.name);
        harness::DoorProcess run;
        ASSERT_TRUE(run.start(options_on(c.kind))) << run.error();
        ASSERT_TRUE(run.wait_for("Choose Your Destiny: ", 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("A"));
        ASSERT_TRUE(run.wait_for("Enter your 2 line message now:", 8000));
        run.settle(200);
        const std::size_t before = run.log().size();
        ASSERT_TRUE(run.send(pasted() + "\r"));
        // The line is echoed as it fits, then the cursor goes to the second line.
        ASSERT_TRUE(run.wait_for(kept, 8000, before)) << printable(run.log().substr(before));
        ASSERT_TRUE(run.send("second line\r"));
        ASSERT_TRUE(run.wait_for("   Your Choice: ", 8000)) << printable(run.log().substr(before));
        ASSERT_TRUE(run.send("1"));
        ASSERT_TRUE(run.wait_for("[Y/N/A] ", 8000)) << printable(run.log().substr(before));
        ASSERT_TRUE(run.send("Y"));
        ASSERT_TRUE(run.wait_for("Your Message Has Been Posted", 8000));
        ASSERT_TRUE(run.send(" "));
        ASSERT_TRUE(run.wait_for("Choose Your Destiny: ", 8000, run.log().find("Has Been Posted")));
        ASSERT_TRUE(run.send("Q"));
        EXPECT_EQ(run.wait_exit(10000), 10);
        expect_only_post(kept, "second line");
    }
}

}  // namespace
}  // namespace wall_e2e
