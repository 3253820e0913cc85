// Reading each drop-file format into od_control, from the samples in tests/data/dropfiles: the
// file named by info_path, and the same file found by searching its directory.

#include <string>

#include "kit/dropfile.h"
#include "tests/unit/dropfile_fixture.h"

namespace {

// One sample and what od_control must hold after it is read. A baud of 0 stands for a local caller
// in the tests below, so every remote sample here expects a real rate.
struct Expected {
    const char* dir;   // under tests/data/dropfiles
    const char* file;  // the drop file in it
    // The doorsys rows start at 1 and expect 2, which shows that a node in the file replaces this
    // one.
    int node_before;   // od_node as od_init set it
    const char* name;
    const char* handle;
    const char* location;
    int security, minutes;
    int ansi, avatar, rip, screen_length;
    // An attribute of -1 skips that check; extended is compared for every sample.
    int attribute, extended;  // user_attribute only checked where the file carries it
    unsigned baud;
    int port, node;
    const char* system;
    const char* sysop;
    char info_type;
};

void PrintTo(const Expected& e, std::ostream* os) { *os << e.dir << "/" << e.file; }

// Where a sample gives no separate handle, the row expects the handle to repeat the name, as in
// doorsys31 and qbbs. Empty strings for system, sysop or location mean that the field must stay
// empty, not that it goes unchecked.
const Expected kSamples[] = {
    {"dorinfo", "DORINFO2.DEF", 2, "HARRIET VOLE", "HARRIET VOLE", "MILLBROOK, VT", 50, 45, 1, 0, 0, 24, -1, 0, 38400, 0, 2,
     "LANTERN HARBOR BBS", "ARLO PENNICK", DROP_DORINFO},
    {"doorsys", "DOOR.SYS", 1, "Harriet Vole", "Quillfeather", "Millbrook, VT", 50, 45, 1, 0, 0, 24, -1, 0, 28800, 0, 2, "",
     "Arlo Pennick", DROP_DOORSYS},
    {"doorsys31", "DOOR.SYS", 1, "Harriet Vole", "Harriet Vole", "Millbrook, VT", 50, 45, 1, 0, 0, 24, -1, 0, 28800, 0, 2, "",
     "", DROP_DOORSYS},
    {"chaintxt", "chain.txt", 1, "Harriet Vole", "QUILLFEATHER", "", 50, 45, 1, 0, 0, 24, -1, 0, 28800, 0, 1,
     "Lantern Harbor BBS", "Arlo Pennick", DROP_CHAINTXT},
    {"sfdoors", "SFDOORS.DAT", 1, "Harriet Vole", "Harriet Vole", "Millbrook, VT", 50, 45, 1, 0, 0, 24, -1, 0, 28800, 0, 2,
     "", "", DROP_SFDOORS},
    {"callinfo", "CALLINFO.BBS", 1, "Harriet Vole", "Harriet Vole", "Millbrook, VT", 50, 45, 1, 0, 0, 24, -1, 0, 9600, 0, 2,
     "", "", DROP_CALLINFO},
    {"door32", "door32.sys", 1, "Harriet Vole", "Quillfeather", "", 50, 45, 1, 0, 0, 24, -1, 0, 38400, 0, 2, "", "",
     DROP_DOOR32},
    // EXITINFO.BBS beside DORINFO1.DEF: port, node, system and sysop from the text file, minutes
    // left too; the rest from the record, whose attribute byte says whether to clear the screen.
    {"ra2", "DORINFO1.DEF", 1, "Harriet Vole", "Quillfeather", "Millbrook, VT", 100, 45, 1, 1, 0, 25, 0x0C, 1, 28800, 0, 1,
     "Lantern Harbor BBS", "Arlo Pennick", DROP_EXITINFO},
    {"ra1", "DORINFO1.DEF", 1, "Harriet Vole", "Quillfeather", "Millbrook, VT", 80, 45, 1, 0, 0, 23, 0x0A, 1, 14400, 0, 1,
     "Lantern Harbor BBS", "Arlo Pennick", DROP_EXITINFO},
    {"qbbs", "DORINFO1.DEF", 1, "Harriet Vole", "Harriet Vole", "Millbrook, VT", 50, 45, 1, 0, 1, 24, 0x0A, 1, 9600, 0, 1,
     "Lantern Harbor BBS", "Arlo Pennick", DROP_EXITINFO},
    // Synchronet's record size: nothing past the security word is trusted (its screen length
    // and time fields hold junk in the sample).
    {"sbbs", "DORINFO1.DEF", 1, "HARRIET VOLE", "HARRIET VOLE", "MILLBROOK, VT", 60, 45, 1, 0, 0, 24, 0x08, 1, 38400, 0, 1,
     "LANTERN HARBOR BBS", "ARLO PENNICK", DROP_EXITINFO},
};

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one that DropFileTest already has.
class DropFileRead : public DropFileTest, public ::testing::WithParamInterface<std::tuple<Expected, bool>> {};

TEST_P(DropFileRead, FillsTheCallersFields) {
    // The bool picks the way in: false names the drop file itself, true names only its directory
    // and leaves the search to the reader.
    const auto& [e, by_directory] = GetParam();
    od_control.od_node = e.node_before;
    // The whole directory is copied, so an EXITINFO.BBS beside a DORINFO1.DEF comes along. The ra2
    // row then runs with an info_path of "ra2/DORINFO1.DEF" or plain "ra2", and both must give the
    // same fields.
    fs::copy(sample(e.dir), e.dir);  // into the current directory: a short info_path
    set_info_path(by_directory ? e.dir : std::string(e.dir) + "/" + e.file);
    kit::DropComm comm;
    ASSERT_TRUE(kit::dropfile_read(&comm));
    EXPECT_STREQ(od_control.user_name, e.name);
    EXPECT_STREQ(od_control.user_handle, e.handle);
    EXPECT_STREQ(od_control.user_location, e.location);
    EXPECT_EQ(od_control.user_security, e.security);
    EXPECT_EQ(od_control.user_timelimit, e.minutes);
    EXPECT_EQ(od_control.user_ansi, e.ansi);
    EXPECT_EQ(od_control.user_avatar, e.avatar);
    EXPECT_EQ(od_control.user_rip, e.rip);
    EXPECT_EQ(od_control.user_screen_length, e.screen_length);
    if (e.attribute >= 0) {
        // The cast keeps an attribute of 0x80 or more from turning negative where char is signed.
        EXPECT_EQ(static_cast<unsigned char>(od_control.user_attribute), e.attribute);
    }
    EXPECT_EQ(od_control.od_extended_info, e.extended);
    EXPECT_EQ(od_control.baud, e.baud);
    EXPECT_EQ(od_control.port, e.port);
    EXPECT_EQ(od_control.od_node, e.node);
    EXPECT_STREQ(od_control.system_name, e.system);
    EXPECT_STREQ(od_control.sysop_name, e.sysop);
    EXPECT_EQ(od_control.od_info_type, e.info_type);
}

// Combine pairs each of the 11 samples with both values of the bool, which gives 22 tests.
INSTANTIATE_TEST_SUITE_P(Samples, DropFileRead, ::testing::Combine(::testing::ValuesIn(kSamples), ::testing::Bool()),
                         [](const auto& info) {
                             // Test names must be unique and may hold only letters, digits and
                             // underscores. The file name would fail on both counts, since it has
                             // a dot and DORINFO1.DEF occurs in several rows; the directory gives
                             // names such as ra2_directory.
                             return std::string(std::get<0>(info.param).dir) +
                                    (std::get<1>(info.param) ? "_directory" : "_file");
                         });

TEST_F(DropFileTest, Door32GivesTheConnection) {
    struct Case {
        const char* type;
        const char* handle;
        kit::CommType comm;
        int expect_handle;
        unsigned baud;
    };
    // Type 0 makes the caller local, so the rate becomes 0 although the file says 38400. Type 3
    // gives no usable connection type, yet its handle 9 is still passed on. A socket with handle
    // -1 keeps its type.
    const Case cases[] = {
        {"0", "-1", kit::CommType::local, -1, 0},
        {"1", "4", kit::CommType::serial, 4, 38400},
        {"2", "7", kit::CommType::socket, 7, 38400},
        {"2", "-1", kit::CommType::socket, -1, 38400},
        {"3", "9", kit::CommType::none, 9, 38400},  // rlogin: not a telnet socket
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        write_file(scratch / "door32.sys", lines({c.type, c.handle, "38400", "HarborBBS 2.1", "57", "Harriet Vole",
                                                  "Quillfeather", "50", "45", "2", "3"}, "\n"));
        set_info_path((scratch / "door32.sys").string());
        kit::DropComm comm;
        ASSERT_TRUE(kit::dropfile_read(&comm));
        EXPECT_EQ(comm.type, c.comm);
        EXPECT_EQ(comm.handle, c.expect_handle);
        EXPECT_EQ(od_control.baud, c.baud);
        EXPECT_EQ(od_control.user_avatar, TRUE);  // emulation 2
        EXPECT_EQ(od_control.od_node, 3);
    }
}

TEST_F(DropFileTest, OtherFormatsGiveNoConnection) {
    fs::copy(sample("doorsys"), "doorsys");
    set_info_path("doorsys");
    // Starts from a socket on handle 5, so the test fails if the reader leaves the caller's struct
    // untouched when the format carries no connection.
    kit::DropComm comm{kit::CommType::socket, 5};
    ASSERT_TRUE(kit::dropfile_read(&comm));
    EXPECT_EQ(comm.type, kit::CommType::none);
    EXPECT_EQ(comm.handle, -1);
}

// DOOR.SYS line 39 (an ANSI terminal in no-graphics mode) next to line 20 (graphics mode):
// the caller's choice on line 20 stands; line 39 counts only where line 20 is left empty.
TEST_F(DropFileTest, DoorSysLine39OnlyStandsInForAnEmptyLine20) {
    struct Case {
        const char* line20;
        const char* line39;  // null: a 31-line file
        int ansi;
    };
    const Case cases[] = {
        {"GR", "N", 1}, {"NG", "Y", 0}, {"7E", "Y", 0}, {"", "Y", 1}, {"", "y", 1},
        {"", "N", 0},   {"", nullptr, 0}, {"NG", "N", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line20) + "/" + (c.line39 ? c.line39 : "31 lines"));
        std::string text;
        const int count = c.line39 ? 52 : 31;
        for (int n = 1; n <= count; ++n) {
            // Only the lines that matter get a value: port, rate, name, security, minutes and the
            // two graphics lines. The others are empty but must be there, since the reader goes by
            // line number.
            const char* v = n == 1 ? "COM1:" : n == 2 ? "38400" : n == 10 ? "Harriet Vole" : n == 15 ? "50"
                          : n == 19 ? "45" : n == 20 ? c.line20 : n == 39 ? c.line39 : "";
            text += std::string(v) + "\r\n";
        }
        // Cleared on each pass, or the ANSI flag set by one row could pass for the result of the
        // next.
        od_control = od_control_t{};
        od_control.od_node = 1;
        write_file(scratch / "DOOR.SYS", text);
        set_info_path((scratch / "DOOR.SYS").string());
        // A null pointer is allowed when the caller does not want the connection details.
        ASSERT_TRUE(kit::dropfile_read(nullptr));
        EXPECT_EQ(od_control.user_ansi, c.ansi);
        EXPECT_EQ(od_control.user_rip, 0);
        EXPECT_EQ(od_control.user_timelimit, 45);
    }
}

// Values the writers of each format are known to vary.
TEST_F(DropFileTest, WritersQuirks) {
    struct Case {
        const char* what;
        const char* name;
        std::string text;
        unsigned baud;
        int minutes, ansi, rip;
    };
    const Case cases[] = {
        {"DOOR.SYS local, WWIV's port without colon, RIP", "DOOR.SYS",
         lines({"COM0", "0", "8", "1", "38400", "Y", "N", "Y", "Y", "Harriet Vole", "Millbrook, VT", "", "", "", "50",
                "1", "03/14/24", "2700", "", "RIP"}),
         0, 45, 1, 1},
        {"DOOR.SYS 7E is plain text", "DOOR.SYS",
         lines({"COM2:", "2400", "7", "1", "N", "Y", "N", "Y", "Y", "Harriet Vole", "", "", "", "", "50", "1", "",
                "600", "10", "7E"}),
         2400, 10, 0, 0},
        {"DORINFO COM0 is local, RBBS graphics 2 is ANSI", "DORINFO1.DEF",
         lines({"BBS", "Arlo", "", "COM0", "0 BAUD,N,8,1", "0", "Harriet", "", "", "2", "50", "45", "-1"}), 0, 45, 1, 0},
        {"DORINFO bare rate", "DORINFO1.DEF",
         lines({"BBS", "Arlo", "", "COM1", "57600", "0", "Harriet", "", "", "0", "50", "45", "1"}), 57600, 45, 0, 0},
        {"DOOR32 seconds on line 9", "DOOR32.SYS",
         lines({"0", "-1", "38400", "BBS", "1", "Harriet", "Harriet", "50", "2700", "1", "1"}), 0, 45, 1, 0},
        {"CHAIN.TXT KB logon", "CHAIN.TXT",
         lines({"1", "H", "Harriet", "", "52", "F", "0", "", "80", "24", "50", "0", "0", "1", "1", "5400", "", "", "",
                "KB", "1"}),
         0, 90, 1, 0},
        {"CALLINFO local code", "CALLINFO.BBS",
         lines({"Harriet", "5", "", "50", "45", "MONO"}), 0, 45, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        od_control = od_control_t{};
        od_control.od_node = 1;
        // A rate that no row expects. The cleared struct would already hold 0, and the local rows
        // could then pass without the reader having set anything.
        od_control.baud = 12345;
        write_file(scratch / c.name, c.text);
        set_info_path((scratch / c.name).string());
        ASSERT_TRUE(kit::dropfile_read(nullptr));
        EXPECT_EQ(od_control.baud, c.baud);
        EXPECT_EQ(od_control.user_timelimit, c.minutes);
        EXPECT_EQ(od_control.user_ansi, c.ansi);
        EXPECT_EQ(od_control.user_rip, c.rip);
        // Each pass leaves the directory empty, so the next one finds its own drop file and no
        // other.
        fs::remove(scratch / c.name);
    }
}

}  // namespace

namespace {

// EXITINFO.BBS's rate word over DORINFO's 38400: a rate of 0 (written for telnet callers)
// leaves the caller remote at DORINFO's rate; DORINFO's COM0 stays local whatever the word.
TEST_F(DropFileTest, ExitinfoRateZeroLeavesTheCallerRemote) {
    const std::string record = read_file(sample("ra2/EXITINFO.BBS"));
    const std::string dorinfo = read_file(sample("ra2/DORINFO1.DEF"));
    std::string local = dorinfo;
    // Both names are four characters long, so nothing else in the file moves. If the sample lacked
    // COM1, find would return npos and replace would throw.
    local.replace(local.find("COM1"), 4, "COM0");
    struct Case {
        const char* what;
        // Refers to one of the two strings above, which outlive the table.
        const std::string& dorinfo;
        unsigned word;
        unsigned baud;
    };
    // The word counts only when it is not 0 and the caller is remote: 28800 replaces 38400, 0
    // leaves 38400, and with COM0 both words end in 0.
    const Case cases[] = {
        {"a rate", dorinfo, 28800, 28800},
        {"rate 0", dorinfo, 0, 38400},
        {"local, rate 0", local, 0, 0},
        {"local, a rate", local, 28800, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        od_control = od_control_t{};
        std::string bytes = record;
        // The rate is stored low byte first at the start of the record: 28800 is 0x7080, so byte 0
        // becomes 0x80 and byte 1 becomes 0x70.
        bytes[0] = static_cast<char>(c.word & 0xFF);
        bytes[1] = static_cast<char>(c.word >> 8);
        write_file(scratch / "DORINFO1.DEF", c.dorinfo);
        write_file(scratch / "EXITINFO.BBS", bytes);
        // Names the directory, so the reader has to find both files by itself.
        set_info_path(scratch.string());
        ASSERT_TRUE(kit::dropfile_read(nullptr));
        // The record still counts as read when its rate is passed over; only the rate falls back
        // to DORINFO.
        EXPECT_EQ(od_control.od_info_type, DROP_EXITINFO);
        EXPECT_EQ(od_control.baud, c.baud);
    }
}

}  // namespace
