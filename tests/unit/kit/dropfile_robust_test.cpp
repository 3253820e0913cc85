// Damaged drop files: truncated, overlong lines, empty, binary junk, huge. None may crash or
// overrun a field (the sanitizer build watches); each gives what could be read, or false.

#include <sys/stat.h>

#include <random>
#include <string>

#include "kit/dropfile.h"
#include "tests/unit/dropfile_fixture.h"

namespace {

// The same seed gives the same bytes on every run, so a failure can be repeated. n must be at
// least 1, because the first byte is overwritten.
std::string junk(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    s[0] = '\x01';  // never by chance a "COM" line or a number
    return s;
}

std::string door_sys(int count, const char* end = "\r\n") {
    static const char* const l[] = {"COM1:", "28800", "8", "2", "38400", "Y", "N", "Y", "Y", "Harriet Vole",
                                    "Millbrook, VT", "802-555-0142", "", "X", "50", "214", "03/14/24", "2700",
                                    "45", "GR", "24"};
    std::string s;
    for (int i = 0; i < count && i < 21; ++i) s += std::string(l[i]) + end;
    return s;
}

// Files that are not a drop file under a drop file's name: nothing is read.
TEST_F(DropFileTest, UnreadableFilesGiveFalse) {
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty DOOR.SYS", "DOOR.SYS", ""},
        {"empty DORINFO", "DORINFO1.DEF", ""},
        {"only line ends", "CHAIN.TXT", std::string(500, '\n')},
        {"junk DOOR.SYS", "DOOR.SYS", junk(5000, 1)},
        {"junk DORINFO", "DORINFO1.DEF", junk(5000, 2)},
        {"junk CHAIN.TXT", "CHAIN.TXT", junk(5000, 3)},
        {"junk SFDOORS.DAT", "SFDOORS.DAT", junk(5000, 4)},
        {"junk CALLINFO.BBS", "CALLINFO.BBS", junk(5000, 5)},
        {"junk DOOR32.SYS", "DOOR32.SYS", junk(5000, 6)},
        {"one huge line", "DORINFO1.DEF", std::string(8 << 20, 'C')},
        {"the six-line DOOR.SYS of another program", "DOOR.SYS",
         lines({"Harriet Vole", "1", "2400", "45", "G", "A"})},
        {"CALLINFO with a word where the port goes", "CALLINFO.BBS",
         lines({"Harriet", "3", "", "50", "45", "COLOR", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
                "", "", "", "", "", "", "REMOTE", "MODEM"})},
        {"DOOR32 with text for the handle", "DOOR32.SYS", lines({"2", "socket", "38400"})},
        {"DORINFO too short to tell", "DORINFO1.DEF", lines({"BBS", "Arlo", "Pennick"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(scratch / c.name, c.bytes);
        set_info_path((scratch / c.name).string());
        EXPECT_FALSE(kit::dropfile_read(nullptr));
        // A refused file must not leave its format behind in od_control either.
        EXPECT_EQ(od_control.od_info_type, DROP_NONE);
        fs::remove(scratch / c.name);
    }
}

// Something other than a file at a drop file's name (a FIFO no BBS writes, a directory) is
// not read: the door is not held at start-up waiting for a writer that never comes.
TEST_F(DropFileTest, NamesThatAreNoRegularFileGiveFalseAtOnce) {
    for (const char* name : {"DOOR.SYS", "DORINFO1.DEF", "CHAIN.TXT", "DOOR32.SYS", "EXITINFO.BBS"}) {
        for (const bool fifo : {true, false}) {
            SCOPED_TRACE(std::string(name) + (fifo ? " as a FIFO" : " as a directory"));
            const fs::path at = scratch / name;
            // Opening a FIFO to read normally blocks until something opens it to write, so a
            // reader that did this would hang here rather than fail.
            ASSERT_EQ(fifo ? mkfifo(at.c_str(), 0600) : mkdir(at.c_str(), 0700), 0);
            set_info_path(at.string());
            EXPECT_FALSE(kit::dropfile_read(nullptr));
            EXPECT_EQ(od_control.od_info_type, DROP_NONE);
            // Removes a FIFO or an empty directory alike; the second pass makes its directory at
            // the same path.
            fs::remove(at);
        }
    }
}

// Damaged but recognisable files: the values that are there, defaults for the rest.
TEST_F(DropFileTest, DamagedFilesGiveWhatCanBeRead) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* name;
        const char* location;
        int security, minutes;
    };
    const std::string long_line(100000, 'A');
    const std::string cut_name(35, 'A');
    const Case cases[] = {
        {"cut after the name", door_sys(10), "Harriet Vole", "", 7, 3},
        {"cut inside a line, no line end", door_sys(18) + "4", "Harriet Vole", "Millbrook, VT", 50, 4},
        {"seconds but no minutes", door_sys(18), "Harriet Vole", "Millbrook, VT", 50, 45},
        {"LF only", door_sys(21, "\n"), "Harriet Vole", "Millbrook, VT", 50, 45},
        {"a 100000-byte name", door_sys(9) + long_line + "\r\n" + "Millbrook, VT\r\n", cut_name.c_str(),
         "Millbrook, VT", 7, 3},
        {"stops at Ctrl-Z", door_sys(15) + "\x1A" + "214\r\n03/14/24\r\n2700\r\n45\r\n", "Harriet Vole",
         "Millbrook, VT", 50, 3},
        {"trailing blanks and tabs", "COM1:  \r\n28800\r\n8\r\n2\r\n38400\r\nY\r\nN\r\nY\r\nY\r\nHarriet Vole \t \r\n",
         "Harriet Vole", "", 7, 3},
        {"numbers out of range", door_sys(14) + "99999999999999999999999\r\n1\r\n\r\n\r\n-5\r\n", "Harriet Vole",
         "Millbrook, VT", 65535, 0},
        {"NUL bytes inside lines", door_sys(9) + std::string("Harr\0iet", 8) + "\r\nMill\0\r\n", "Harr", "Mill", 7, 3},
        {"a 20 MB tail of lines", door_sys(21) + std::string(20 << 20, '\n'), "Harriet Vole", "Millbrook, VT", 50, 45},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        od_control = od_control_t{};
        od_control.user_security = 7;  // what od_init had before the file was read
        od_control.user_timelimit = 3;
        write_file(scratch / "DOOR.SYS", c.bytes);
        set_info_path((scratch / "DOOR.SYS").string());
        ASSERT_TRUE(kit::dropfile_read(nullptr));
        EXPECT_STREQ(od_control.user_name, c.name);
        EXPECT_STREQ(od_control.user_location, c.location);
        EXPECT_EQ(od_control.user_security, c.security);
        EXPECT_EQ(od_control.user_timelimit, c.minutes);
    }
}

// Every field at its longest: cut to the field, always terminated.
TEST_F(DropFileTest, LongValuesAreCutToTheirFields) {
    // 300 characters are far more than any of the fields checked below can hold.
    const std::string l(300, 'x');
    write_file(scratch / "DORINFO1.DEF", lines({l.c_str(), l.c_str(), l.c_str(), "COM1", "2400", "0", l.c_str(),
                                                l.c_str(), l.c_str(), "1", "10", "20", "-1"}));
    set_info_path(scratch.string());
    ASSERT_TRUE(kit::dropfile_read(nullptr));
    // The conversion to std::string stops at the terminator, so comparing whole strings checks
    // both where the text was cut and that it was ended.
    EXPECT_EQ(std::string(od_control.system_name), std::string(39, 'x'));
    EXPECT_EQ(std::string(od_control.sysop_name), std::string(39, 'x'));
    EXPECT_EQ(std::string(od_control.user_name), std::string(35, 'x'));
    EXPECT_EQ(std::string(od_control.user_handle), std::string(35, 'x'));
    EXPECT_EQ(std::string(od_control.user_location), std::string(25, 'x'));
}

// An EXITINFO.BBS beside the DORINFO that is not a sound record leaves the DORINFO alone.
TEST_F(DropFileTest, BrokenExitinfoIsPassedOver) {
    std::string record = read_file(sample("ra2/EXITINFO.BBS"));
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string bad_name = record;
    // Overwrites the length byte in front of the name with 200. The text itself stays sound, so
    // only a check of the length can reject the record.
    bad_name[241] = static_cast<char>(200);
    std::string bad_city = record;
    // 26 is one more than the 25 characters a location may have, which tests the limit at its
    // edge.
    bad_city[277] = static_cast<char>(26);
    // The 300-byte cut still holds both length bytes, at 241 and 277, unchanged, so that record
    // must be refused for its size alone.
    const Case cases[] = {
        {"name longer than its field", bad_name},
        {"city longer than its field", bad_city},
        {"too short for a record", record.substr(0, 300)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        od_control = od_control_t{};
        // The copy from the last pass is still there, and without overwrite_existing the second
        // pass would throw.
        fs::copy_file(sample("ra2/DORINFO1.DEF"), scratch / "DORINFO1.DEF", fs::copy_options::overwrite_existing);
        write_file(scratch / "EXITINFO.BBS", c.bytes);
        set_info_path(scratch.string());
        ASSERT_TRUE(kit::dropfile_read(nullptr));
        // The type shows which file was used: DROP_EXITINFO would mean that the broken record had
        // been accepted.
        EXPECT_EQ(od_control.od_info_type, DROP_DORINFO);
        EXPECT_STREQ(od_control.user_name, "Harriet Vole");
        EXPECT_EQ(od_control.od_extended_info, FALSE);
    }
}

}  // namespace
