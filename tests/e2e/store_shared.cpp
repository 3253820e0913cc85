// The wall shared as sysops share it, through the built door: node directories holding
// QUIPWALL.DAT as a symbolic link or a hard link to one wall, nodes running as different users
// of one group, a link to a disk that is not there, and a caller who hangs up (or a door that
// is told to end) while another node holds the wall.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/other_node_lock.h"
#include "tests/harness/temp_dir.h"

namespace wall_e2e {
namespace {

// One caller on one node: from the menu through a post signed with the handle, up to the
// confirmation question.
class NodeCaller {
public:
    bool start(const std::string& workdir, const std::string& drop_dir, const std::string& handle,
               int uid = -1, int gid = -1) {
        harness::Caller caller;
        caller.ansi = false;
        caller.handle = handle;
        harness::DoorOptions o;
        o.workdir = workdir;
        o.args = {drop_dir + "/DOOR.SYS"};
        o.line = harness::LineKind::pipes;
        o.uid = uid;
        o.gid = gid;
        return write_file(drop_dir + "/DOOR.SYS", harness::door_sys(caller)) && door.start(o) &&
               next(START + menu());
    }
    bool type_post(const std::string& line1, const std::string& line2) {
        return door.send("A") && next("  -> ") && door.send(line1 + "\r") &&
               next(RN + RN + "  -> ") && door.send(line2 + "\r") && next("   Your Choice: ") &&
               door.send("3") && next("Is this what you want? [Y/N/A] ");
    }
    // Posts and quits; true when the caller was told the post is stored and the door ended 10.
    bool post_and_quit(const std::string& line1, const std::string& line2) {
        return type_post(line1, line2) && door.send("Y") && next(POSTED) && door.send(" ") &&
               next(menu()) && door.send("Q") && door.wait_exit(10000) == 10;
    }
    bool next(const std::string& text, int timeout_ms = 8000) {
        if (!door.wait_for(text, timeout_ms, seen)) return false;
        seen = door.log().find(text, seen) + text.size();
        return true;
    }
    static bool write_file(const std::string& path, const std::string& content) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) return false;
        const bool ok = ::write(fd, content.data(), content.size()) ==
                        static_cast<ssize_t>(content.size());
        return ::close(fd) == 0 && ok;
    }

    harness::DoorProcess door;
    std::size_t seen = 0;
};

// A BBS with a shared directory and two node directories, each with the door's files.
class SharedWall : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(bbs.ok());
        for (const char* d : {"shared", "node1", "node2"}) {
            ASSERT_EQ(::mkdir(bbs.file(d).c_str(), 0775), 0);
            if (std::string(d) == "shared") continue;
            ASSERT_TRUE(bbs.write(std::string(d) + "/QUIPWALL.CFG", "MAXMESSAGES 11\r\nNOPOST 10\r\n"));
            ASSERT_TRUE(bbs.write(std::string(d) + "/QMENU.ASC", MENU_TEXT));
        }
        ASSERT_TRUE(bbs.write("shared/QUIPWALL.DAT",
                              wall_record({{"Sysop", "welcome to the wall", "be nice", 7}})));
    }
    std::string wall() {
        std::string record;
        EXPECT_TRUE(bbs.read("shared/QUIPWALL.DAT", record));
        return record;
    }
    std::vector<std::string> senders() {
        const std::string record = wall();
        std::vector<std::string> out;
        if (record.size() != RECORD_SIZE) return out;
        for (int k = 1; k <= read16(record, 0); ++k) out.push_back(text_at(record, from_at(k)));
        return out;
    }
    // Node n posts a message signed with its handle.
    void post_from(int n, int uid = -1, int gid = -1) {
        NodeCaller node;
        const std::string dir = bbs.file("node" + std::to_string(n));
        ASSERT_TRUE(node.start(dir, dir, "Node" + std::to_string(n), uid, gid))
            << node.door.error() << node.door.stderr_text();
        EXPECT_TRUE(node.post_and_quit("hello from node " + std::to_string(n), "second line"))
            << printable(node.door.log().substr(node.seen));
    }
    static std::string printable(const std::string& s) {
        std::string out;
        for (unsigned char c : s) out += (c >= 32 && c < 127) ? static_cast<char>(c) : '.';
        return out;
    }
    bool is_symlink(const std::string& name) {
        struct stat st {};
        return ::lstat(bbs.file(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    struct stat stat_of(const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::stat(bbs.file(name).c_str(), &st), 0) << name;
        return st;
    }
    bool exists(const std::string& name) {
        struct stat st {};
        return ::lstat(bbs.file(name).c_str(), &st) == 0;
    }

    harness::TempDir bbs;
};

TEST_F(SharedWall, NodesLinkedToOneWallBySymbolicLinksShareEveryPost) {
    ASSERT_EQ(::symlink("../shared/QUIPWALL.DAT", bbs.file("node1/QUIPWALL.DAT").c_str()), 0);
    ASSERT_EQ(::symlink(bbs.file("shared/QUIPWALL.DAT").c_str(), bbs.file("node2/QUIPWALL.DAT").c_str()), 0);
    const ino_t inode = stat_of("shared/QUIPWALL.DAT").st_ino;
    post_from(1);
    post_from(2);
    EXPECT_EQ(senders(), (std::vector<std::string>{"Sysop", "Node1", "Node2"}));
    EXPECT_TRUE(is_symlink("node1/QUIPWALL.DAT"));
    EXPECT_TRUE(is_symlink("node2/QUIPWALL.DAT"));
    EXPECT_EQ(stat_of("shared/QUIPWALL.DAT").st_ino, inode) << "the wall is changed in place";
    EXPECT_FALSE(exists("shared/QUIPWALL.DAT.journal"));
    EXPECT_FALSE(exists("node1/QUIPWALL.DAT.journal"));
}

TEST_F(SharedWall, NodesSharingOneWallByHardLinksShareEveryPost) {
    ASSERT_EQ(::link(bbs.file("shared/QUIPWALL.DAT").c_str(), bbs.file("node1/QUIPWALL.DAT").c_str()), 0);
    ASSERT_EQ(::link(bbs.file("shared/QUIPWALL.DAT").c_str(), bbs.file("node2/QUIPWALL.DAT").c_str()), 0);
    post_from(1);
    post_from(2);
    EXPECT_EQ(senders(), (std::vector<std::string>{"Sysop", "Node1", "Node2"}));
    const struct stat shared = stat_of("shared/QUIPWALL.DAT");
    EXPECT_EQ(shared.st_nlink, 3u) << "the links still stand";
    EXPECT_EQ(stat_of("node1/QUIPWALL.DAT").st_ino, shared.st_ino);
    EXPECT_EQ(stat_of("node2/QUIPWALL.DAT").st_ino, shared.st_ino);
    EXPECT_FALSE(exists("node1/QUIPWALL.DAT.journal"));
}

// Two nodes run as two users of one group; the wall belongs to the first and the group, 0664.
TEST_F(SharedWall, TwoUsersOfOneGroupPostInTurnToAGroupWritableWall) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the door as two other users";
    constexpr int group = 48611, first = 48612, second = 48613;
    // The users reach everything through the group: the BBS, the node directories, the wall.
    for (const std::string& d : {std::string(), std::string("shared"), std::string("node1"), std::string("node2")}) {
        const std::string path = d.empty() ? bbs.path() : bbs.file(d);
        ASSERT_EQ(::chown(path.c_str(), 0, group), 0);
        ASSERT_EQ(::chmod(path.c_str(), 02775), 0);
    }
    for (const char* f : {"node1/QUIPWALL.CFG", "node1/QMENU.ASC", "node2/QUIPWALL.CFG", "node2/QMENU.ASC"})
        ASSERT_EQ(::chmod(bbs.file(f).c_str(), 0644), 0);
    const std::string wall_path = bbs.file("shared/QUIPWALL.DAT");
    ASSERT_EQ(::chown(wall_path.c_str(), first, group), 0);
    ASSERT_EQ(::chmod(wall_path.c_str(), 0664), 0);
    ASSERT_EQ(::symlink(wall_path.c_str(), bbs.file("node1/QUIPWALL.DAT").c_str()), 0);
    ASSERT_EQ(::symlink(wall_path.c_str(), bbs.file("node2/QUIPWALL.DAT").c_str()), 0);
    const ino_t inode = stat_of("shared/QUIPWALL.DAT").st_ino;

    post_from(1, first, group);
    post_from(2, second, group);
    post_from(1, first, group);
    EXPECT_EQ(senders(), (std::vector<std::string>{"Sysop", "Node1", "Node2", "Node1"}));
    const struct stat st = stat_of("shared/QUIPWALL.DAT");
    EXPECT_EQ(st.st_uid, static_cast<uid_t>(first));
    EXPECT_EQ(st.st_gid, static_cast<gid_t>(group));
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(st.st_ino, inode);
    EXPECT_FALSE(exists("shared/QUIPWALL.DAT.journal"));
}

// The wall's link points at a disk that is not mounted: the caller still gets the menu within
// the start-up's bounded wait, a post is refused plainly, and nothing is made anywhere.
TEST_F(SharedWall, LinkToNothingStartsAnEmptyWallAndMakesNoFile) {
    ASSERT_EQ(::mkdir(bbs.file("unmounted").c_str(), 0775), 0);
    const std::string target = bbs.file("unmounted/QUIPWALL.DAT");
    ASSERT_EQ(::symlink(target.c_str(), bbs.file("node1/QUIPWALL.DAT").c_str()), 0);
    NodeCaller node;
    const std::string dir = bbs.file("node1");
    ASSERT_TRUE(node.start(dir, dir, "Node1")) << node.door.error() << node.door.stderr_text();
    ASSERT_TRUE(node.type_post("into the void", "second line"));
    ASSERT_TRUE(node.door.send("Y"));
    EXPECT_TRUE(node.next("your message was not stored."));
    ASSERT_TRUE(node.door.send(" "));
    ASSERT_TRUE(node.next(menu()));
    ASSERT_TRUE(node.door.signal(SIGTERM));
    EXPECT_EQ(node.door.wait_exit(5000), 6);
    EXPECT_FALSE(exists("unmounted/QUIPWALL.DAT"));
    EXPECT_FALSE(exists("unmounted/QUIPWALL.DAT.journal"));
    EXPECT_TRUE(is_symlink("node1/QUIPWALL.DAT"));
}

// Another node holds the wall's lock; this caller's save waits for it. A hang-up or a signal
// during that wait ends the door at once with the kernel's errorlevel, the wall untouched.
class HeldWall : public SharedWall {
protected:
    void end_during_the_wait(bool hang_up, int expected) {
        const std::string wall_path = bbs.file("shared/QUIPWALL.DAT");
        ASSERT_EQ(::symlink(wall_path.c_str(), bbs.file("node1/QUIPWALL.DAT").c_str()), 0);
        const std::string before = wall();
        harness::OtherNodeLock held(wall_path, RECORD_SIZE);
        ASSERT_TRUE(held.held());

        NodeCaller node;
        const std::string dir = bbs.file("node1");
        ASSERT_TRUE(node.start(dir, dir, "Node1")) << node.door.error();
        ASSERT_TRUE(node.type_post("waiting for the lock", "second line"));
        ASSERT_TRUE(node.door.send("Y"));
        node.door.settle(300, 1000);  // inside the ten-second wait for the lock now
        if (hang_up)
            node.door.close_input();
        else
            ASSERT_TRUE(node.door.signal(SIGTERM));
        // Well inside what is left of the lock's ten seconds.
        EXPECT_EQ(node.door.wait_exit(4000), expected);
        held.release();
        EXPECT_EQ(wall(), before);
        EXPECT_FALSE(exists("shared/QUIPWALL.DAT.journal"));
        EXPECT_EQ(node.door.log().find("lock failed"), std::string::npos);
    }
};

TEST_F(HeldWall, HangUpDuringTheLockWaitEndsAtOnceWithCarrierLost) { end_during_the_wait(true, 1); }
TEST_F(HeldWall, SigtermDuringTheLockWaitEndsAtOnceWithSix) { end_during_the_wait(false, 6); }

}  // namespace
}  // namespace wall_e2e
