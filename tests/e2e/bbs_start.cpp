// The door started the ways today's Linux BBS packages start it: a node's own directory holding
// that node's DORINFOn.DEF, whatever its number; the connect-back start, with this test playing
// the BBS that listens for the door; and the door as installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "wall/quipwall.h"

using harness::Caller;
using harness::DoorOptions;
using harness::DoorProcess;
using harness::LineKind;
using harness::TempDir;

namespace {

// A 0xFF (a no-break space in the PC character set) that a telnet line would double.
const std::string kMenu = "Start menu\xFF\n\r";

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

// From the menu (which ends with menu_end): posts one message signed with the caller's real
// name, then quits.
::testing::AssertionResult post_signed_and_quit(DoorProcess& door, const char* menu_end = "Start menu") {
    struct Step {
        const char* wait;
        const char* keys;
    };
    const Step steps[] = {{menu_end, "A"}, {"  -> ", "signed\r"}, {"  -> ", "by name\r"},
                          {"Your Choice: ", "2"}, {"[Y/N/A] ", "Y"}, {"SmAcK A KeY", " "},
                          {menu_end, "Q"}};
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
std::string poster_in(const std::string& wall_path) {
    fileStruct wall{};
    std::FILE* f = std::fopen(wall_path.c_str(), "rb");
    if (f == nullptr) return "(no wall)";
    const std::size_t got = std::fread(&wall, 1, sizeof wall, f);
    const bool whole = got == sizeof wall && std::fgetc(f) == EOF;
    std::fclose(f);
    if (!whole) return "(no wall)";
    return wall.numOfRecs == 1 ? wall.from[1] : "(" + std::to_string(wall.numOfRecs) + " messages)";
}
std::string poster(const TempDir& dir) { return poster_in(dir.file("QUIPWALL.DAT")); }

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

// The BBS listens on a loopback port and starts the door with CONNECT= and the port, the drop
// file beside it. The connection is the caller's line, raw: no telnet negotiation, a 0xFF sent
// as it is, nothing of the session on the door's standard output; the drop file's caller posts.
class ConnectBack : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_door(dir);
        ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(caller("Harriet Vole"))));
    }
    void start(const std::string& word = "CONNECT=127.0.0.1:{port}") {
        DoorOptions o;
        o.workdir = dir.path();
        o.line = LineKind::connect;
        o.args = {dir.file("DOOR.SYS"), word};
        ASSERT_TRUE(door.start(o)) << door.error();
    }
    TempDir dir;
    DoorProcess door;
};

TEST_F(ConnectBack, AWholeSessionRunsOnTheConnectionWithNoTelnetOnIt) {
    start();
    ASSERT_TRUE(post_signed_and_quit(door));
    EXPECT_EQ(door.wait_exit(), 10) << door.stdout_text();
    EXPECT_EQ(poster(dir), "Harriet Vole");
    EXPECT_NE(door.raw_log().find(kMenu), std::string::npos) << "one 0xFF, as it stands";
    EXPECT_EQ(door.raw_log().find("\xFF\xFF"), std::string::npos);
    for (char command : {'\xFB', '\xFC', '\xFD', '\xFE', '\xFA'})
        EXPECT_EQ(door.raw_log().find(std::string("\xFF") + command), std::string::npos) << int(command);
    EXPECT_EQ(door.stdout_text().find("Start menu"), std::string::npos) << door.stdout_text();
}

TEST_F(ConnectBack, TheBbsClosingTheConnectionIsCarrierLost) {
    start();
    ASSERT_TRUE(door.wait_for("Start menu", 10000)) << door.stdout_text();
    door.settle(200);
    door.close_input();
    EXPECT_EQ(door.wait_exit(5000), 1);
}

// A free loopback port: listened on, then closed.
int free_port() {
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (s < 0 || ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        return -1;
    ::close(s);
    return ntohs(a.sin_port);
}

// Nothing listening, an address of another machine the sysop has not named, a word that is no
// address (nothing after CONNECT= included): the door says so on its console and ends with the kit's critical errorlevel 0,
// before any session.
TEST_F(ConnectBack, AStartThatCannotConnectEndsWithAMessageAndErrorlevel0) {
    const int port = free_port();
    ASSERT_GT(port, 0);
    const std::string at = "127.0.0.1:" + std::to_string(port);
    struct Case {
        std::string word, message;
    };
    const Case cases[] = {
        {"CONNECT=" + at, "Critical Error [Door Kit]: Unable to connect back to the BBS at " + at +
                              " (Connection refused).\n"},
        {"connect=192.0.2.7:2323", "Critical Error [Door Kit]: The connect-back address 192.0.2.7:2323 "
                                   "is not loopback, nor named by ConnectAddress.\n"},
        {"CONNECT=localhost:2323", "Critical Error [Door Kit]: The connect-back address localhost:2323 "
                                   "is not ADDRESS:PORT (127.0.0.1:2000, [::1]:2000).\n"},
        {"CONNECT=", "Critical Error [Door Kit]: The connect-back address  "
                     "is not ADDRESS:PORT (127.0.0.1:2000, [::1]:2000).\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        DoorOptions o;
        o.workdir = dir.path();
        o.line = LineKind::pipes;
        o.args = {dir.file("DOOR.SYS"), c.word};
        DoorProcess failed;
        ASSERT_TRUE(failed.start(o)) << failed.error();
        EXPECT_EQ(failed.wait_exit(), 0);
        EXPECT_EQ(failed.log(), c.message);
    }
}

// What a command prints on its standard output (and, with " 2>&1", its errors), and how it ended.
struct Ran {
    int status = -1;
    std::string said;
};
Ran run(const std::string& command) {
    Ran r;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        for (int c; (c = std::fgetc(p)) != EOF;) r.said.push_back(static_cast<char>(c));
        r.status = ::pclose(p);
    }
    return r;
}

// A start that fails where the BBS reads nothing of the door's terminal (ENiGMA½'s socket mode)
// is kept in the file LogFileName names: each failure a line with its time and node, added to
// what the file held; DisableLogging, or no LogFileName, writes nothing, nor does a session that
// runs.
TEST_F(ConnectBack, AFailedStartIsKeptInTheLogFileNamedByTheConfiguration) {
    const int port = free_port();
    ASSERT_GT(port, 0);
    const std::string at = "127.0.0.1:" + std::to_string(port);
    struct Start {
        std::string word;
        std::string line;  // what the log gains, after its time; "" for nothing
    };
    struct Case {
        const char* what;
        std::string config;
        std::vector<Start> starts;
    };
    const std::string refused = "node 3: Critical Error [Door Kit]: Unable to connect back to the BBS at " + at +
                                " (Connection refused).";
    const Case cases[] = {
        {"two failures, one line each",
         "MAXMESSAGES 11\r\nLogFileName QUIPWALL.LOG\r\n",
         {{"CONNECT=" + at, refused},
          {"CONNECT=localhost:2323", "node 3: Critical Error [Door Kit]: The connect-back address localhost:2323 "
                                     "is not ADDRESS:PORT (127.0.0.1:2000, [::1]:2000)."}}},
        {"a session that runs", "MAXMESSAGES 11\r\nLogFileName QUIPWALL.LOG\r\n", {{"", ""}}},
        {"logging turned off", "LogFileName QUIPWALL.LOG\r\nDisableLogging\r\n", {{"CONNECT=" + at, ""}}},
        {"no log named", "MAXMESSAGES 11\r\n", {{"CONNECT=" + at, ""}}},
    };
    Caller on_node_3 = caller("Harriet Vole");
    on_node_3.node = 3;  // the drop file's node, which the log names
    ASSERT_TRUE(dir.write("DOOR.SYS", harness::door_sys(on_node_3)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(dir.file("QUIPWALL.LOG").c_str());
        ASSERT_TRUE(dir.write("QUIPWALL.CFG", c.config));
        std::vector<std::string> expected;
        for (const Start& st : c.starts) {
            DoorOptions o;
            o.workdir = dir.path();
            if (st.word.empty()) {
                o.line = LineKind::connect;
                o.args = {dir.file("DOOR.SYS"), "CONNECT=127.0.0.1:{port}"};
                DoorProcess session;
                ASSERT_TRUE(session.start(o)) << session.error();
                ASSERT_TRUE(session.wait_for("Start menu", 10000)) << session.stdout_text();
                session.send("Q");
                EXPECT_EQ(session.wait_exit(), 10);
                continue;
            }
            o.line = LineKind::pipes;
            o.args = {dir.file("DOOR.SYS"), st.word};
            DoorProcess failed;
            ASSERT_TRUE(failed.start(o)) << failed.error();
            const std::time_t before = std::time(nullptr);
            EXPECT_EQ(failed.wait_exit(), 0);
            if (st.line.empty()) continue;
            expected.push_back(st.line);
            std::string log;
            ASSERT_TRUE(dir.read("QUIPWALL.LOG", log));
            // Each line: "YYYY-MM-DD HH:MM:SS " and the message, the newest last.
            std::vector<std::string> lines;
            for (std::size_t at_line = 0, end; (end = log.find('\n', at_line)) != std::string::npos; at_line = end + 1)
                lines.push_back(log.substr(at_line, end - at_line));
            ASSERT_EQ(lines.size(), expected.size()) << log;
            for (std::size_t i = 0; i < lines.size(); ++i) {
                ASSERT_GT(lines[i].size(), 20u) << lines[i];
                EXPECT_EQ(lines[i].substr(20), expected[i]);
            }
            std::tm stamp{};
            ASSERT_NE(::strptime(lines.back().c_str(), "%Y-%m-%d %H:%M:%S ", &stamp), nullptr) << lines.back();
            stamp.tm_isdst = -1;
            EXPECT_LE(std::abs(std::difftime(std::mktime(&stamp), before)), 60.0) << lines.back();
        }
        if (expected.empty()) {
            std::string log;
            EXPECT_FALSE(dir.read("QUIPWALL.LOG", log)) << log;
        }
    }
}

// A start that finds no drop file: the log names where the door looked, so that a sysop sees
// a wrong path in the BBS's entry; the door's output, which may be the caller's, keeps to the
// message alone.
TEST(StartLog, ADropFileNotFoundIsLoggedWithThePathTried) {
    TempDir dir;
    ASSERT_TRUE(dir.write("QUIPWALL.CFG", "LogFileName QUIPWALL.LOG\r\n"));
    ASSERT_EQ(::mkdir(dir.file("node2").c_str(), 0755), 0);
    const std::string message = "Critical Error [Door Kit]: Unable to read door information (drop) file.";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string tried;
    };
    const Case cases[] = {
        {"a file that is not there", {dir.file("node2/door.sys")}, dir.file("node2/door.sys")},
        {"a directory without one", {dir.file("node2")}, dir.file("node2")},
        {"none named: the door's directory", {}, dir.path() + " (the current directory)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(dir.file("QUIPWALL.LOG").c_str());
        DoorOptions o;
        o.workdir = dir.path();
        o.line = LineKind::pipes;
        o.args = c.args;
        o.env = {{"RA", ""}, {"QUICK", ""}, {"PCB", ""}, {"BBS", ""}};
        DoorProcess door;
        ASSERT_TRUE(door.start(o)) << door.error();
        EXPECT_EQ(door.wait_exit(), 0);
        EXPECT_NE(door.log().find(message + "\n"), std::string::npos) << door.log();
        EXPECT_EQ(door.log().find("Tried"), std::string::npos) << door.log();
        std::string log;
        ASSERT_TRUE(dir.read("QUIPWALL.LOG", log));
        ASSERT_GT(log.size(), 20u) << log;
        EXPECT_EQ(log.substr(20), "node 1: " + message + " Tried: " + c.tried + "\n");
    }
}

// The door as a sysop installs it: `cmake --install` of this build into a scratch prefix, or,
// with QW_INSTALLED_PREFIX (the package test gives /usr), where the package put it. The sysop
// copies the installed example directory to the door's directory, the door runs from it, and
// the installed sysop's tool reads the wall the door wrote.
TEST(InstalledDoor, RunsASessionFromTheInstalledExampleDirectory) {
    TempDir scratch;
    std::string prefix;
    if (const char* given = std::getenv("QW_INSTALLED_PREFIX"); given && *given) {
        prefix = given;
    } else {
        prefix = scratch.path();
        const std::string install = "'" QW_CMAKE_COMMAND "' --install '" QW_BUILD_DIR "' --prefix '" +
                                    prefix + "' >/dev/null";
        ASSERT_EQ(std::system(install.c_str()), 0) << install;
        // A minimal system may leave manual pages out of what packages install; a prefix of
        // this build's own has them, compressed as Debian wants them where the build found
        // gzip, and they read without a warning where groff is there.
        const bool groff = std::system("command -v groff >/dev/null") == 0;
        const bool gzip = std::system("command -v gzip >/dev/null") == 0;
        for (const char* name : {"quipwall.1", "quipwall-sysop.1"}) {
            const std::string page = prefix + "/share/man/man1/" + name + (gzip ? ".gz" : "");
            const std::string read = (gzip ? "gzip -dc '" : "cat '") + page + "'";
            const Ran text = run(read);
            ASSERT_EQ(text.status, 0) << page;
            EXPECT_EQ(text.said.rfind(".TH ", 0), 0u) << page;
            if (!groff) continue;
            const Ran lint = run(read + " | groff -man -ww -z -Tutf8 2>&1");
            EXPECT_EQ(lint.status, 0) << name;
            EXPECT_EQ(lint.said, "") << name;
        }
        // The README with what it links to, where its links find them.
        for (const char* doc : {"README.md", "copyright", "docs/setup-enigma.md", "docs/setup-magicka.md",
                                "docs/setup-envy.md", "docs/setup-other.md", "docs/menu.png", "docs/sysop-html.png"})
            EXPECT_EQ(::access((prefix + "/share/doc/quipwall/" + doc).c_str(), R_OK), 0) << doc;
    }
    const std::string bin = prefix + "/bin/quipwall", share = prefix + "/share/quipwall";
    const std::string sysop = prefix + "/bin/quipwall-sysop";
    ASSERT_EQ(::access(bin.c_str(), X_OK), 0) << bin;
    ASSERT_EQ(::access(sysop.c_str(), X_OK), 0) << sysop;
    for (const char* f : {"QUIPWALL.CFG", "QMENU.ANS", "QMENU.ASC", "QLOGO.ASC", "QADD.ASC", "ascii/DOOR.SYS"})
        EXPECT_EQ(::access((share + "/" + f).c_str(), R_OK), 0) << f;

    // As the manual page and the guides tell the sysop to; or the door's directory the package
    // test made so with the guide's commands (QW_INSTALLED_DOOR_DIR), left for it to look at.
    TempDir scratch_door_dir;
    std::string door_dir = scratch_door_dir.path();
    if (const char* given = std::getenv("QW_INSTALLED_DOOR_DIR"); given && *given) {
        door_dir = given;
    } else {
        const std::string copy = "cp -R '" + share + "/.' '" + door_dir + "'";
        ASSERT_EQ(std::system(copy.c_str()), 0) << copy;
    }
    DoorOptions o;
    o.program = bin;
    o.workdir = door_dir;
    o.line = LineKind::pipes;
    o.args = {door_dir + "/ascii/DOOR.SYS"};
    DoorProcess door;
    ASSERT_TRUE(door.start(o)) << door.error();
    ASSERT_TRUE(post_signed_and_quit(door, "Your choice: "));
    EXPECT_EQ(door.wait_exit(), 10) << door.log();
    EXPECT_EQ(poster_in(door_dir + "/QUIPWALL.DAT"), "Tobias Wrenfield");

    const Ran list = run("'" + sysop + "' --wall '" + door_dir + "/QUIPWALL.DAT' list --plain 2>&1");
    EXPECT_EQ(list.status, 0) << list.said;
    EXPECT_NE(list.said.find("Tobias Wrenfield"), std::string::npos) << list.said;
    EXPECT_NE(list.said.find("signed"), std::string::npos) << list.said;
}

}  // namespace
