// Start-up cases through the built door: an EXITINFO.BBS whose rate is 0 beside a remote
// DORINFO, InactivityTimeout values inside and outside what is taken, a custom drop file
// without an alias line, and drop files that name no line a remote caller can be on.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"

using harness::DoorOptions;
using harness::DoorProcess;
using harness::TempDir;

namespace {

const std::string kMenu = "Startup menu\n\r";

// A plain-ASCII caller's door over pipes in dir, started with the drop file (written word for
// word) and the configuration lines.
std::unique_ptr<DoorProcess> start_door(const TempDir& dir, const std::string& drop_name,
                                        const std::string& drop_file, const std::string& config) {
    EXPECT_TRUE(dir.write("QUIPWALL.CFG", "MAXMESSAGES 11\r\n" + config));
    EXPECT_TRUE(dir.write("QMENU.ASC", kMenu));
    if (!drop_name.empty()) {
        EXPECT_TRUE(dir.write(drop_name, drop_file));
    }
    DoorOptions o;
    o.workdir = dir.path();
    o.line = harness::LineKind::pipes;
    o.args = {dir.file(drop_name.empty() ? "NONE.SYS" : drop_name)};
    auto door = std::make_unique<DoorProcess>();
    EXPECT_TRUE(door->start(o)) << door->error();
    return door;
}

harness::Caller plain() {
    harness::Caller c;
    c.ansi = false;
    return c;
}

TEST(Startup, ExitinfoRateZeroLeavesADorinfoCallerRemote) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string record;
    ASSERT_TRUE(dir.copy_from(TEST_DATA_DIR "/dropfiles/ra2"));
    ASSERT_TRUE(dir.read("EXITINFO.BBS", record));
    record[0] = record[1] = '\0';  // the rate word
    ASSERT_TRUE(dir.write("EXITINFO.BBS", record));
    std::string dorinfo;
    ASSERT_TRUE(dir.read("DORINFO1.DEF", dorinfo));
    auto door = start_door(dir, "DORINFO1.DEF", dorinfo, "");
    // A local session would send nothing down the line (the RIP query first) and never read it.
    ASSERT_TRUE(door->wait_for("\x1b[0!", 10000)) << door->log();
    door->settle(2500, 5000);  // past the RIP window, at the menu
    ASSERT_TRUE(door->send("Q"));
    EXPECT_EQ(door->wait_exit(10000), 10);
}

TEST(Startup, InactivityTimeoutValues) {
    struct Case {
        const char* value;
        bool ends_in_a_second;
    };
    const Case cases[] = {
        {"-1", false},    {"0", false},     {"1", true},      {"200", false},
        {"32767", false}, {"32768", false}, {"65537", false}, {"4294967297", false},
    };
    // All doors at once: each is watched for the same few seconds.
    std::vector<std::unique_ptr<TempDir>> dirs;
    std::vector<std::unique_ptr<DoorProcess>> doors;
    for (const Case& c : cases) {
        dirs.push_back(std::make_unique<TempDir>());
        ASSERT_TRUE(dirs.back()->ok());
        doors.push_back(start_door(*dirs.back(), "DOOR.SYS", harness::door_sys(plain()),
                                   std::string("InactivityTimeout ") + c.value + "\r\n"));
    }
    for (std::size_t i = 0; i < doors.size(); ++i) {
        SCOPED_TRACE(cases[i].value);
        DoorProcess& door = *doors[i];
        if (cases[i].ends_in_a_second) {
            EXPECT_EQ(door.wait_exit(10000), 4);
            EXPECT_NE(door.log().find("No key was pressed for too long"), std::string::npos);
        } else {
            EXPECT_TRUE(door.wait_for("Startup menu", 10000)) << door.log();
        }
    }
    doors.front()->settle(3000, 3000);  // the menu has waited a few seconds more
    for (std::size_t i = 0; i < doors.size(); ++i) {
        if (cases[i].ends_in_a_second) continue;
        SCOPED_TRACE(cases[i].value);
        DoorProcess& door = *doors[i];
        door.output();
        EXPECT_FALSE(door.exited());
        EXPECT_EQ(door.log().find("Are you still there?"), std::string::npos);
        ASSERT_TRUE(door.send("Q"));
        EXPECT_EQ(door.wait_exit(10000), 10);
    }
}

TEST(Startup, ACustomDropFileWithoutAnAliasSignsByTheCallersName) {
    TempDir dir;
    ASSERT_TRUE(dir.ok());
    ASSERT_TRUE(dir.write("CALLER.TXT", "HARRIET VOLE\r\n38400\r\nN\r\n50\r\n45\r\n"));
    auto door = start_door(dir, "", "",
                           "CustomFileName CALLER.TXT\r\n"
                           "CustomFileLine UserName\r\n"
                           "CustomFileLine ModemBPS\r\n"
                           "CustomFileLine ANSI\r\n"
                           "CustomFileLine Security\r\n"
                           "CustomFileLine MinutesLeft\r\n");
    struct Step {
        const char* wait;
        const char* keys;
    };
    const Step steps[] = {{"Startup menu", "A"}, {"  -> ", "by handle\r"}, {"  -> ", "\r"},
                          {"Your Choice: ", "3"}, {"Harriet Vole POSTED:", ""},
                          {"[Y/N/A] ", "Y"}, {"SmAcK A KeY", " "}, {"Startup menu", "Q"}};
    std::size_t from = 0;
    for (const Step& s : steps) {
        ASSERT_TRUE(door->wait_for(s.wait, 10000, from)) << s.wait << ": " << door->log().substr(from);
        from = door->log().find(s.wait, from);
        ASSERT_TRUE(door->send(s.keys));
    }
    EXPECT_EQ(door->wait_exit(10000), 10);
    EXPECT_EQ(door->log().find("      POSTED:"), std::string::npos);  // no empty signature
    std::string wall;
    ASSERT_TRUE(dir.read("QUIPWALL.DAT", wall));
    ASSERT_GT(wall.size(), 26u + 36u);
    EXPECT_EQ(std::string(wall.c_str() + 26 + 36), "Harriet Vole");  // slot 1's sender
}

// The file's lines with line n (from 1) made the text and a CR LF; an empty text cuts the file
// there.
std::string line_changed(const std::string& file, int n, const std::string& text) {
    std::string out;
    std::size_t at = 0;
    for (int line = 1; at < file.size(); ++line) {
        std::size_t end = file.find('\n', at);
        end = end == std::string::npos ? file.size() : end + 1;
        if (line == n && text.empty()) break;
        out += line == n ? text + "\r\n" : file.substr(at, end - at);
        at = end;
    }
    return out;
}

// Started by a BBS that shows nothing of the door's terminal, a drop file whose line cannot be
// used ends the door at once with the kit's critical errorlevel and a message that says where
// the file went wrong; taken as a local session, it would send nothing until the inactivity
// limit.
TEST(Startup, ADropFileNamingNoUsableLineEndsTheDoorAtOnce) {
    TempDir chain_sample;
    ASSERT_TRUE(chain_sample.copy_from(TEST_DATA_DIR "/dropfiles/chaintxt"));
    std::string chain;
    ASSERT_TRUE(chain_sample.read("chain.txt", chain));
    struct Case {
        const char* name;
        std::string file, config, message;
    };
    const Case cases[] = {
        {"DOOR.SYS", line_changed(harness::door_sys(plain()), 2, "-5"), "",
         "DOOR.SYS line 2 is \"-5\", not the caller's line speed (0 for a local session)."},
        {"DOOR32.SYS", line_changed(harness::door32_sys(plain(), -1), 1, "7"), "",
         "DOOR32.SYS line 1 is \"7\", not a connection type (0 local, 1 serial, 2 telnet, 3 rlogin, 4 "
         "websocket)."},
        {"CHAIN.TXT", line_changed(chain, 20, ""), "",
         "CHAIN.TXT ends before line 20, the caller's line speed (KB for a local session)."},
        {"", "",
         "CustomFileName CALLER.TXT\r\nCustomFileLine UserName\r\nCustomFileLine Security\r\n",
         "The custom drop file has no ModemBPS line, the caller's line speed (LocalMode Y for a local "
         "session)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        TempDir dir;
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.write("CALLER.TXT", "HARRIET VOLE\r\n50\r\n"));
        auto door = start_door(dir, c.name, c.file, c.config);
        EXPECT_EQ(door->wait_exit(5000), 0);
        EXPECT_EQ(door->log(), "Critical Error [Door Kit]: " + c.message + "\n");
    }
}

}  // namespace
