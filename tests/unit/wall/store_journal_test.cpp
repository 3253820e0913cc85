// The wall's journal: a save cut at any point is finished or undone by the next node to take
// the lock; a journal cut short is thrown away; one older than the wall is never written over
// it; and where no journal can be made the wall is still written in place.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "store/journal.h"
#include "store/recordfile.h"
#include "tests/harness/other_node_lock.h"
#include "tests/unit/store_fixture.h"

using store_test::seeded_wall;
using store_test::slot_from;
using store_test::StoreTest;

namespace {

class JournalTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        maxMsgNum = 11;
        before = seeded_wall(3);
        after = seeded_wall(4);
        write_wall(before);
        struct stat st {};
        ASSERT_EQ(::stat((dir_ / "QUIPWALL.DAT").c_str(), &st), 0);
        ASSERT_TRUE(store::journal::write(journal_path(), st, &before, sizeof before, &after,
                                        sizeof after));
        std::ifstream in(journal_path(), std::ios::binary);
        journal = std::string(std::istreambuf_iterator<char>(in), {});
        ASSERT_EQ(journal.size(), 40 + 2 * sizeof(fileStruct) + 4);
    }
    std::string journal_path() const { return (dir_ / "QUIPWALL.DAT.journal").string(); }
    bool journal_left() const { return std::filesystem::exists(journal_path()); }
    void put_journal(const std::string& bytes) const {
        std::ofstream(journal_path(), std::ios::binary | std::ios::trunc) << bytes;
    }
    void put_wall_bytes(const std::string& bytes) const {
        std::ofstream(dir_ / "QUIPWALL.DAT", std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string bytes_of(const fileStruct& rec) {
        return std::string(reinterpret_cast<const char*>(&rec), sizeof rec);
    }

    fileStruct before{}, after{};
    std::string journal;
};

}  // namespace

// The save was cut while it wrote its journal: the wall is untouched and stands.
TEST_F(JournalTest, JournalCutAtEveryLengthOrDamagedIsThrownAway) {
    for (std::size_t len = 0; len < journal.size(); ++len) {
        put_journal(journal.substr(0, len));
        load_wall();
        ASSERT_FALSE(journal_left()) << "cut at " << len;
        ASSERT_EQ(wall_bytes(), bytes_of(before)) << "cut at " << len;
    }
    for (std::size_t at : {std::size_t{0}, std::size_t{9}, std::size_t{13}, std::size_t{20},
                           journal.size() / 2, journal.size() - 5, journal.size() - 1}) {
        std::string damaged = journal;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x40);
        put_journal(damaged);
        load_wall();
        EXPECT_FALSE(journal_left()) << "damaged at " << at;
        EXPECT_EQ(wall_bytes(), bytes_of(before)) << "damaged at " << at;
    }
    put_journal(journal + "x");  // longer than any journal of this record: not one of ours
    load_wall();
    EXPECT_FALSE(journal_left());
    EXPECT_EQ(wall_bytes(), bytes_of(before));
}

// The save was cut after its journal was whole: before its write in place, inside it (the
// wall's pages written in any order), or after it. The next lock leaves the record after.
TEST_F(JournalTest, WholeJournalFinishesTheCutSaveWhereverTheWallWasCut) {
    const std::string old_bytes = bytes_of(before), new_bytes = bytes_of(after);
    std::vector<std::string> walls;
    for (std::size_t cut = 0; cut <= old_bytes.size(); cut += 97)
        walls.push_back(new_bytes.substr(0, cut) + old_bytes.substr(cut));
    for (std::size_t page : {4096u, 8192u}) walls.push_back(new_bytes.substr(0, page) + old_bytes.substr(page));
    // The middle page reached the disk, the others did not.
    walls.push_back(old_bytes.substr(0, 4096) + new_bytes.substr(4096, 4096) + old_bytes.substr(8192));
    walls.push_back(new_bytes);
    for (const std::string& wall : walls) {
        put_wall_bytes(wall);
        put_journal(journal);
        load_wall();
        ASSERT_FALSE(journal_left());
        ASSERT_EQ(wall_bytes(), new_bytes);
        ASSERT_EQ(std::memcmp(fileptr, &after, sizeof after), 0) << "the caller sees the wall after";
    }
}

// A new wall, cut while its first record was written: the journal knows it was shorter.
TEST_F(JournalTest, JournalOfAShortWallFinishesItToo) {
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "QUIPWALL.DAT").c_str(), &st), 0);
    ASSERT_TRUE(store::journal::write(journal_path(), st, &before, 100, &after, sizeof after));
    put_wall_bytes(bytes_of(after).substr(0, 5000));
    load_wall();
    EXPECT_FALSE(journal_left());
    EXPECT_EQ(wall_bytes(), bytes_of(after));
}

// The journal holds the wall's records: it takes the wall's mode whatever the umask, so that it
// shows no one a wall they may not read, and every node that may write the wall can finish it.
TEST_F(JournalTest, TheJournalTakesTheWallsMode) {
    const std::string wall = (dir_ / "QUIPWALL.DAT").string();
    for (const mode_t mode : {0600u, 0640u, 0660u}) {
        ASSERT_EQ(::chmod(wall.c_str(), mode), 0);
        struct stat st {};
        ASSERT_EQ(::stat(wall.c_str(), &st), 0);
        ::unlink(journal_path().c_str());
        ASSERT_TRUE(store::journal::write(journal_path(), st, &before, sizeof before, &after, sizeof after));
        struct stat made {};
        ASSERT_EQ(::stat(journal_path().c_str(), &made), 0);
        EXPECT_EQ(made.st_mode & 07777, mode) << std::oct << mode;
    }
}

// A journal left by a node that a later save did not see (another hard-linked name, a journal
// the sysop's backup came back over): the wall is newer, and a save never goes back to it.
TEST_F(JournalTest, JournalOlderThanTheWallIsNeverWrittenOverIt) {
    fileStruct newer = seeded_wall(5);
    std::snprintf(newer.from[5], FROM_SIZE, "newer");
    write_wall(newer);
    load_wall();
    EXPECT_FALSE(journal_left());
    EXPECT_EQ(wall_bytes(), bytes_of(newer));
}

// A save that finds a journal finishes it first and adds its own message to the record after.
TEST_F(JournalTest, SaveFinishesACutSaveBeforeItsOwn) {
    put_wall_bytes(bytes_of(after).substr(0, 4096) + bytes_of(before).substr(4096));
    ASSERT_TRUE(saveFile("NEW", "first NEW", "second NEW", 14));
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(file.numOfRecs, 5);
    for (int k = 1; k <= 4; ++k) EXPECT_EQ(slot_from(file, k), std::to_string(k));
    EXPECT_EQ(slot_from(file, 5), "NEW");
    EXPECT_FALSE(journal_left());
}

// A node whose user may write the wall but not its directory: no journal can be made, so the
// wall is written in place without one, and keeps its inode, owner, group and mode.
TEST_F(StoreTest, WallInADirectoryNotWritableIsStillSavedInPlace) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to save as a user who may not write here";
    maxMsgNum = 11;
    write_wall(seeded_wall(2));
    const auto wall = dir_ / "QUIPWALL.DAT";
    ASSERT_EQ(::chmod(wall.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    struct stat st {};
    ASSERT_EQ(::stat(wall.c_str(), &st), 0);
    const int code = in_child([&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 9;
        if (::access(dir_.c_str(), W_OK) == 0) return 8;
        load_wall();
        return saveFile("NEW", "first NEW", "second NEW", 14) ? 0 : 1;
    });
    ASSERT_EQ(code, 0) << "9: no other user, 8: directory writable, 1: not stored";
    fileStruct file{};
    ASSERT_TRUE(wall_record(file));
    EXPECT_EQ(file.numOfRecs, 3);
    EXPECT_EQ(slot_from(file, 3), "NEW");
    struct stat now {};
    ASSERT_EQ(::stat(wall.c_str(), &now), 0);
    EXPECT_EQ(now.st_ino, st.st_ino);
    EXPECT_EQ(now.st_uid, st.st_uid);
    EXPECT_EQ(now.st_gid, st.st_gid);
    EXPECT_EQ(now.st_mode, st.st_mode);
    EXPECT_EQ(other_files(), std::vector<std::string>{});
}

// QUIPWALL.DAT is a link to nothing (a shared disk not mounted): the start-up waits its
// bounded while and goes on with an empty wall, a save is refused, and nothing is made.
TEST_F(StoreTest, LinkToNothingGivesAnEmptyWallAndMakesNoFile) {
    maxMsgNum = 11;
    std::filesystem::create_directory(dir_ / "disk");
    std::filesystem::create_symlink(dir_ / "disk" / "wall.dat", dir_ / "QUIPWALL.DAT");
    record = seeded_wall(4);
    const std::uint64_t started = kit::now_ms();
    load_wall();
    EXPECT_EQ(fileptr->numOfRecs, 0);
    EXPECT_LT(kit::now_ms() - started, 5000u) << "the wait is bounded";
    type("x");
    EXPECT_FALSE(saveFile("NEW", "first NEW", "second NEW", 14));
    EXPECT_NE(take_sent().find("your message was not stored"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "disk"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "QUIPWALL.DAT"));
}

// The caller hangs up while another node holds the wall: the wait for the lock ends at once
// with the kernel's errorlevel for a lost carrier, not after its ten seconds, the wall as it was.
TEST_F(StoreTest, HangUpDuringTheLockWaitEndsTheSessionAtOnce) {
    maxMsgNum = 11;
    write_wall(seeded_wall(2));
    load_wall();
    const std::string wall_before = wall_bytes();
    harness::OtherNodeLock other("QUIPWALL.DAT", WALL_RECORD_SIZE);
    ASSERT_TRUE(other.held());
    static FakeLine* hung;
    static int waits;
    hung = line;
    waits = 0;
    kit::set_idle_hook([](int ms) {
        test_clock::advance(ms > 0 ? ms : 1);
        if (++waits == 1) hung->connected = false;  // the first time the wait lets the kernel run
    });
    const std::uint64_t started = kit::now_ms();
    try {
        saveFile("NEW", "first NEW", "second NEW", 14);
        FAIL() << "the save went on after the caller hung up";
    } catch (const DoorExit& e) {
        EXPECT_EQ(e.errorlevel, 1);
    }
    EXPECT_LT(kit::now_ms() - started, 1000u) << "the wait ended when the line dropped";
    EXPECT_EQ(wall_bytes(), wall_before);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "QUIPWALL.DAT.journal"));
}
