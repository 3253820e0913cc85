// The door started the ways today's Linux BBS packages start it: a node's own directory holding
// that node's DORINFOn.DEF, whatever its number.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "wall/quipwall.h"

using harness::Caller;
using harness::DoorOptions;
using harness::DoorProcess;
using harness::LineKind;
using harness::TempDir;

namespace {

const std::string kMenu = "Start menu\n\r";

Caller caller(const std::string& name) {
    Caller c;
    c.name = name;
    c.ansi = false;
    return c;
}

// The door's own directory: its configuration and menu.
void prepare_door(const TempDir& dir) {
    ASSERT_TRUE(dir.write("QUIPWALL.CFG", "MAXMESSAGES 11\r\n"));
    ASSERT_TRUE(dir.write("QMENU.ASC", kMenu));
}

// From the menu: posts one message signed with the caller's real name, then quits.
::testing::AssertionResult post_signed_and_quit(DoorProcess& door) {
    struct Step {
        const char* wait;
        const char* keys;
    };
    const Step steps[] = {{"Start menu", "A"}, {"  -> ", "signed\r"}, {"  -> ", "by name\r"},
                          {"Your Choice: ", "2"}, {"[Y/N/A] ", "Y"}, {"SmAcK A KeY", " "},
                          {"Start menu", "Q"}};
    std::size_t from = 0;
    for (const Step& s : steps) {
        if (!door.wait_for(s.wait, 10000, from))
            return ::testing::AssertionFailure() << "waiting for \"" << s.wait << "\", got: " << door.log().substr(from);
        from = door.log().find(s.wait, from) + std::strlen(s.wait);
        door.settle(100, 2000);
        if (!door.send(s.keys)) return ::testing::AssertionFailure() << "line closed before " << s.keys;
    }
    return ::testing::AssertionSuccess();
}

// Who signed the only message on the wall.
std::string poster(const TempDir& dir) {
    std::string bytes;
    fileStruct wall{};
    if (!dir.read("QUIPWALL.DAT", bytes) || bytes.size() != sizeof wall) return "(no wall)";
    std::memcpy(&wall, bytes.data(), sizeof wall);
    return wall.numOfRecs == 1 ? wall.from[1] : "(" + std::to_string(wall.numOfRecs) + " messages)";
}

// A BBS that cannot set TASK per node writes node 2's DORINFO2.DEF into node 2's directory and
// names that directory; a node's directory may also hold an older file of another node. The
// door takes the node's caller.
TEST(BbsStart, NodeDirectoryWithItsDorinfoStartsThatCallersSession) {
    struct File {
        const char* name;
        const char* caller;
    };
    struct Case {
        std::vector<File> files;  // oldest first
        const char* expected;
    };
    const Case cases[] = {
        {{{"DORINFO2.DEF", "Harriet Vole"}}, "Harriet Vole"},
        {{{"DORINFO3.DEF", "Stale Caller"}, {"DORINFO1.DEF", "Arlo Pennick"}}, "Arlo Pennick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TempDir dir;
        prepare_door(dir);
        ASSERT_EQ(::mkdir(dir.file("node").c_str(), 0755), 0);
        int age = static_cast<int>(c.files.size());
        for (const File& f : c.files) {
            const std::string path = dir.file("node/" + std::string(f.name));
            ASSERT_TRUE(dir.write("node/" + std::string(f.name), harness::dorinfo_def(caller(f.caller))));
            const timespec times[2] = {{time(nullptr) - 60 * age, 0}, {time(nullptr) - 60 * age, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
            --age;
        }
        DoorOptions o;
        o.workdir = dir.path();
        o.line = LineKind::pipes;
        o.args = {dir.file("node")};
        DoorProcess door;
        ASSERT_TRUE(door.start(o)) << door.error();
        ASSERT_TRUE(post_signed_and_quit(door));
        EXPECT_EQ(door.wait_exit(), 10) << door.log();
        EXPECT_EQ(poster(dir), c.expected);
    }
}

}  // namespace
