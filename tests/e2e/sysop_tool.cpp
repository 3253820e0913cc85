// quipwall-sysop run as a sysop runs it: its commands on a wall file, its JSON export read back,
// every failure with its message and exit status and the wall left as it was, and delete and
// edit while several doors post at once, after which the next caller, plain or full-screen,
// sees the wall as the tool left it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/fullscreen_caller.h"
#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/other_node_lock.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/vt_screen.h"

namespace wall_e2e {
namespace {

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// The tool started in dir with the words, its standard input closed; as another user, given.
std::unique_ptr<harness::DoorProcess> start_tool(const std::string& dir, const std::vector<std::string>& words,
                                                 int uid = -1) {
    harness::DoorOptions o;
    o.workdir = dir;
    o.args = words;
    o.line = harness::LineKind::pipes;
    o.program = QUIPWALL_SYSOP_BIN;
    o.uid = o.gid = uid;
    auto tool = std::make_unique<harness::DoorProcess>();
    if (!tool->start(o)) return nullptr;
    tool->close_input();
    return tool;
}

// Its exit status with its standard output and error.
ToolRun finish_tool(harness::DoorProcess* tool) {
    ToolRun r;
    if (tool == nullptr) return r;
    r.status = tool->wait_exit(30000);
    r.out = tool->output();
    r.err = tool->stderr_text();
    return r;
}

class SysopTool : public WallSession {
protected:
    void SetUp() override {
        WallSession::SetUp();
        prepare();
        put_wall({{"Alice", "first of alice", "|12|red second", 7},
                  {"Spammer", "buy cheap stuff", "now now now", 4},
                  {"Bob", "hello from bob", "bye", 14}});
    }
    ToolRun tool(const std::vector<std::string>& words, int uid = -1) {
        return finish_tool(start_tool(dir.path(), words, uid).get());
    }
    // The names in the directory besides the wall, the configuration, the drop file and the menu.
    std::vector<std::string> other_files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
            const std::string name = e.path().filename();
            if (name != "QUIPWALL.DAT" && name != "QUIPWALL.CFG" && name != "DOOR.SYS" && name != "QMENU.ASC")
                names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    mode_t mode_of(const std::string& name) {
        struct stat st {};
        EXPECT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
        return st.st_mode;
    }
    std::vector<std::string> senders() {
        const std::string record = wall_file();
        std::vector<std::string> out;
        for (int k = 1; k <= read16(record, 0); ++k) out.push_back(text_at(record, from_at(k)));
        return out;
    }
};

TEST_F(SysopTool, ListDeleteEditClearChangeTheWallAsTheDoorReadsIt) {
    ToolRun r = tool({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("Usage: quipwall-sysop [--wall PATH | --config FILE] COMMAND"), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    r = tool({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("2  from Spammer  colour 4\n    buy cheap stuff\n    now now now\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("    |12|red second\n"), std::string::npos);
    r = tool({"list", "--plain"});
    EXPECT_NE(r.out.find("    red second\n"), std::string::npos);

    r = tool({"delete", "2"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(senders(), (std::vector<std::string>{"Alice", "Bob"}));
    r = tool({"edit", "2", "--line1", "caf\xC3\xA9 corrected"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(text_at(wall_file(), line1_at(2)), "caf\x82 corrected");
    EXPECT_EQ(text_at(wall_file(), line2_at(2)), "bye");
    EXPECT_EQ(wall_file().size(), RECORD_SIZE);
    r = tool({"clear"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(senders(), std::vector<std::string>{});
    EXPECT_NE(tool({"list"}).out.find("The wall is empty."), std::string::npos);
}

TEST_F(SysopTool, ConfigNamesTheDoorDirectoryThatHoldsTheWall) {
    ASSERT_EQ(::mkdir(dir.file("door").c_str(), 0755), 0);
    ASSERT_EQ(::rename(dir.file("QUIPWALL.DAT").c_str(), dir.file("door/quipwall.dat").c_str()), 0);
    ASSERT_TRUE(dir.write("QUIPWALL.CFG", "; the door's settings\r\nDoorDir " + dir.file("door") + "\r\n"));
    const ToolRun r = tool({"--config", "QUIPWALL.CFG", "list"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("from Spammer"), std::string::npos);
}

// A sysop in another directory who names the configuration: the wall is beside it, or in its
// DoorDir taken from the configuration's directory as the door takes it; a wall not there is
// named by the path tried, and an export's relative --output stays where the sysop is.
TEST_F(SysopTool, ConfigFromAnotherDirectoryFindsTheWallWhereTheDoorKeepsIt) {
    ASSERT_EQ(::mkdir(dir.file("door").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("elsewhere").c_str(), 0755), 0);
    const std::string base = std::filesystem::canonical(dir.path()).string();
    const std::string record = wall_file();
    struct Case {
        const char* what;
        std::string config;  // QUIPWALL.CFG
        const char* wall;    // where the wall lies, nullptr for nowhere
        std::vector<std::string> words;
        int status;
        std::string err;  // the whole of standard error
    };
    const Case cases[] = {
        {"beside the configuration, named in full", "MAXMESSAGES 11\r\n", "QUIPWALL.DAT",
         {"--config", dir.file("QUIPWALL.CFG"), "list"}, 0, ""},
        {"beside the configuration, named from here", "MAXMESSAGES 11\r\n", "quipwall.dat",
         {"--config", "../QUIPWALL.CFG", "list"}, 0, ""},
        {"DoorDir relative to the configuration", "DoorDir door\\\r\n", "door/QUIPWALL.DAT",
         {"--config", "../QUIPWALL.CFG", "list"}, 0, ""},
        {"no wall beside the configuration", "MAXMESSAGES 11\r\n", nullptr,
         {"--config", "../QUIPWALL.CFG", "list"}, 2,
         "quipwall-sysop: cannot read the wall " + base + "/elsewhere/../QUIPWALL.DAT: " + std::strerror(ENOENT) + "\n"},
        {"no wall in DoorDir", "DoorDir door\r\n", "QUIPWALL.DAT", {"--config", dir.file("QUIPWALL.CFG"), "check"}, 2,
         "quipwall-sysop: cannot read the wall " + base + "/door/QUIPWALL.DAT: " + std::strerror(ENOENT) + "\n"},
        {"no wall here", "MAXMESSAGES 11\r\n", "QUIPWALL.DAT", {"list"}, 2,
         "quipwall-sysop: cannot read the wall " + base + "/elsewhere/QUIPWALL.DAT: " + std::strerror(ENOENT) + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* old : {"QUIPWALL.DAT", "quipwall.dat", "door/QUIPWALL.DAT"}) ::unlink(dir.file(old).c_str());
        ASSERT_TRUE(dir.write("QUIPWALL.CFG", c.config));
        if (c.wall) {
            ASSERT_TRUE(dir.write(c.wall, record));
        }
        const ToolRun r = finish_tool(start_tool(dir.file("elsewhere"), c.words).get());
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err, c.err);
        if (c.status == 0) {
            EXPECT_NE(r.out.find("from Spammer"), std::string::npos) << r.out;
        }
    }

    ASSERT_TRUE(dir.write("QUIPWALL.CFG", "DoorDir door\r\n"));
    ASSERT_TRUE(dir.write("door/QUIPWALL.DAT", record));
    const ToolRun r = finish_tool(
        start_tool(dir.file("elsewhere"), {"--config", "../QUIPWALL.CFG", "export", "--format", "text", "--output", "wall.txt"})
            .get());
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text;
    ASSERT_TRUE(dir.read("elsewhere/wall.txt", text));
    EXPECT_NE(text.find("buy cheap stuff"), std::string::npos) << text;
}

// The JSON export of a wall file, read back by a JSON parser: in either order every message
// of the file, its texts turned from the PC character set into Unicode, its colours in runs.
TEST_F(SysopTool, JsonExportReadBackHoldsTheWallFile) {
    struct Expected {
        Message stored;                     // as the file holds it
        std::string from, line1, line2;     // UTF-8, the lines without their codes
        std::vector<int> line1_attrs, line2_attrs;
    };
    const std::vector<Expected> wall = {
        {{"<b>Tom & \"Jerry\"</b>", "<script>alert('x')</script> |12|caf\x82", "it's \xB0\xB1 |9|done", 14},
         "<b>Tom & \"Jerry\"</b>", "<script>alert('x')</script> caf\xC3\xA9", "it's \xE2\x96\x91\xE2\x96\x92 done",
         {14, 12}, {12, 9}},
        {{"Ann\x84", "plain", "|4|red \x01", 0x1E}, "Ann\xC3\xA4", "plain", "red  ", {0x1E}, {4}},
    };
    std::vector<Message> messages;
    for (const Expected& e : wall) messages.push_back(e.stored);
    put_wall(messages);
    const std::string record = wall_file();
    for (const bool newest_first : {false, true}) {
        SCOPED_TRACE(newest_first ? "newest first" : "oldest first");
        std::vector<std::string> words = {"export", "--format", "json", "--output", "wall.json"};
        if (newest_first) words.push_back("--newest-first");
        const ToolRun r = tool(words);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "") << "the export goes to its file";
        std::string text;
        ASSERT_TRUE(dir.read("wall.json", text));
        const auto json = nlohmann::json::parse(text);
        ASSERT_EQ(json["count"], read16(record, 0));
        ASSERT_EQ(json["messages"].size(), wall.size());
        for (std::size_t i = 0; i < wall.size(); ++i) {
            const int slot = newest_first ? static_cast<int>(wall.size() - i) : static_cast<int>(i + 1);
            const Expected& e = wall[static_cast<std::size_t>(slot - 1)];
            const auto& m = json["messages"][i];
            EXPECT_EQ(m["slot"], slot);
            EXPECT_EQ(m["colour"], read16(record, colour_at(slot)));
            EXPECT_EQ(m["from"], e.from);
            EXPECT_EQ(text_at(record, from_at(slot)), e.stored.from);
            EXPECT_EQ(m["lines"][0]["text"], e.line1);
            EXPECT_EQ(m["lines"][1]["text"], e.line2);
            const std::vector<int>* attrs[] = {&e.line1_attrs, &e.line2_attrs};
            for (int l = 0; l < 2; ++l) {
                std::string joined;
                std::vector<int> got;
                for (const auto& run : m["lines"][l]["runs"]) {
                    joined += run["text"].get<std::string>();
                    got.push_back(run["attr"].get<int>());
                }
                EXPECT_EQ(joined, m["lines"][l]["text"]);
                EXPECT_EQ(got, *attrs[l]) << "line " << l + 1;
            }
        }
    }
    EXPECT_EQ(wall_file(), record);
}

// Each failure: its status, a one-line message on standard error, and the wall unchanged.
TEST_F(SysopTool, EveryFailureSaysWhyWithItsStatusAndChangesNothing) {
    struct Case {
        const char* what;
        std::vector<std::string> words;
        int status;
        const char* message;
        void (*prepare)(harness::TempDir&);
    };
    const Case cases[] = {
        {"no command", {}, 1, "no command given", nullptr},
        {"unknown command", {"erase"}, 1, "unknown command 'erase'", nullptr},
        {"unknown option", {"list", "--all"}, 1, "unknown option --all", nullptr},
        {"an option without its value", {"--wall"}, 1, "--wall needs a value", nullptr},
        {"export without a format", {"export", "--output", "wall.txt"}, 1, "export needs --format", nullptr},
        {"edit of two messages", {"edit", "1", "2", "--from", "x"}, 1, "edit needs one message number", nullptr},
        {"slot not a number", {"delete", "two"}, 1, "'two' is not a message number", nullptr},
        {"slot 0", {"delete", "0"}, 1, "there is no message 0 (the wall holds 3); nothing was changed", nullptr},
        {"slot past the count", {"delete", "1", "4"}, 1, "there is no message 4", nullptr},
        {"edit without a text", {"edit", "1"}, 1, "edit needs --from, --line1 or --line2", nullptr},
        {"sender too long", {"edit", "1", "--from", std::string(36, 'x')}, 1, "at most 35 fit", nullptr},
        {"character not in the PC set", {"edit", "1", "--line1", "\xE2\x82\xAC 5"}, 1, "PC character set lacks", nullptr},
        {"text not UTF-8", {"edit", "1", "--from", "caf\xE9"}, 1, "the sender holds", nullptr},
        {"unknown format", {"export", "--format", "pdf"}, 1, "unknown format 'pdf'", nullptr},
        {"both ways to the wall", {"--wall", "x", "--config", "y", "list"}, 1, "not both", nullptr},
        {"no wall here", {"--wall", "nowhere/QUIPWALL.DAT", "list"}, 2, "cannot read the wall", nullptr},
        {"no wall to delete from", {"--wall", "nowhere/QUIPWALL.DAT", "delete", "1"}, 2, "cannot open the wall", nullptr},
        {"no wall to check", {"--wall", "nowhere/QUIPWALL.DAT", "check"}, 2, "cannot read the wall", nullptr},
        // The history's commands where no wall is: the path tried, and nothing written or replaced.
        {"no wall for the history's list", {"--wall", "nowhere/QUIPWALL.DAT", "list", "--history"}, 2,
         "nowhere/QUIPWALL.DAT: No such file", nullptr},
        {"no wall for the history's export", {"--wall", "nowhere/QUIPWALL.DAT", "export", "--history", "--format", "json",
                                              "--output", "pages/history.json"}, 2, "nowhere/QUIPWALL.DAT: No such file", nullptr},
        {"no wall for the history's pages", {"--wall", "nowhere/QUIPWALL.DAT", "export", "--history", "--format", "html",
                                             "--output", "pages"}, 2, "nowhere/QUIPWALL.DAT: No such file",
         [](harness::TempDir& d) {
             std::filesystem::create_directories(d.file("pages"));
             d.write("pages/index.html", "four posts");
         }},
        {"no configuration", {"--config", "MISSING.CFG", "list"}, 2, "cannot read the configuration MISSING.CFG", nullptr},
        {"DoorDir not there", {"--config", "OTHER.CFG", "clear"}, 2, "cannot read the wall: DoorDir nowhere of OTHER.CFG is no directory",
         [](harness::TempDir& d) { d.write("OTHER.CFG", "DoorDir nowhere\r\n"); }},
        {"output not writable", {"export", "--format", "html", "--output", "nowhere/wall.html"}, 5, "cannot write nowhere/wall.html", nullptr},
        {"output device full", {"export", "--format", "json", "--output", "/dev/full"}, 5, "cannot write /dev/full", nullptr},
        {"wall read-only", {"clear"}, 5, "cannot open the wall",
         [](harness::TempDir& d) { ::chmod(d.file("QUIPWALL.DAT").c_str(), 0444); }},
        {"damaged wall", {"check"}, 3, "the wall is damaged; check --repair mends it",
         [](harness::TempDir& d) {
             std::string w;
             d.read("QUIPWALL.DAT", w);
             w[0] = 40;  // a count beyond the slots
             d.write("QUIPWALL.DAT", w);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.prepare) c.prepare(dir);
        const std::string before = wall_file();
        const ToolRun r = tool(c.words);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("quipwall-sysop: "), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        EXPECT_EQ(wall_file(), before);
        ::chmod(dir.file("QUIPWALL.DAT").c_str(), 0644);
        put_wall({{"Alice", "first of alice", "|12|red second", 7},
                  {"Spammer", "buy cheap stuff", "now now now", 4},
                  {"Bob", "hello from bob", "bye", 14}});
    }
    std::string page;
    EXPECT_TRUE(dir.read("pages/index.html", page));
    EXPECT_EQ(page, "four posts");
    EXPECT_FALSE(std::filesystem::exists(dir.file("pages/history.json")));
}

// An export over a page that a web server or a BBS may be reading: the page is replaced whole,
// so whoever opened the old one reads it to its end, and the file keeps its mode (and, for
// root's cron job, its owner and group); a new page gets the mode the umask gives. Nothing is
// left beside it.
TEST_F(SysopTool, ExportReplacesItsFileWholeKeepingItsMode) {
    const bool root = ::geteuid() == 0;
    constexpr uid_t WEB = 65534;
    ASSERT_TRUE(dir.write("wall.html", "the old page"));
    ASSERT_EQ(::chmod(dir.file("wall.html").c_str(), 0640), 0);
    if (root) {
        ASSERT_EQ(::chown(dir.file("wall.html").c_str(), WEB, WEB), 0);
    }
    const int reader = ::open(dir.file("wall.html").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ToolRun r = tool({"export", "--format", "html", "--output", "wall.html"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string page;
    ASSERT_TRUE(dir.read("wall.html", page));
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u) << page;
    EXPECT_NE(page.find("hello from bob"), std::string::npos);
    char old_page[64] = {};
    EXPECT_EQ(::read(reader, old_page, sizeof old_page), 12);
    EXPECT_STREQ(old_page, "the old page") << "the reader's page stayed whole";
    ::close(reader);
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("wall.html").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, WEB);
        EXPECT_EQ(st.st_gid, WEB);
    }
    EXPECT_EQ(other_files(), std::vector<std::string>{"wall.html"});

    const mode_t mask = ::umask(002);  // a BBS whose group shares its files
    r = tool({"export", "--format", "text", "--output", "wall.txt"});
    ::umask(mask);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mode_of("wall.txt") & 07777, 0664u);
    EXPECT_EQ(other_files(), (std::vector<std::string>{"wall.html", "wall.txt"}));
}

// What is not a regular file is written as it is: a FIFO stays one and its reader gets the
// export, and /dev/stdout is the tool's standard output.
TEST_F(SysopTool, ExportWritesAFifoOrADeviceAsItIs) {
    ASSERT_EQ(::mkfifo(dir.file("wall.fifo").c_str(), 0644), 0);
    const int reader = ::open(dir.file("wall.fifo").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ToolRun r = tool({"export", "--format", "text", "--output", "wall.fifo"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string got(65536, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_GT(n, 0);
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got.rfind("Alice posted:\n    first of alice\n", 0), 0u) << got;
    EXPECT_TRUE(S_ISFIFO(mode_of("wall.fifo")));
    EXPECT_EQ(other_files(), std::vector<std::string>{"wall.fifo"});

    r = tool({"export", "--format", "text", "--output", "/dev/stdout"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, got);
}

// A write that fails part way (here past the tool's file size limit) leaves the old page as it
// was and nothing beside it, with the message and status of any output that cannot be written.
TEST_F(SysopTool, AnExportThatFailsLeavesTheOldFile) {
    ASSERT_TRUE(dir.write("wall.html", "the old page"));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit small = before;
    small.rlim_cur = 100;  // the page is longer
    const auto xfsz = std::signal(SIGXFSZ, SIG_IGN);  // a write past it fails rather than kills
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto started = start_tool(dir.path(), {"export", "--format", "html", "--output", "wall.html"});
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, xfsz);
    const ToolRun r = finish_tool(started.get());
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "quipwall-sysop: cannot write wall.html: " + std::string(std::strerror(EFBIG)) + "\n");
    std::string page;
    ASSERT_TRUE(dir.read("wall.html", page));
    EXPECT_EQ(page, "the old page");
    EXPECT_EQ(other_files(), std::vector<std::string>{"wall.html"});
}

// A sysop who may write the page but not make files in its directory still gets it written.
TEST_F(SysopTool, ExportWritesAFileInADirectoryThatTakesNoNewName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the tool as another user";
    constexpr int NOBODY = 65534;
    ASSERT_TRUE(dir.write("wall.txt", "the old text"));
    ASSERT_EQ(::chown(dir.file("wall.txt").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const ToolRun r = tool({"export", "--format", "text", "--output", "wall.txt"}, NOBODY);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string text;
    ASSERT_TRUE(dir.read("wall.txt", text));
    EXPECT_EQ(text.rfind("Alice posted:", 0), 0u) << text;
}

// Every command that changes the wall, check --repair too, gives up when another node holds
// the lock for the whole wait. They wait side by side, so the test waits once.
// Under a file-size limit below what a change writes (its journal) or below an export's output:
// the write fails as a write, with status 5 and the system's reason, the wall as it was and no
// temporary file left; never the signal that would end the tool with a status outside 0 to 5.
TEST_F(SysopTool, AFileSizeLimitFailsAChangeOrAnExportAsAWrite) {
    const std::string before = wall_file();
    struct Case {
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {{"edit", "1", "--line2", "x"}, "cannot write the wall "},
        {{"delete", "2"}, "cannot write the wall "},
        {{"export", "--format", "ansi", "--output", "bulletin.ans"}, "cannot write bulletin.ans: "},
        {{"export", "--format", "html", "--output", "wall.html"}, "cannot write wall.html: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0] + " " + c.words.back());
        rlimit old{};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        const rlimit low{100, old.rlim_max};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &low), 0);
        auto started = start_tool(dir.path(), c.words);
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
        const ToolRun r = finish_tool(started.get());
        EXPECT_EQ(r.status, 5) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
        EXPECT_EQ(wall_file(), before);
        EXPECT_EQ(other_files(), std::vector<std::string>{});
    }
}

// A FIFO, a directory or a socket at the wall's name or at its journal's (anyone who may write
// the wall's directory can make one): every command answers within its waits with its failure
// and status, and what lies there is left as it was. Beside a hostile journal the wall itself
// is still listed; nothing is written without a journal that can be made.
TEST_F(SysopTool, HostileFilesAtTheWallsNamesAreRefusedAtOnce) {
    const std::string wall = wall_file();
    struct Thing {
        const char* what;
        std::function<bool(const std::string&)> make;
    } things[] = {
        {"FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
        {"directory", [](const std::string& p) { return ::mkdir(p.c_str(), 0777) == 0; }},
        {"socket", [](const std::string& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
             return s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, 1) == 0;
         }},
    };
    struct Command {
        std::vector<std::string> words;
        int at_wall, at_journal;  // the status with the thing at the wall's name, at the journal's
    } commands[] = {
        {{"list"}, 2, 0},
        {{"export", "--format", "ansi"}, 2, 0},
        {{"delete", "1"}, 5, 5},
        {{"check"}, 2, 3},
    };
    for (const Thing& t : things) {
        for (const bool at_journal : {false, true}) {
            const std::string name = at_journal ? "QUIPWALL.DAT.journal" : "QUIPWALL.DAT";
            SCOPED_TRACE(std::string(t.what) + " at " + name);
            ASSERT_TRUE(dir.write("QUIPWALL.DAT", wall));
            if (!at_journal) std::filesystem::remove(dir.file(name));
            ASSERT_TRUE(t.make(dir.file(name)));
            for (const Command& c : commands) {
                SCOPED_TRACE(c.words[0]);
                const ToolRun r = tool(c.words);
                EXPECT_EQ(r.status, at_journal ? c.at_journal : c.at_wall) << r.err;
            }
            struct stat st {};
            ASSERT_EQ(::lstat(dir.file(name).c_str(), &st), 0);
            EXPECT_FALSE(S_ISREG(st.st_mode)) << "left as it was";
            if (at_journal) {
                EXPECT_EQ(wall_file(), wall);
            }
            std::filesystem::remove_all(dir.file(name));
        }
    }
}

TEST_F(SysopTool, LockHeldByANodeThroughoutGivesStatusFourAndNothingChanges) {
    std::string w = wall_file();
    w[0] = 40;  // damaged, so that check --repair has something to mend
    ASSERT_TRUE(dir.write("QUIPWALL.DAT", w));
    harness::OtherNodeLock held(dir.file("QUIPWALL.DAT"), RECORD_SIZE);
    ASSERT_TRUE(held.held());
    const std::vector<std::vector<std::string>> commands = {
        {"delete", "2"}, {"edit", "1", "--line2", "x"}, {"clear"}, {"check", "--repair"}};
    std::vector<std::unique_ptr<harness::DoorProcess>> tools;
    for (const auto& words : commands) tools.push_back(start_tool(dir.path(), words));
    std::vector<ToolRun> runs;
    for (auto& t : tools) runs.push_back(finish_tool(t.get()));
    held.release();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(commands[i][0]);
        EXPECT_EQ(runs[i].status, 4) << runs[i].err;
        EXPECT_EQ(runs[i].err, "quipwall-sysop: the wall " + std::filesystem::canonical(dir.path()).string() +
                                   "/QUIPWALL.DAT stayed locked by another node; nothing was changed\n");
    }
    EXPECT_EQ(wall_file(), w);
}

TEST_F(SysopTool, CheckRepairMendsAWallCutShortWithABadCountAndAnUnendedSender) {
    std::string w = wall_file();
    w[0] = 40;
    std::memset(w.data() + from_at(2), 'x', 36);
    ASSERT_TRUE(dir.write("QUIPWALL.DAT", w.substr(0, 6000)));
    ToolRun r = tool({"check"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("short of the 8858"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("count: 40, outside 0 to 11"), std::string::npos);
    r = tool({"check", "--repair"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Repaired."), std::string::npos);
    r = tool({"check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("The wall is whole."), std::string::npos);
    EXPECT_EQ(wall_file().size(), RECORD_SIZE);
    EXPECT_EQ(read16(wall_file(), 0), 11);
    EXPECT_EQ(text_at(wall_file(), from_at(2)), std::string(35, 'x'));
}

// Four callers post at the moment the sysop deletes one message and corrects another: every
// post is kept, only the deleted one is gone, and the next caller's wall shows just that, in the
// scrolling interface and in the full-screen one.
TEST_F(SysopTool, DeleteAndEditWhileDoorsPostLoseNoOtherPost) {
    constexpr int callers = 4;
    std::vector<std::unique_ptr<harness::DoorProcess>> doors;
    std::vector<std::size_t> seen(callers, 0);
    const auto next = [&](int i, const std::string& text) {
        if (!doors[i]->wait_for(text, 10000, seen[i])) return false;
        seen[i] = doors[i]->log().find(text, seen[i]) + text.size();
        return true;
    };
    for (int i = 0; i < callers; ++i) {
        const std::string node = "node" + std::to_string(i + 1);
        ASSERT_EQ(::mkdir(dir.file(node).c_str(), 0755), 0);
        harness::Caller c;
        c.ansi = false;
        c.node = i + 1;
        c.handle = "Poster" + std::to_string(i + 1);
        ASSERT_TRUE(dir.write(node + "/DOOR.SYS", harness::door_sys(c)));
        auto door = std::make_unique<harness::DoorProcess>();
        harness::DoorOptions o;
        o.workdir = dir.path();
        o.args = {dir.file(node + "/DOOR.SYS")};
        o.line = harness::LineKind::pipes;
        ASSERT_TRUE(door->start(o)) << door->error();
        doors.push_back(std::move(door));
    }
    for (int i = 0; i < callers; ++i) {
        ASSERT_TRUE(next(i, START + menu()));
        ASSERT_TRUE(doors[i]->send("A") && next(i, "  -> ") && doors[i]->send("post " + std::to_string(i + 1) + "\r") &&
                    next(i, RN + RN + "  -> ") && doors[i]->send("more\r") && next(i, "   Your Choice: ") &&
                    doors[i]->send("3") && next(i, "Is this what you want? [Y/N/A] "));
    }
    // Another node holds the lock while the four saves and the sysop's two changes queue up
    // behind it; when it lets go they all take their turns at once.
    const std::string before = wall_file();
    harness::OtherNodeLock held(dir.file("QUIPWALL.DAT"), RECORD_SIZE);
    ASSERT_TRUE(held.held());
    for (auto& d : doors) ASSERT_TRUE(d->send("Y"));
    auto deleting = start_tool(dir.path(), {"delete", "2"});
    auto editing = start_tool(dir.path(), {"edit", "1", "--line1", "corrected by the sysop"});
    ::usleep(700 * 1000);
    EXPECT_EQ(wall_file(), before) << "nothing saved while the lock is held";
    held.release();
    const ToolRun deleted = finish_tool(deleting.get());
    const ToolRun edited = finish_tool(editing.get());
    EXPECT_EQ(deleted.status, 0) << deleted.err;
    EXPECT_EQ(edited.status, 0) << edited.err;
    for (int i = 0; i < callers; ++i) {
        ASSERT_TRUE(next(i, POSTED)) << "caller " << i + 1;
        ASSERT_TRUE(doors[i]->send(" ") && next(i, menu()) && doors[i]->send("Q"));
        EXPECT_EQ(doors[i]->wait_exit(10000), 10);
    }
    std::vector<std::string> wall = senders();
    ASSERT_EQ(wall.size(), 2u + callers);
    EXPECT_EQ(wall[0], "Alice");
    EXPECT_EQ(text_at(wall_file(), line1_at(1)), "corrected by the sysop");
    EXPECT_EQ(std::count(wall.begin(), wall.end(), "Spammer"), 0);
    EXPECT_EQ(std::count(wall.begin(), wall.end(), "Bob"), 1);
    for (int i = 1; i <= callers; ++i)
        EXPECT_EQ(std::count(wall.begin(), wall.end(), "Poster" + std::to_string(i)), 1) << i;

    // The next caller's view of the wall, in the scrolling interface and in the full-screen one.
    const std::vector<std::string> expected_senders = wall;
    start();
    to_menu();
    key("V");
    expect_next("Press A Key" + RN);
    key(" ");
    expect_next(shown("Alice", "corrected by the sysop", "red second"));
    for (int pause = 0; pause < 2; ++pause) {
        expect_next("SmAsH A Key...");
        key(" ");
    }
    expect_next(ADD_QUESTION);
    EXPECT_EQ(door.log().find("Spammer"), std::string::npos);
    EXPECT_EQ(door.log().find("buy cheap stuff"), std::string::npos);
    key("N");
    expect_next(menu());
    key("Q");
    EXPECT_EQ(finish(), 10);

    std::vector<std::string> headers;
    for (const std::string& sender : expected_senders) headers.push_back(sender + " Posted");
    for (const auto terminal : {fullscreen_e2e::Terminal::ansi, fullscreen_e2e::Terminal::avatar}) {
        SCOPED_TRACE(fullscreen_e2e::terminal_name(terminal));
        fullscreen_e2e::Session next_caller(dir, terminal);
        next_caller.start();
        harness::VtScreen screen;
        ASSERT_TRUE(next_caller.until(screen, [&] { return screen.contains("Choose Your Destiny:"); })) << screen.text();
        next_caller.key("V");
        // Two pages of three framed blocks: the sender's row, then the two lines.
        std::vector<std::string> blocks;
        for (int page = 0; page < 2; ++page) {
            const std::string end_of_page = page == 0 ? "SmAsH a KeY" : "DO YOU WANT TO ADD?";
            ASSERT_TRUE(next_caller.until(screen, [&] { return screen.contains(end_of_page); })) << screen.text();
            for (int header = 8; header <= 18; header += 5) blocks.push_back(screen.row_text(header).substr(4));
            EXPECT_FALSE(screen.contains("Spammer") || screen.contains("buy cheap stuff")) << screen.text();
            if (page == 0) {
                EXPECT_EQ(screen.row_text(9).substr(4), "corrected by the sysop");
                EXPECT_EQ(screen.row_text(10).substr(4), "red second");
                next_caller.key(" ");
            }
        }
        EXPECT_EQ(blocks, headers);
        next_caller.key("N");
        ASSERT_TRUE(next_caller.until(screen, [&] { return screen.contains("Choose Your Destiny:"); })) << screen.text();
        next_caller.key("Q");
        EXPECT_EQ(next_caller.door.wait_exit(10000), 10);
    }
}

}  // namespace
}  // namespace wall_e2e
