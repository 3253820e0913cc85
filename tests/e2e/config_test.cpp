// The door started as a BBS starts it, with a QUIPWALL.CFG of its own: the wall's limit, the
// level that may not post, and a BBS drop file described line by line in the configuration.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "wall/quipwall.h"

using harness::Caller;
using harness::DoorOptions;
using harness::DoorProcess;
using harness::TempDir;

namespace {

const std::string kMenuScroll = [] {
    std::string s;
    for (int i = 0; i < 11; ++i) s += "\n\r";
    return s;
}();

// One ASCII caller's session, driven key by key as the caller would type.
class AsciiSession {
public:
    // Starts the door in dir with these command-line words and waits for the menu.
    ::testing::AssertionResult start(const TempDir& dir, std::vector<std::string> args) {
        DoorOptions o;
        o.workdir = dir.path();
        o.args = std::move(args);
        if (!door.start(o)) return ::testing::AssertionFailure() << door.error();
        // Nothing may be typed while the door listens for a RIP answer.
        if (!door.wait_for("Detecting Rip", 10000))
            return ::testing::AssertionFailure() << "no start: " << door.log();
        if (!door.wait_for(kMenuScroll, 10000, door.log().find("Detecting Rip")))
            return ::testing::AssertionFailure() << "no menu: " << door.log();
        door.settle(300);
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult expect(std::string_view text, std::size_t from) {
        if (door.wait_for(text, 5000, from)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "waiting for \"" << text << "\", got: "
                                             << door.log().substr(from);
    }

    // Posts two lines from the menu, signed as ident says ('1' anonymous, '2' real name).
    ::testing::AssertionResult post(const std::string& line1, const std::string& line2, char ident) {
        std::size_t from = door.log().size();
        door.send("A");
        if (auto r = expect("  -> ", from); !r) return r;
        from = door.log().size();
        door.send(line1 + "\r");
        if (auto r = expect("  -> ", from); !r) return r;
        door.send(line2 + "\r");
        if (auto r = expect("Your Choice: ", from); !r) return r;
        door.send(std::string(1, ident));
        if (auto r = expect("[Y/N/A] ", from); !r) return r;
        door.send("Y");
        if (auto r = expect("SmAcK A KeY", from); !r) return r;
        from = door.log().size();
        door.send(" ");
        if (auto r = expect(kMenuScroll, from); !r) return r;
        door.settle(300);
        return ::testing::AssertionSuccess();
    }

    int quit() {
        door.send("Q");
        return door.wait_exit();
    }

    DoorProcess door;
};

::testing::AssertionResult read_wall(const TempDir& dir, fileStruct& wall) {
    std::string bytes;
    if (!dir.read("QUIPWALL.DAT", bytes)) return ::testing::AssertionFailure() << "no QUIPWALL.DAT";
    if (bytes.size() != sizeof wall)
        return ::testing::AssertionFailure() << "QUIPWALL.DAT holds " << bytes.size() << " bytes";
    std::memcpy(&wall, bytes.data(), sizeof wall);
    return ::testing::AssertionSuccess();
}

// A BBS directory with the example display files and a configuration of the test's own.
void prepare(const TempDir& dir, const std::string& config) {
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
    ASSERT_TRUE(dir.write("QUIPWALL.CFG", config));
}

Caller ascii_caller(int security) {
    Caller c;
    c.ansi = false;
    c.security = security;
    return c;
}

TEST(ConfigDoor, MaxMessagesKeepsTheNewestThree) {
    TempDir dir;
    prepare(dir, "; the wall of a small board\r\nmaxmessages 3\r\n");
    ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(ascii_caller(50))));

    AsciiSession s;
    ASSERT_TRUE(s.start(dir, {dir.file("DOOR.SYS")}));
    for (const char* text : {"first", "second", "third", "fourth"})
        ASSERT_TRUE(s.post(text, std::string(text) + " again", '1'));
    EXPECT_EQ(s.quit(), 10);

    fileStruct wall{};
    ASSERT_TRUE(read_wall(dir, wall));
    ASSERT_EQ(wall.numOfRecs, 3);
    EXPECT_STREQ(wall.line1[1], "second");
    EXPECT_STREQ(wall.line1[2], "third");
    EXPECT_STREQ(wall.line1[3], "fourth");
    EXPECT_STREQ(wall.line2[3], "fourth again");
}

TEST(ConfigDoor, NoPostRefusesTheLevelAndLetsTheNextOnePost) {
    const std::string refusal = "I'm sorry, your security level does not allow posting!";
    for (int security : {10, 11}) {
        SCOPED_TRACE(security);
        TempDir dir;
        prepare(dir, "MAXMESSAGES 5\nNoPost 10   ; callers up to 10 only read\n");
        ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(ascii_caller(security))));

        AsciiSession s;
        ASSERT_TRUE(s.start(dir, {dir.file("DOOR.SYS")}));
        if (security == 10) {
            const std::size_t from = s.door.log().size();
            s.door.send("A");
            ASSERT_TRUE(s.expect(refusal, from));
            s.door.send(" ");
            ASSERT_TRUE(s.expect(kMenuScroll, from + refusal.size()));
            s.door.settle(300);
        } else {
            ASSERT_TRUE(s.post("may post", "indeed", '1'));
        }
        EXPECT_EQ(s.quit(), 10);

        fileStruct wall{};
        ASSERT_TRUE(read_wall(dir, wall));
        EXPECT_EQ(wall.numOfRecs, security == 10 ? 0 : 1);
    }
}

TEST(ConfigDoor, DoorDirHoldsTheWallFile) {
    TempDir dir;
    // The door's own directory, written DOS-style with a trailing backslash.
    prepare(dir, "MAXMESSAGES 5\r\nDoorDir " + dir.file("door") + "\\\r\n");
    ASSERT_EQ(::mkdir(dir.file("door").c_str(), 0755), 0);
    ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(ascii_caller(50))));

    AsciiSession s;
    ASSERT_TRUE(s.start(dir, {dir.file("DOOR.SYS")}));
    ASSERT_TRUE(s.post("in the door's directory", "", '1'));
    EXPECT_EQ(s.quit(), 10);

    std::string bytes;
    EXPECT_FALSE(dir.read("QUIPWALL.DAT", bytes));
    ASSERT_TRUE(dir.read("door/QUIPWALL.DAT", bytes));
    ASSERT_EQ(bytes.size(), sizeof(fileStruct));
}

// Reads what arrives on fd until it holds text or timeout_ms have passed.
bool read_until(int fd, std::string& got, const std::string& text, int timeout_ms) {
    for (int waited = 0; got.find(text) == std::string::npos; waited += 50) {
        if (waited > timeout_ms) return false;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n > 0) got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
}

// SerialPort picks the port, the environment variable of that port names its device, and
// LockedBPS sets its speed: the caller is served on the device (a pseudo-terminal here), raw.
TEST(ConfigDoor, SerialPortAndLockedBpsServeTheCallerOnTheNamedDevice) {
    TempDir dir;
    prepare(dir, "MAXMESSAGES 5\r\nSerialPort 1 ; COM2\r\nLockedBPS 19200\r\n");
    ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(ascii_caller(50))));  // says COM1, 38400
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string slave = ::ptsname(master);
    const int watcher = ::open(slave.c_str(), O_RDWR | O_NOCTTY);  // to read the settings
    ASSERT_GE(watcher, 0);

    DoorOptions o;
    o.workdir = dir.path();
    o.line = harness::LineKind::pipes;
    o.args = {dir.file("DOOR.SYS")};
    o.env = {{"COM2", slave}, {"COM1", "/nonexistent/ttyS0"}};
    DoorProcess door;
    ASSERT_TRUE(door.start(o)) << door.error();
    std::string got;
    ASSERT_TRUE(read_until(master, got, "Detecting Rip", 10000)) << got << door.stderr_text();
    ASSERT_TRUE(read_until(master, got, kMenuScroll, 10000)) << got;
    termios t{};
    ASSERT_EQ(::tcgetattr(watcher, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(door.output().find("Detecting Rip"), std::string::npos) << "nothing on standard I/O";
    ASSERT_EQ(::write(master, "Q", 1), 1);
    EXPECT_EQ(door.wait_exit(), 10);
    ::close(watcher);
    ::close(master);
}

TEST(ConfigDoor, CustomDropFileGivesTheCallersNameAndSecurity) {
    const std::string config =
        "MAXMESSAGES 5\r\n"
        "NOPOST 15\r\n"
        "CustomFileName caller.txt\r\n"
        "CustomFileLine ModemBPS\r\n"
        "CustomFileLine Ignore\r\n"
        "CustomFileLine UserFirstName\r\n"
        "CustomFileLine UserLastName\r\n"
        "CustomFileLine Security\r\n"
        "CustomFileLine ANSI\r\n";
    for (int security : {20, 15}) {
        SCOPED_TRACE(security);
        TempDir dir;
        prepare(dir, config);
        ASSERT_TRUE(dir.write("CALLER.TXT", "38400\r\nHARBOR BBS NODE 1\r\nHARRIET\r\nVOLE\r\n" +
                                                std::to_string(security) + "\r\nN\r\n"));
        // A standard drop file of another caller beside it, who could post: never read.
        Caller other = ascii_caller(90);
        other.name = "Mabel Thornquist";
        ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(other)));

        AsciiSession s;
        // The BBS names the directory; the door finds the file there and reads no other.
        ASSERT_TRUE(s.start(dir, {dir.path()}));
        const std::size_t from = s.door.log().size();
        if (security > 15) {
            ASSERT_TRUE(s.post("from the custom file", "", '2'));
        } else {
            s.door.send("A");
            ASSERT_TRUE(s.expect("does not allow posting!", from));
            s.door.send(" ");
            s.door.settle(300);
        }
        EXPECT_EQ(s.quit(), 10);

        fileStruct wall{};
        ASSERT_TRUE(read_wall(dir, wall));
        if (security > 15) {
            ASSERT_EQ(wall.numOfRecs, 1);
            EXPECT_STREQ(wall.from[1], "Harriet Vole");
            EXPECT_STREQ(wall.line1[1], "from the custom file");
        } else {
            EXPECT_EQ(wall.numOfRecs, 0);
        }
    }
}

}  // namespace
