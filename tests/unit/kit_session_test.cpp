// Session start and end: od_init's critical errors, its contract with the configuration hook,
// the rest of start-up (node, rate, time limit, defaults, line) and od_exit's way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/config.h"
#include "door/doorkit.h"
#include "kit/kernel.h"
#include "kit/line.h"
#include "kit/session.h"
#include "tests/support/recording_line.h"
#include "tests/support/scratch_dir.h"

namespace {

// Drives od_init and od_exit against a real pseudo-terminal, whose slave end serves as the
// caller's serial port while the test reads the master end. The settings are globals, so SetUp
// ends any earlier session and clears a list of environment variables, and tests that loop over
// cases end the session before each one. With test_exit installed, ending the process shows up as
// a DoorExit exception that carries the errorlevel. The configuration tests plug a hook into
// od_control; config_hook calls od_init again from inside od_init.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        kit::test_session_end();
        for (const char* v : {"TASK", "RA", "QUICK", "PCB", "BBS", "COM1", "COM2"}) unsetenv(v);
        ASSERT_NE(getcwd(home, sizeof home), nullptr);
        ASSERT_NO_FATAL_FAILURE(scratch_.make_and_enter("kit_session"));
        dir = scratch_.path();
        test_exit::install();
        // O_NOCTTY keeps the terminal from becoming the test process's controlling one. The slave
        // is ready to be opened only after grantpt and unlockpt have succeeded, so its name is
        // fetched last.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
    }
    void TearDown() override {
        kit::test_session_end();
        test_exit::remove();
        close(master);
        unsetenv("TASK");
        unsetenv("COM2");
    }
    // od_init, expected to end the process; returns the errorlevel and what went to stdout.
    int init_ends(std::string& out) {
        testing::internal::CaptureStdout();
        // Stays -1 if od_init returns normally; starting from 0 would hide that, since 0 is the
        // errorlevel the callers expect.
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
        od_control.baud = 38400;
        std::snprintf(od_control.od_serial_device, sizeof od_control.od_serial_device, "%s",
                      slave.c_str());
    }
    std::string read_master() {
        std::string got;
        char buf[256];
        pollfd p{master, POLLIN, 0};
        // Reading ends after 200 ms without data, so the text may arrive in several pieces. A read
        // of zero or less also ends it, as can happen once the slave side is closed.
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
    // Extra slashes in a path do not change what it names, so padding after "/dev" stretches the
    // slave's path to exactly 79 characters. A name such as /dev/pts/3, 10 long, gets 69 of them.
    // The 0 added below then makes an 80-character path that names something else.
    too_long.insert(4, std::string(79 - slave.size(), '/'));
    ASSERT_EQ(too_long.size(), 79u);
    too_long += "0";
    const Case cases[] = {
        {"", too_long.c_str(), 1, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"/dev/null", nullptr, 0, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"/nonexistent/ttyS7", nullptr, 0, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"", "/dev/null", 1, "Critical Error [Door Kit]: No UART at specified port address.\n"},
        {"", nullptr, 1, "Critical Error [Door Kit]: Serial port address unknown.\n"},
    };
    // With an empty device, start-up looks to the environment, where port 1 goes with COM2. If
    // that is unset too there is no address at all, hence the different last message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        kit::test_session_end();
        od_control.od_info_type = DROP_CUSTOM;
        od_control.baud = 2400;
        od_control.port = c.port;
        std::snprintf(od_control.od_serial_device, sizeof od_control.od_serial_device, "%s", c.device);
        if (c.com2) setenv("COM2", c.com2, 1);
        else unsetenv("COM2");
        std::string out;
        EXPECT_EQ(init_ends(out), 0);
        EXPECT_EQ(out, c.message);
    }
}

TEST_F(SessionTest, LocalModeNeedsNoDropFileAndMakesTheSysopTheCaller) {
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
    // The first two files differ only in order: when LocalMode is read first, the name is not yet
    // known, so the caller's name cannot be settled for good at that line. The third gives no name
    // and falls back to Sysop.
    for (const Case& c : {Case{"LocalMode\nSysopName Jane Doe\n", "Jane Doe"},
                          Case{"SysopName Jane Doe\nLocalMode\n", "Jane Doe"},
                          Case{"LocalMode\n", "Sysop"}}) {
        SCOPED_TRACE(c.file);
        kit::test_session_end();
        std::FILE* f = std::fopen("LOCAL.CFG", "w");
        ASSERT_NE(f, nullptr);
        std::fputs(c.file, f);
        std::fclose(f);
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
HookSeen seen;

void config_hook() {
    // The first entry stands for each table; a non-empty one shows that od_init fills them before
    // it calls the hook.
    seen.tables_filled = od_control.od_cfg_text[0][0] != 0 && od_control.od_colour_names[0][0] != 0 &&
                         od_control.od_cfg_lines[0][0] != 0;
    seen.forced_bps = _forced_bps;
    // Under _is_callback the nested od_init must return without starting a session, which the
    // absence of a current line shows. The flag is cleared again so that the real call below is
    // not cut short as well.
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
    // Under _called_from_config od_init carries out the rest of start-up with the values just set,
    // so they must all be in place before this call. The inactivity is read only after it, to see
    // the 5 turned into 200.
    _called_from_config = TRUE;
    od_init();
    _called_from_config = FALSE;
    seen.inactivity_after_start = od_control.od_inactivity;
}

TEST_F(SessionTest, TheConfigurationHookDoesTheRestOfStartUpThroughOdInit) {
    seen = HookSeen{};
    seen.slave = slave;
    od_control.od_config_file = config_hook;
    od_control.baud = 57600;  // the command line's L:
    od_init();
    EXPECT_TRUE(seen.tables_filled);
    EXPECT_EQ(seen.forced_bps, 57600u) << "a nonzero baud is copied before the hook";
    EXPECT_TRUE(seen.callback_returned_at_once);
    EXPECT_EQ(seen.inactivity_after_start, 200u) << "start-up sets it whatever the field held";
    EXPECT_EQ(od_control.baud, 19200u) << "the configured rate wins";
    EXPECT_EQ(od_control.od_node, 3);
    // The caller has 90 minutes and the maximum is 30, so 30 remain and the other 60 are recorded
    // in od_maxtime_deduction.
    EXPECT_EQ(od_control.user_timelimit, 30);
    EXPECT_EQ(od_control.od_maxtime_deduction, 60u);
    EXPECT_EQ(od_control.od_list_name_col, 0x01) << "a colour the file gave stays";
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
    // TASK must win over _node_number: they are set to 7 and 3, so the node shows which one was
    // used.
    setenv("TASK", "7", 1);
    _node_number = 3;
    custom_serial_caller();
    od_init();
    EXPECT_EQ(od_control.od_node, 7);
    EXPECT_EQ(od_control.baud, 38400u);
    kit::tx_send(reinterpret_cast<const unsigned char*>("over the line"), 13);
    kit::tx_flush();
    EXPECT_EQ(read_master(), "over the line");
}

TEST_F(SessionTest, ACustomDropFileWithoutTimeGivesTheDayCutByMaximumDoorTime) {
    // Zero means no maximum, so a caller without a time limit gets 1440 minutes, a whole day; a
    // maximum of 45 cuts that to 45.
    for (unsigned maxtime : {0u, 45u}) {
        SCOPED_TRACE(maxtime);
        kit::test_session_end();
        custom_serial_caller();
        od_control.user_timelimit = 0;
        od_control.od_maxtime = maxtime;
        od_init();
        EXPECT_EQ(od_control.user_timelimit, maxtime ? 45 : 1440);
    }
}

TEST_F(SessionTest, OdExitDrainsChangesBackToTheFinalDirectoryAndEnds) {
    custom_serial_caller();
    od_init();
    // Static storage lets the path outlive the test body, as TearDown still has to end the session
    // after _final_dir was pointed at it.
    static char final_dir[PATH_MAX];
    std::snprintf(final_dir, sizeof final_dir, "%s", home);
    _final_dir = final_dir;
    // No tx_flush follows, so "bye" reaches the master only if od_exit drains the buffer on its
    // way out.
    kit::tx_send(reinterpret_cast<const unsigned char*>("bye"), 3);
    try {
        od_exit(10, FALSE);
        FAIL() << "od_exit returned";
    } catch (const DoorExit& e) {
        EXPECT_EQ(e.errorlevel, 10);
    }
    EXPECT_EQ(read_master(), "bye");
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_STREQ(cwd, home);
    EXPECT_EQ(chdir(dir.c_str()), 0);
}

}  // namespace
