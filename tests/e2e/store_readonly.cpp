// A caller posts to a wall the sysop has made read-only: the door says the message was not
// stored, never that it was posted, and the wall stays as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

class StoreReadOnly : public WallSession {
protected:
    // Starts a door on a read-only wall and posts to it; the caller is told it was not stored.
    void post_to_read_only_wall(harness::LineKind line) {
        prepare();
        put_wall({{"Caller 1", "line one", "line two", 7}});
        ASSERT_EQ(::chmod(dir.file("QUIPWALL.DAT").c_str(), 0444), 0);
        before = wall_file();
        harness::DoorOptions o = options();
        o.line = line;
        ASSERT_TRUE(door.start(o)) << door.error();
        to_menu();
        key("A");
        expect_next("  -> ");
        key("never stored\r");
        expect_next(RN + RN + "  -> ");
        key("second line\r");
        expect_next("   Your Choice: ");
        key("1");
        expect_next(preview("never stored", "second line", "ANONYMOUS"));
        key("Y");
        expect_next("your message was not stored.");
        key(" ");
        expect_next(menu());
        key("Q");
        EXPECT_EQ(finish(), 10);
        EXPECT_EQ(door.log().find("Your Message Has Been Posted"), std::string::npos);
        EXPECT_EQ(wall_file(), before);
    }
    std::string before;
};

// On a pseudo-terminal the door's standard error is the caller's line: the sysop's console
// message must not reach the caller.
TEST_F(StoreReadOnly, TheConsoleErrorNeverReachesTheCallersLine) {
    post_to_read_only_wall(harness::LineKind::pty);
    EXPECT_EQ(door.log().find("Open Error"), std::string::npos);
}

// Over pipes the door's standard error is the sysop's console: the message goes there.
TEST_F(StoreReadOnly, PostToAReadOnlyWallIsRefusedPlainly) {
    post_to_read_only_wall(harness::LineKind::pipes);
    EXPECT_NE(door.stderr_text().find("Open Error: "), std::string::npos) << door.stderr_text();
}

}  // namespace
}  // namespace wall_e2e
