// Session start and end: od_init's critical errors, its contract with the configuration hook,
// the rest of start-up (node, rate, time limit, defaults, line) and od_exit's way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "door/config.h"
#include "door/doorkit.h"
#include "kit/kernel.h"
#include "kit/line.h"
#include "kit/session.h"
#include "tests/support/recording_line.h"
#include "tests/support/scratch_dir.h"

namespace {

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Ends whatever session is still open, so that each test starts without one.
        kit::test_session_end();
        // TASK gives the node and COM2 a serial device in the tests below, so values inherited
        // from the shell would change the results.
        for (const char* v : {"TASK", "RA", "QUICK", "PCB", "BBS", "COM1", "COM2"}) unsetenv(v);
        // Remembered before the move into the scratch directory; the exit test uses it as its
        // final directory.
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        // The tests write drop files and configurations under bare names, so they must run in a
        // directory of their own. The wrapper stops the set-up if the helper fails.
        ASSERT_NO_FATAL_FAILURE(scratch_.make_and_enter("kit_session"));
        dir = scratch_.path();
        // With this in place the end of the process reaches the test as a DoorExit, which must
        // hold before any od_init runs.
        test_exit::install();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        // ptsname returns a buffer that its next call may overwrite, so the name is copied into a
        // string.
        slave = ptsname(master);
    }
    void TearDown() override {
        // The session ends first, while the pty's master is still open and the exit hook still in
        // place.
        kit::test_session_end();
        test_exit::remove();
        close(master);
        unsetenv("TASK");
        unsetenv("COM2");
    }
    // od_init, expected to end the process; returns the errorlevel and what went to stdout.
    int init_ends(std::string& out) {
        // Standard output is captured because the critical error is printed there. The capture is
        // ended on both ways out, before any check, so a failure message is not swallowed with it.
        testing::internal::CaptureStdout();
        // Stays -1 if od_init returns normally, so the tests can tell that from an exit with
        // errorlevel 0.
        int level = -1;
        try {
            od_init();
        } catch (const DoorExit& e) {
            level = e.errorlevel;
        }
        out = testing::internal::GetCapturedStdout();
        return level;
    }
    // A caller from a custom drop file (no standard drop file is read) on the pty's serial line.
    void custom_serial_caller() {
        od_control.od_info_type = DROP_CUSTOM;
        // Any rate other than 0 makes this a remote caller; 0 would be a local session.
        od_control.baud = 38400;
        std::snprintf(od_control.od_serial_device, sizeof od_control.od_serial_device, "%s",
                      slave.c_str());
    }
    std::string read_master() {
        std::string got;
        char buf[256];
        pollfd p{master, POLLIN, 0};
        // Collects until 200 ms pass in silence, as the door's output may arrive in several
        // pieces.
        while (poll(&p, 1, 200) > 0) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }
    char home[PATH_MAX] = {};
    ScratchDir scratch_;
    std::string dir;
    int master = -1;
    std::string slave;
};

TEST_F(SessionTest, NoDropFileIsACriticalErrorWithErrorlevel0) {
    std::string out;
    // The scratch directory is empty, so there is no drop file to find. The errorlevel is 0 even
    // though the start failed; the message alone tells the reason.
    EXPECT_EQ(init_ends(out), 0);
    EXPECT_EQ(out, "Critical Error [Door Kit]: Unable to read door information (drop) file.\n");
}

TEST_F(SessionTest, SerialLinesThatCannotBeHadAreCriticalErrors) {
    struct Case {
        const char* device;       // od_serial_device
        const char* com2;         // environment COM2, or null
        std::uint8_t port;        // set before od_init, as the command line would
        const char* message;
    };
    // Too long for the device field: cut to fit, it would be the pty's slave.
    std::string too_long = slave;
    // Extra slashes after "/dev" do not change which device a path names. A slave of 10 characters
    // gets 69 of them and reaches 79; the final "0" then makes it a different name one character
    // longer.
    too_long.insert(4, std::string(79 - slave.size(), '/'));
    ASSERT_EQ(too_long.size(), 79u);
    too_long += "0";
    // Port 1 goes with COM2, as ports count from 0. A device that cannot be opened gives the first
    // message; the last case has neither a device nor COM2 and so gets the other one.
    const Case cases[] = {
        {"", too_long.c_str(), 1, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"/dev/null", nullptr, 0, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"/nonexistent/ttyS7", nullptr, 0, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"", "/dev/null", 1, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"", nullptr, 1, "Critical Error [Door Kit]: Serial port address unknown.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // od_init does nothing when called again in a running session, so each case has to start
        // without one.
        kit::test_session_end();
        od_control.od_info_type = DROP_CUSTOM;
        od_control.baud = 2400;
        od_control.port = c.port;
        std::snprintf(od_control.od_serial_device, sizeof od_control.od_serial_device, "%s", c.device);
        // The variable outlives a case, so it is removed where the case wants none.
        if (c.com2) setenv("COM2", c.com2, 1);
        else unsetenv("COM2");
        std::string out;
        EXPECT_EQ(init_ends(out), 0);
        EXPECT_EQ(out, c.message);
    }
}

TEST_F(SessionTest, LocalModeNeedsNoDropFileAndMakesTheSysopTheCaller) {
    // od_force_local alone is enough: the scratch directory holds no drop file, and the start
    // still succeeds.
    od_control.od_force_local = TRUE;
    od_init();
    EXPECT_EQ(od_control.baud, 0u);
    EXPECT_STREQ(od_control.user_name, "Sysop");
    EXPECT_STREQ(od_control.user_handle, "Sysop") << "a post signed by handle has a name";
    EXPECT_GT(od_control.user_timelimit, 0);
    ASSERT_NE(kit::line_current(), nullptr);
    EXPECT_THROW(od_exit(5, FALSE), DoorExit);
}

// Through the configuration reader: the sysop named by SysopName is the caller, wherever the
// line stands, and a post signed by handle carries that name.
TEST_F(SessionTest, LocalModeCallerTakesTheConfiguredSysopName) {
    struct Case {
        const char* file;
        const char* name;
    };
    // The first two files differ only in the order of their lines, so the name must not depend on
    // whether LocalMode has been read yet. The third has no SysopName and falls back to the
    // default.
    for (const Case& c : {Case{"LocalMode\nSysopName Jane Doe\n", "Jane Doe"},
                          Case{"SysopName Jane Doe\nLocalMode\n", "Jane Doe"},
                          Case{"LocalMode\n", "Sysop"}}) {
        SCOPED_TRACE(c.file);
        kit::test_session_end();
        std::FILE* f = std::fopen("LOCAL.CFG", "w");
        ASSERT_NE(f, nullptr);
        std::fputs(c.file, f);
        std::fclose(f);
        // option_config is the hook that od_init calls to read the file named in the next line.
        od_control.od_config_file = option_config;
        od_control.od_config_filename = "LOCAL.CFG";
        od_init();
        EXPECT_EQ(od_control.baud, 0u);
        EXPECT_STREQ(od_control.user_name, c.name);
        EXPECT_STREQ(od_control.user_handle, c.name);
        EXPECT_EQ(od_control.user_security, 255);
    }
    std::remove("LOCAL.CFG");
}

// The configuration reader's side of the contract, as option_config keeps it.
struct HookSeen {
    bool tables_filled = false;
    std::uint32_t forced_bps = 0;
    bool callback_returned_at_once = false;
    unsigned inactivity_after_start = 0;
    std::string slave;
};
// Global because the hook takes no arguments and so cannot reach the fixture.
HookSeen seen;

void config_hook() {
    // The first entry of each table stands for the whole. They must be filled before the hook
    // runs, since a configuration reader looks its words up in them.
    seen.tables_filled = od_control.od_cfg_text[0][0] != 0 && od_control.od_colour_names[0][0] != 0 &&
                         od_control.od_cfg_lines[0][0] != 0;
    seen.forced_bps = _forced_bps;
    // With this flag set, od_init called from inside the hook returns without doing anything; that
    // no line exists afterwards is the proof.
    _is_callback = TRUE;
    od_init();
    seen.callback_returned_at_once = kit::line_current() == nullptr;
    _is_callback = FALSE;
    // What the file said: LockedBPS 19200, MaximumDoorTime 30, Node 3, a colour, a custom caller.
    _forced_bps = 19200;
    _node_number = 3;
    od_control.od_maxtime = 30;
    od_control.od_list_name_col = 0x01;
    od_control.od_inactivity = 5;
    od_control.od_info_type = DROP_CUSTOM;
    od_control.baud = 2400;
    od_control.user_timelimit = 90;
    std::snprintf(od_control.od_serial_device, sizeof od_control.od_serial_device, "%s",
                  seen.slave.c_str());
    // This flag has the opposite effect: the nested od_init carries out the rest of the start with
    // the values set above, and the line is open when it returns.
    _called_from_config = TRUE;
    od_init();
    _called_from_config = FALSE;
    // Read straight after the nested call. The field was set to 5 before it, so the 200 found
    // later can only come from the start-up.
    seen.inactivity_after_start = od_control.od_inactivity;
}

TEST_F(SessionTest, TheConfigurationHookDoesTheRestOfStartUpThroughOdInit) {
    // Cleared first, as the global would otherwise keep results from an earlier run.
    seen = HookSeen{};
    seen.slave = slave;
    od_control.od_config_file = config_hook;
    od_control.baud = 57600;  // the command line's L:
    od_init();
    EXPECT_TRUE(seen.tables_filled);
    EXPECT_EQ(seen.forced_bps, 57600u) << "a nonzero baud is copied before the hook";
    EXPECT_TRUE(seen.callback_returned_at_once);
    EXPECT_EQ(seen.inactivity_after_start, 200u) << "start-up sets it whatever the field held";
    // The hook replaced the 57600 in _forced_bps with 19200, and that wins over both the command
    // line and the 2400 of the custom caller.
    EXPECT_EQ(od_control.baud, 19200u) << "the configured rate wins";
    EXPECT_EQ(od_control.od_node, 3);
    // The caller's 90 minutes are cut to the configured 30, and the 60 taken away are kept in
    // od_maxtime_deduction.
    EXPECT_EQ(od_control.user_timelimit, 30);
    EXPECT_EQ(od_control.od_maxtime_deduction, 60u);
    EXPECT_EQ(od_control.od_list_name_col, 0x01) << "a colour the file gave stays";
    // The hook left this colour alone, so it holds the default, while the one it set keeps its own
    // value. Defaults fill only what is still unset.
    EXPECT_EQ(od_control.od_menu_title_col, 0x74);
    EXPECT_EQ(od_control.od_cur_attrib, -1);
    EXPECT_STREQ(od_control.od_sending_rip, "\xB4 Sending RIP File \xC3");
    EXPECT_EQ(od_control.od_com_tx_buf, 1024u);
    EXPECT_STREQ(od_control.od_config_filename, "door.cfg");
    EXPECT_TRUE(od_control.od_no_ra_codes);
    od_init();  // a second call changes nothing
    EXPECT_EQ(od_control.baud, 19200u);
}

TEST_F(SessionTest, TaskGivesTheNodeAndTheSerialLineCarriesTheOutput) {
    setenv("TASK", "7", 1);
    // Both sources name a node, and TASK's 7 wins over the configured 3.
    _node_number = 3;
    custom_serial_caller();
    od_init();
    EXPECT_EQ(od_control.od_node, 7);
    EXPECT_EQ(od_control.baud, 38400u);
    kit::tx_send(reinterpret_cast<const unsigned char*>("over the line"), 13);
    // tx_send only queues; the flush makes sure the bytes have gone to the pty before they are
    // looked for there.
    kit::tx_flush();
    EXPECT_EQ(read_master(), "over the line");
}

TEST_F(SessionTest, ACustomDropFileWithoutTimeGivesTheDayCutByMaximumDoorTime) {
    for (unsigned maxtime : {0u, 45u}) {
        SCOPED_TRACE(maxtime);
        kit::test_session_end();
        custom_serial_caller();
        // A time of 0 counts as not given and becomes a whole day, 24 times 60 or 1440 minutes. A
        // maximum of 45 then cuts that, while a maximum of 0 sets no limit.
        od_control.user_timelimit = 0;
        od_control.od_maxtime = maxtime;
        od_init();
        EXPECT_EQ(od_control.user_timelimit, maxtime ? 45 : 1440);
    }
}

TEST_F(SessionTest, OdExitDrainsChangesBackToTheFinalDirectoryAndEnds) {
    custom_serial_caller();
    od_init();
    // Static, so the array outlives the test body that hands it to _final_dir.
    static char final_dir[PATH_MAX];
    std::snprintf(final_dir, sizeof final_dir, "%s", home);
    _final_dir = final_dir;
    // Left unflushed on purpose: the three bytes reach the master only if od_exit drains the queue
    // before it ends.
    kit::tx_send(reinterpret_cast<const unsigned char*>("bye"), 3);
    try {
        od_exit(10, FALSE);
        // Without the exception this line is reached and the test fails, instead of passing with
        // no check made.
        FAIL() << "od_exit returned";
    } catch (const DoorExit& e) {
        EXPECT_EQ(e.errorlevel, 10);
    }
    EXPECT_EQ(read_master(), "bye");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, home);
    // od_exit has moved the process to the final directory, so this goes back to the scratch
    // directory before the fixture is taken down.
    EXPECT_EQ(chdir(dir.c_str()), 0);
}

// A sample drop file of the test data with some lines changed: line n becomes the text, and a
// cut (line n, no text) ends the file before line n.
struct LineEdit {
    // Counted from 1, as the error messages count them, so one is subtracted to index the vector.
    int line;
    const char* text;  // nullptr: the file ends before this line
};
std::string edited_sample(const std::string& sample, const std::vector<LineEdit>& edits) {
    std::ifstream in(std::string(TEST_DATA_DIR) + "/dropfiles/" + sample, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // The sample's line ends are removed here and put back for every line below, so an edit
        // gives only its text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    // A sample that cannot be opened yields no lines, and this names it.
    EXPECT_FALSE(lines.empty()) << sample;
    for (const LineEdit& e : edits) {
        if (!e.text) lines.resize(static_cast<std::size_t>(e.line - 1));
        else lines.at(static_cast<std::size_t>(e.line - 1)) = e.text;
    }
    std::string file;
    for (const std::string& line : lines) file += line + "\r\n";
    return file;
}

void write_file(const std::string& name, const std::string& bytes) {
    // The stream is a temporary and closes at the end of the statement, so the file is complete
    // before od_init reads it. Binary mode keeps the line ends as given.
    std::ofstream(name, std::ios::binary) << bytes;
}

struct LineCase {
    const char* what;
    // Sample and written name differ where the file on disk needs another one: DORINFO2.DEF is
    // written as DORINFO1.DEF.
    const char* sample;  // in the test data's dropfiles/
    const char* name;    // written as
    std::vector<LineEdit> edits;
    const char* message;  // the critical error; nullptr: a local session
};

// A caller's drop file whose line details cannot be used ends the start-up at once with a
// critical error that says where the file went wrong, as a missing one does: taken as local,
// the session would send nothing and a BBS without a terminal would wait for the inactivity
// limit. Whatever else the file holds, one that says the session is local is local.
TEST_F(SessionTest, ADropFileNamingNoUsableLineIsRefusedAndOneThatSaysLocalIsLocal) {
    // The refused files come first, then the local ones. The two halves mirror each other: a bad
    // speed that is refused for a remote caller is accepted once the port, connection type or
    // LOCAL word says the session is local. The escape byte of the second case appears as "?" in
    // the message, so a drop file cannot send control codes to the console.
    const LineCase cases[] = {
        {"a negative speed", "doorsys/DOOR.SYS", "DOOR.SYS", {{2, "-2400"}},
         "DOOR.SYS line 2 is \"-2400\", not the caller's line speed (0 for a local session)."},
        {"a speed of words, its control bytes not shown", "doorsys/DOOR.SYS", "DOOR.SYS", {{2, "\x1b[2Jfast"}},
         "DOOR.SYS line 2 is \"?[2Jfast\", not the caller's line speed (0 for a local session)."},
        {"a file cut after its port", "doorsys/DOOR.SYS", "DOOR.SYS", {{2, nullptr}},
         "DOOR.SYS ends before line 2, the caller's line speed (0 for a local session)."},
        {"DORINFO with a negative rate", "dorinfo/DORINFO2.DEF", "DORINFO1.DEF", {{5, "-38400 BAUD,N,8,1"}},
         "DORINFOn.DEF line 5 is \"-38400 BAUD,N,8,1\", not the caller's line speed (0 for a local session)."},
        {"DOOR32.SYS of a connection type it does not define", "door32/door32.sys", "DOOR32.SYS", {{1, "7"}},
         "DOOR32.SYS line 1 is \"7\", not a connection type (0 local, 1 serial, 2 telnet, 3 rlogin, 4 websocket)."},
        {"DOOR32.SYS of a telnet caller on standard I/O with a garbage rate", "door32/door32.sys", "DOOR32.SYS",
         {{2, "-1"}, {3, "n/a"}},
         "DOOR32.SYS line 3 is \"n/a\", not the caller's line speed (0 for a local session)."},
        {"CHAIN.TXT cut before its speed", "chaintxt/chain.txt", "CHAIN.TXT", {{20, nullptr}},
         "CHAIN.TXT ends before line 20, the caller's line speed (KB for a local session)."},
        {"CHAIN.TXT with a negative speed", "chaintxt/chain.txt", "CHAIN.TXT", {{20, "-1"}},
         "CHAIN.TXT line 20 is \"-1\", not the caller's line speed (KB for a local session)."},
        {"SFDOORS.DAT with a negative speed", "sfdoors/SFDOORS.DAT", "SFDOORS.DAT", {{5, "-28800"}},
         "SFDOORS.DAT line 5 is \"-28800\", not the caller's line speed (0 for a local session)."},
        {"CALLINFO.BBS of no known rate code and no port speed", "callinfo/CALLINFO.BBS", "CALLINFO.BBS",
         {{2, "9"}, {31, "?"}},
         "CALLINFO.BBS line 31 is \"?\", not the caller's line speed (LOCAL on line 28 for a local session)."},

        {"COM0:", "doorsys/DOOR.SYS", "DOOR.SYS", {{1, "COM0:"}}, nullptr},
        {"COM0: with a garbage speed", "doorsys/DOOR.SYS", "DOOR.SYS", {{1, "COM0"}, {2, "x"}}, nullptr},
        {"speed 0", "doorsys/DOOR.SYS", "DOOR.SYS", {{2, "0"}}, nullptr},
        {"DORINFO on COM0", "dorinfo/DORINFO2.DEF", "DORINFO1.DEF", {{4, "COM0"}, {5, "-1"}}, nullptr},
        {"DORINFO at 0 BAUD", "dorinfo/DORINFO2.DEF", "DORINFO1.DEF", {{5, "0 BAUD,N,8,1"}}, nullptr},
        {"DOOR32.SYS type 0, whatever its rate", "door32/door32.sys", "DOOR32.SYS", {{1, "0"}, {3, "n/a"}}, nullptr},
        {"DOOR32.SYS of a serial caller at 0", "door32/door32.sys", "DOOR32.SYS", {{1, "1"}, {2, "0"}, {3, "0"}},
         nullptr},
        {"CHAIN.TXT's KB", "chaintxt/chain.txt", "CHAIN.TXT", {{20, "KB"}}, nullptr},
        {"CHAIN.TXT's local console, cut before its speed", "chaintxt/chain.txt", "CHAIN.TXT",
         {{15, "0"}, {20, nullptr}}, nullptr},
        {"SFDOORS.DAT at 0", "sfdoors/SFDOORS.DAT", "SFDOORS.DAT", {{5, "0"}}, nullptr},
        {"CALLINFO.BBS's LOCAL, whatever its rates", "callinfo/CALLINFO.BBS", "CALLINFO.BBS",
         {{2, "9"}, {28, "LOCAL"}, {31, "?"}}, nullptr},
        {"CALLINFO.BBS's local rate code", "callinfo/CALLINFO.BBS", "CALLINFO.BBS", {{2, "5"}}, nullptr},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        kit::test_session_end();
        write_file(c.name, edited_sample(c.sample, c.edits));
        if (c.message) {
            std::string out;
            EXPECT_EQ(init_ends(out), 0);
            EXPECT_EQ(out, std::string("Critical Error [Door Kit]: ") + c.message + "\n");
            // The refusal comes before a line is made, so none may be left over.
            EXPECT_EQ(kit::line_current(), nullptr) << "no session was begun";
        } else {
            od_init();
            EXPECT_EQ(od_control.baud, 0u);
            ASSERT_NE(kit::line_current(), nullptr);
            // The local line has no descriptor to wait on and reports a negative one, which tells
            // it from a serial or socket line.
            EXPECT_LT(kit::line_current()->input_fd(), 0) << "the local line";
        }
        // Removed so that the next case, often of another format, finds only its own drop file.
        std::remove(c.name);
    }
}

// A BBS's own layout read through CustomFileLine: without a line speed it names no line for a
// remote caller, unless it says the session is local.
TEST_F(SessionTest, ACustomDropFileNeedsALineSpeedOrLocalMode) {
    // The file's lines pair off with the words in order: with "ModemBPS" then "UserName", the
    // first line is the rate and the second the caller.
    struct Case {
        const char* what;
        const char* words;  // CustomFileLine words, one a line
        const char* file;
        const char* message;  // nullptr: a local session
    };
    const Case cases[] = {
        {"no ModemBPS line", "UserName\nSecurity\n", "HARRIET VOLE\n50\n",
         "The custom drop file has no ModemBPS line, the caller's line speed (LocalMode Y for a local session)."},
        {"a ModemBPS line of no number", "UserName\nModemBPS\n", "HARRIET VOLE\nfast\n",
         "The custom drop file's ModemBPS line holds no line speed (0 for a local session)."},
        {"LocalMode", "UserName\nLocalMode\n", "HARRIET VOLE\nY\n", nullptr},
        {"a speed of 0", "ModemBPS\nUserName\n", "0\nHARRIET VOLE\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::test_session_end();
        std::string config = "CustomFileName CALLER.TXT\n";
        std::istringstream words(c.words);
        // Each word becomes a line of its own, so "UserName\nModemBPS\n" adds two CustomFileLine
        // entries after the file name.
        for (std::string word; std::getline(words, word);) config += "CustomFileLine " + word + "\n";
        write_file("CUSTOM.CFG", config);
        write_file("CALLER.TXT", c.file);
        od_control.od_config_file = option_config;
        od_control.od_config_filename = "CUSTOM.CFG";
        if (c.message) {
            std::string out;
            EXPECT_EQ(init_ends(out), 0);
            EXPECT_EQ(out, std::string("Critical Error [Door Kit]: ") + c.message + "\n");
        } else {
            od_init();
            EXPECT_EQ(od_control.baud, 0u);
            // The file holds the name in capitals. The start-up gives each word a single capital,
            // which also shows that the caller came from the file and is not the default sysop.
            EXPECT_STREQ(od_control.user_name, "Harriet Vole") << "the custom file's caller";
            ASSERT_NE(kit::line_current(), nullptr);
            EXPECT_LT(kit::line_current()->input_fd(), 0) << "the local line";
        }
    }
}

// The command line's rate (L:) is the rate of a line the drop file names without a usable one.
TEST_F(SessionTest, TheCommandLinesRateStandsInForAnUnusableOne) {
    // The drop file says only COM2, and the variable ties that port to the pty, so output read
    // from the master proves that the named line was opened.
    setenv("COM2", slave.c_str(), 1);
    write_file("DOOR.SYS", edited_sample("doorsys/DOOR.SYS", {{1, "COM2:"}, {2, "-5"}}));
    // Set before od_init, like an option already read from the command line. It supplies the
    // missing rate and leaves the port to the drop file.
    od_control.baud = 19200;  // L:19200
    od_init();
    EXPECT_EQ(od_control.baud, 19200u);
    kit::tx_send(reinterpret_cast<const unsigned char*>("on COM2"), 7);
    kit::tx_flush();
    EXPECT_EQ(read_master(), "on COM2");
}

}  // namespace
