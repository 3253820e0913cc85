// A caller posts to a wall the sysop has made read-only, or under a file-size limit that lets no
// save be written: the door says the message was not stored, never that it was posted, the wall
// stays as it was, and the sysop's message goes where the sysop reads it, never to the caller.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

class StoreReadOnly : public WallSession {
protected:
    // Starts a door on a read-only wall and posts to it; the caller is told it was not stored.
    void post_to_read_only_wall(harness::LineKind line) { post_refused(line, true, RLIM_INFINITY); }
    // The same on a read-only wall or not, the door started under a file-size limit.
    void post_refused(harness::LineKind line, bool read_only, rlim_t size_limit) {
        prepare();
        put_wall({{"Caller 1", "line one", "line two", 7}});
        if (read_only) {
            ASSERT_EQ(::chmod(dir.file("QUIPWALL.DAT").c_str(), 0444), 0);
        }
        before = wall_file();
        harness::DoorOptions o = options();
        o.line = line;
        // The door inherits the limit; this process has it only while it starts the door.
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const rlimit low{std::min(size_limit, old.rlim_max), old.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
        const bool started = door.start(o);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
        ASSERT_TRUE(started) << door.error();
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

// Over pipes the door's standard I/O is the caller's line, and a BBS may join its standard
// error to it: the sysop's message goes to the log LogFileName names, not to that stream.
TEST_F(StoreReadOnly, PostToAReadOnlyWallIsRefusedPlainly) {
    config += "LogFileName QUIPWALL.LOG\r\n";
    post_to_read_only_wall(harness::LineKind::pipes);
    EXPECT_EQ(door.stderr_text().find("Open Error"), std::string::npos) << door.stderr_text();
    std::string log;
    ASSERT_TRUE(dir.read("QUIPWALL.LOG", log));
    EXPECT_NE(log.find(std::string("Open Error: ") + std::strerror(EACCES)), std::string::npos) << log;
}

// A BBS that limits the size of the files a door writes below what a save writes (its journal,
// twice the wall): the write fails as a write instead of killing the door. The caller is told,
// the session ends as it would have (the drop file written back, its errorlevel), the sysop's
// log has the reason, and nothing is left beside the wall.
TEST_F(StoreReadOnly, AFileSizeLimitBelowTheJournalFailsTheSaveAsAWrite) {
    config += "LogFileName QUIPWALL.LOG\r\n";
    post_refused(harness::LineKind::pty, false, 12000);
    std::string log;
    ASSERT_TRUE(dir.read("QUIPWALL.LOG", log));
    EXPECT_NE(log.find(std::string("error writing: ") + std::strerror(EFBIG)), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.file("QUIPWALL.DAT.journal")));
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        EXPECT_NE(e.path().filename().string()[0], '.') << "a temporary file left: " << e.path();
}

}  // namespace
}  // namespace wall_e2e
