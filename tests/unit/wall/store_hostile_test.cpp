// Files the door finds in the wall's directory that are not what their names say: a FIFO, a
// directory, a socket or a device at the wall's or the journal's name is refused at once, and a
// journal that is not this wall's (another wall's, one left beside a wall made since, one of an
// older version beside a wall its save never touched) is never applied.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <fstream>

#include "store/journal.h"
#include "kit/regular_file.h"
#include "tests/unit/store_fixture.h"
#include "kit/crc32.h"

using store_test::seeded_wall;
using store_test::StoreTest;

namespace {

enum class Kind { fifo, directory, socket, device };

struct Hostile {
    const char* name;
    Kind kind;
};
constexpr std::array<Hostile, 4> HOSTILE{{
    {"FIFO", Kind::fifo},
    {"directory", Kind::directory},
    {"socket", Kind::socket},
    {"character device 1,3 (null)", Kind::device},
}};

// Makes the thing at path; false (with why) where this system or user cannot.
bool make_hostile(Kind kind, const std::string& path, std::string& why) {
    switch (kind) {
    case Kind::fifo:
        if (::mkfifo(path.c_str(), 0666) == 0) return true;
        break;
    case Kind::directory:
        if (::mkdir(path.c_str(), 0777) == 0) return true;
        break;
    case Kind::socket: {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
                           ::listen(s, 1) == 0;
        // Kept listening (an open that waited would wait for ever): closed with the process.
        if (bound) return true;
        break;
    }
    case Kind::device:
        if (::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return true;
        break;
    }
    why = std::strerror(errno);
    return false;
}

class HostileFiles : public StoreTest {
protected:
    // The body in a node of its own, given ten seconds: an open that blocks fails the case
    // instead of hanging the tests.
    int bounded_node(const std::function<int()>& body) {
        return in_child([&] {
            ::alarm(10);
            return body();
        });
    }
};

}  // namespace

TEST(RegularFileOpen, RefusesWhatIsNotARegularFileWithoutWaiting) {
    ScratchDir scratch;
    ASSERT_NO_FATAL_FAILURE(scratch.make_and_enter("quipwall-open"));
    for (const Hostile& h : HOSTILE) {
        SCOPED_TRACE(h.name);
        const std::string path = scratch.path() + "/" + h.name;
        std::string why;
        if (!make_hostile(h.kind, path, why)) {
            ADD_FAILURE() << "could not make it: " << why;
            continue;
        }
        for (int flags : {O_RDONLY, O_RDWR, O_WRONLY | O_CREAT | O_TRUNC}) {
            int err = 0;
            const int fd = kit::open_regular(path.c_str(), flags, err);
            EXPECT_EQ(fd, -1) << "flags " << flags;
            EXPECT_NE(err, 0);
            if (fd >= 0) ::close(fd);
        }
    }
    std::ofstream(scratch.path() + "/plain") << "x";
    int err = 0;
    const int fd = kit::open_regular((scratch.path() + "/plain").c_str(), O_RDWR, err);
    ASSERT_GE(fd, 0) << std::strerror(err);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "a kept file behaves as a plain open's";
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ::close(fd);
}

// At the journal's name: the start-up reads the wall as it is, a save is refused (the wall is
// never written without its journal beside it) and the caller told; the wall and the thing at
// the journal's name are left as they were.
TEST_F(HostileFiles, AtTheJournalsNameTheSaveFailsAndTheWallStands) {
    maxMsgNum = 11;
    for (const Hostile& h : HOSTILE) {
        SCOPED_TRACE(h.name);
        write_wall(seeded_wall(3));
        const std::string before = wall_bytes();
        const std::string journal = (dir_ / "QUIPWALL.DAT.journal").string();
        std::string why;
        ASSERT_TRUE(make_hostile(h.kind, journal, why)) << why;
        const int code = bounded_node([&] {
            load_wall();
            if (fileptr->numOfRecs != 3) return 1;
            type("x");
            if (saveFile("NEW", "first NEW", "second NEW", 14)) return 2;
            if (take_sent().find("your message was not stored") == std::string::npos) return 3;
            return 0;
        });
        EXPECT_EQ(code, 0) << "-1: hung or died, 1: wall not read, 2: reported stored, 3: caller not told";
        EXPECT_TRUE(wall_bytes() == before);
        struct stat st {};
        ASSERT_EQ(::lstat(journal.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
        std::filesystem::remove_all(journal);
    }
}

// At the wall's name: the start-up ends within its wait with an empty wall, a save says the
// post was not stored, and nothing is made in its place.
TEST_F(HostileFiles, AtTheWallsNameTheDoorGoesOnWithAnEmptyWallAndStoresNothing) {
    maxMsgNum = 11;
    for (const Hostile& h : HOSTILE) {
        SCOPED_TRACE(h.name);
        const std::string wall = (dir_ / "QUIPWALL.DAT").string();
        std::string why;
        ASSERT_TRUE(make_hostile(h.kind, wall, why)) << why;
        const int code = bounded_node([&] {
            fileptr->numOfRecs = 5;
            load_wall();
            if (fileptr->numOfRecs != 0) return 1;
            type("x");
            if (saveFile("NEW", "first NEW", "second NEW", 14)) return 2;
            if (take_sent().find("your message was not stored") == std::string::npos) return 3;
            return 0;
        });
        EXPECT_EQ(code, 0) << "-1: hung or died, 1: not an empty wall, 2: reported stored, 3: caller not told";
        struct stat st {};
        ASSERT_EQ(::lstat(wall.c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "QUIPWALL.DAT.journal"));
        std::filesystem::remove_all(wall);
    }
}

namespace {

// A journal in the layout of the version before walls were named in it: the mark QWJOURN1, the
// record's size, the length before, the record before and after, a CRC-32 of all that.
std::string unnamed_journal(const fileStruct& before, const fileStruct& after) {
    std::string j = "QWJOURN1";
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) j.push_back(static_cast<char>(v >> (8 * i)));
    };
    put32(sizeof(fileStruct));
    put32(sizeof(fileStruct));
    j.append(reinterpret_cast<const char*>(&before), sizeof before);
    j.append(reinterpret_cast<const char*>(&after), sizeof after);
    put32(kit::crc32(j.data(), j.size()));
    return j;
}

std::string bytes_of(const fileStruct& rec) { return std::string(reinterpret_cast<const char*>(&rec), sizeof rec); }

}  // namespace

// Two fresh empty walls: a post saved on one and cut short leaves its journal; that journal put
// beside the other wall (a copied directory, a sysop's tidy-up) does not bring the post there.
TEST_F(HostileFiles, AJournalOfAnotherWallIsNotApplied) {
    maxMsgNum = 11;
    const fileStruct empty{};
    fileStruct posted{};
    posted.numOfRecs = 1;
    std::snprintf(posted.from[1], FROM_SIZE, "elsewhere");
    std::filesystem::create_directory(dir_ / "other");
    std::ofstream(dir_ / "other" / "QUIPWALL.DAT", std::ios::binary) << bytes_of(empty);
    write_wall(empty);
    struct stat other {};
    ASSERT_EQ(::stat((dir_ / "other" / "QUIPWALL.DAT").c_str(), &other), 0);
    const std::string other_journal = (dir_ / "other" / "QUIPWALL.DAT.journal").string();
    ASSERT_TRUE(store::journal::write(other_journal, other, &empty, sizeof empty, &posted, sizeof posted));

    struct Case {
        const char* name;
        std::filesystem::path from;
    } cases[] = {
        {"copied beside this wall", other_journal},
        {"this wall's own name but another file's inode", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto journal = dir_ / "QUIPWALL.DAT.journal";
        if (!c.from.empty()) {
            std::filesystem::copy_file(c.from, journal, std::filesystem::copy_options::overwrite_existing);
        } else {
            // Written for this path while another file stood at it: the wall was replaced since.
            struct stat st {};
            ASSERT_EQ(::stat((dir_ / "QUIPWALL.DAT").c_str(), &st), 0);
            st.st_ino += 1;
            ASSERT_TRUE(store::journal::write(journal.string(), st, &empty, sizeof empty, &posted, sizeof posted));
        }
        load_wall();
        EXPECT_EQ(fileptr->numOfRecs, 0);
        EXPECT_TRUE(wall_bytes() == bytes_of(empty));
        EXPECT_FALSE(std::filesystem::exists(journal)) << "not this wall's: thrown away";
    }
    // The other wall's own journal is still its own.
    std::filesystem::current_path(dir_ / "other");
    load_wall();
    EXPECT_EQ(fileptr->numOfRecs, 1);
    std::filesystem::current_path(dir_);
}

// A wall removed while its journal stayed, then made afresh: the journal is not the new wall's.
TEST_F(HostileFiles, AJournalLeftBesideAWallMadeSinceIsNotApplied) {
    const fileStruct empty{};
    fileStruct posted{};
    posted.numOfRecs = 1;
    std::snprintf(posted.from[1], FROM_SIZE, "old wall");
    write_wall(empty);
    struct stat st {};
    ASSERT_EQ(::stat("QUIPWALL.DAT", &st), 0);
    ASSERT_TRUE(store::journal::write((dir_ / "QUIPWALL.DAT.journal").string(), st, &empty, sizeof empty,
                                    &posted, sizeof posted));
    std::filesystem::remove(dir_ / "QUIPWALL.DAT");
    load_wall();  // makes the wall again, quite possibly under the same inode number
    EXPECT_EQ(fileptr->numOfRecs, 0);
    EXPECT_TRUE(wall_bytes() == bytes_of(empty));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "QUIPWALL.DAT.journal"));
}

// A journal an older version left (no wall named in it), found after an upgrade: the cut save is
// finished where it had begun writing the wall, which only that save can explain; a wall still as
// the journal's "before" stays as it is.
TEST_F(HostileFiles, AnUnnamedJournalOfAnOlderVersionIsFinishedOnlyWhereItsSaveBegan) {
    maxMsgNum = 11;
    const fileStruct before = seeded_wall(3);
    fileStruct after = seeded_wall(4);
    for (int k = 0; k < MAX_SLOTS; ++k) store_test::put_message(after, k, "new " + std::to_string(k), k);
    const std::string old_bytes = bytes_of(before), new_bytes = bytes_of(after);
    struct Case {
        const char* name;
        std::string wall;
        std::string expected;
    } cases[] = {
        {"untouched: stays", old_bytes, old_bytes},
        {"first page written", new_bytes.substr(0, 4096) + old_bytes.substr(4096), new_bytes},
        {"only the middle page written",
         old_bytes.substr(0, 4096) + new_bytes.substr(4096, 4096) + old_bytes.substr(8192), new_bytes},
        {"written whole", new_bytes, new_bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir_ / "QUIPWALL.DAT", std::ios::binary | std::ios::trunc) << c.wall;
        std::ofstream(dir_ / "QUIPWALL.DAT.journal", std::ios::binary | std::ios::trunc)
            << unnamed_journal(before, after);
        load_wall();
        EXPECT_TRUE(wall_bytes() == c.expected) << (wall_bytes() == old_bytes ? "left as before" : "not as expected");
        EXPECT_FALSE(std::filesystem::exists(dir_ / "QUIPWALL.DAT.journal"));
    }
}
