// A paste longer than the key buffer through the built door, on each kind of caller's line: a
// plain-ASCII caller pastes 2000 characters and Enter into the first line of a post; the line
// keeps the first 70 (the entry's own limit), the Enter ends it, and the post is stored so.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

class PasteDoor : public WallSession {};

TEST_F(PasteDoor, APastedLineKeepsWhatFitsAndItsEnter) {
    struct Case {
        harness::LineKind kind;
        const char* name;
    };
    std::string pasted;
    for (int i = 0; i < 2000; ++i) pasted += static_cast<char>('A' + i % 26);
    const std::string kept = pasted.substr(0, 70);
    for (Case c : {Case{harness::LineKind::pipes, "pipes"}, Case{harness::LineKind::pty, "pty"},
                   Case{harness::LineKind::socket, "socket"}}) {
        SCOPED_TRACE(c.name);
        prepare();
        put_wall({});
        harness::DoorOptions o = options();
        o.line = c.kind;
        if (c.kind == harness::LineKind::socket) {
            ASSERT_TRUE(dir.write("DOOR32.SYS", harness::door32_sys(caller, o.socket_fd)));
            o.args = {dir.file("DOOR32.SYS")};
        }
        harness::DoorProcess run;
        ASSERT_TRUE(run.start(o)) << run.error();
        ASSERT_TRUE(run.wait_for(MENU_TEXT, 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("A"));
        ASSERT_TRUE(run.wait_for("  -> ", 8000));
        ASSERT_TRUE(run.send(pasted + "\r"));
        ASSERT_TRUE(run.wait_for("  -> " + kept + RN + RN + "  -> ", 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("second line\r3"));
        ASSERT_TRUE(run.wait_for("Is this what you want? [Y/N/A] ", 8000)) << printable(run.log());
        ASSERT_TRUE(run.send("y"));
        ASSERT_TRUE(run.wait_for("SmAcK A KeY", 8000));
        ASSERT_TRUE(run.send(" Q"));
        EXPECT_EQ(run.wait_exit(10000), 10);
        const std::string record = wall_file();
        ASSERT_EQ(record.size(), RECORD_SIZE);
        EXPECT_EQ(read16(record, 0), 1);
        EXPECT_EQ(text_at(record, line1_at(1)), kept);
        EXPECT_EQ(text_at(record, line2_at(1)), "second line");
    }
}

}  // namespace
}  // namespace wall_e2e
