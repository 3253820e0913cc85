// Custom drop files: a CustomFileName opens the BBS's own file, each CustomFileLine reads its
// next line into the session as its word says.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/config.h"
#include "door/doorkit.h"
#include "kit/session.h"
#include "tests/support/scratch_dir.h"

namespace {

class CustomFile : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = od_control;
        saved_node_ = _node_number;
        ASSERT_NO_FATAL_FAILURE(scratch_.make("qw_custom"));
        dir_ = scratch_.path();
        fresh();
    }
    // A session as the configuration reader meets it: empty, with the default word table.
    void fresh() {
        custom_file_close();
        od_control = od_control_t{};
        for (int i = 0; i < OD_CFG_LINES_COUNT; ++i)
            std::strcpy(od_control.od_cfg_lines[i], _config_lines[i]);
        std::strcpy(od_control.info_path, dir_.c_str());
        _node_number = -1;
    }
    void TearDown() override {
        custom_file_close();
        od_control = saved_;
        _node_number = saved_node_;
    }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // Opens a file of these lines and reads one line for each word.
    void describe(const std::string& text, const std::vector<const char*>& words) {
        write("CALLER.TXT", text);
        custom_file_name("CALLER.TXT");
        ASSERT_TRUE(custom_file_open());
        for (const char* word : words) custom_file_line(word);
        custom_file_close();
    }

    ScratchDir scratch_;
    std::string dir_;
    od_control_t saved_;
    int saved_node_ = 0;
};

TEST_F(CustomFile, OpeningGivesTheSessionItsStartingValues) {
    std::strcpy(od_control.user_name, "Somebody Else");
    od_control.user_security = 200;
    od_control.user_avatar = TRUE;
    od_control.user_rip = TRUE;
    od_control.user_timelimit = 60;
    describe("", {});
    EXPECT_EQ(od_control.od_info_type, DROP_CUSTOM);
    EXPECT_STREQ(od_control.user_name, "Unknown User");
    EXPECT_STREQ(od_control.user_location, "Unknown Location");
    EXPECT_EQ(od_control.user_security, 1);
    EXPECT_EQ(od_control.user_attribute, 6);
    EXPECT_EQ(od_control.user_screen_length, 23);
    EXPECT_EQ(od_control.user_ansi, TRUE);
    EXPECT_EQ(od_control.user_avatar, FALSE);
    EXPECT_EQ(od_control.user_rip, FALSE);
    EXPECT_EQ(od_control.od_page_pausing, TRUE);
    EXPECT_EQ(od_control.od_page_len, 15);
    EXPECT_EQ(od_control.user_timelimit, 0);
}

struct LineCase {
    std::string file;                 // the custom drop file
    std::vector<const char*> words;   // one CustomFileLine each
    std::function<std::string()> actual;
    const char* expected;
};

std::string num(long v) { return std::to_string(v); }

TEST_F(CustomFile, EachWordReadsItsLine) {
    const LineCase cases[] = {
        {"115200\n", {"ModemBPS"}, [] { return num(od_control.baud); }, "49664"},
        {"JOHN\nSMITH\n", {"UserFirstName", "UserLastName"},
         [] { return std::string(od_control.user_name); }, "John Smith"},
        {"jOHN o'REILLY  jr\n", {"username"}, [] { return std::string(od_control.user_name); },
         "John O'reilly  Jr"},
        {"JOHN\r\nSMITH\r\n", {"UserFirstName", "UserLastName"},
         [] { return std::string(od_control.user_name); }, "John Smith"},
        {"2\n", {"ComPort"}, [] { return num(od_control.port); }, "1"},
        {"COM3\n", {"ComPort"}, [] { return num(od_control.port); }, "2"},
        {"2\n", {"FossilPort"}, [] { return num(od_control.port); }, "2"},
        {"19200\nY\n", {"ModemBPS", "LocalMode"}, [] { return num(od_control.baud); }, "0"},
        {"19200\nN\n", {"ModemBPS", "LocalMode"}, [] { return num(od_control.baud); }, "19200"},
        {"quill FEATHER\n", {"Alias"}, [] { return std::string(od_control.user_handle); },
         "Quill Feather"},
        // Without a handle a post signed by handle carries the caller's name.
        {"JOHN SMITH\n", {"UserName"}, [] { return std::string(od_control.user_handle); },
         "John Smith"},
        {"JOHN SMITH\n  \n", {"UserName", "Alias"},
         [] { return std::string(od_control.user_handle); }, "John Smith"},
        {"", {}, [] { return std::string(od_control.user_handle); }, "Unknown User"},
        {"2\n", {"HoursLeft"}, [] { return num(od_control.user_timelimit); }, "120"},
        {"45\n", {"MinutesLeft"}, [] { return num(od_control.user_timelimit); }, "45"},
        {"1:30\n", {"MinutesLeft"}, [] { return num(od_control.user_timelimit); }, "90"},
        {"5430\n", {"SecondsLeft"}, [] { return num(od_control.user_timelimit); }, "90"},
        {"90:59\n", {"SecondsLeft"}, [] { return num(od_control.user_timelimit); }, "90"},
        {"1:30:59\n", {"SecondsLeft"}, [] { return num(od_control.user_timelimit); }, "90"},
        {"1\n30\n", {"HoursLeft", "MinutesLeft"}, [] { return num(od_control.user_timelimit); },
         "90"},
        {"N\n", {"ANSI"}, [] { return num(od_control.user_ansi); }, "0"},
        {"yes\n", {"AVATAR"}, [] { return num(od_control.user_avatar); }, "1"},
        {"1\n", {"RIP"}, [] { return num(od_control.user_rip); }, "1"},
        {"false\n", {"PagePausing"}, [] { return num(od_control.od_page_pausing); }, "0"},
        {"50\n", {"ScreenLength"}, [] { return num(od_control.user_screen_length); }, "50"},
        {"N\n", {"ScreenClearing"}, [] { return num(od_control.user_attribute); }, "4"},
        {"N\nY\n", {"ScreenClearing", "ScreenClearing"},
         [] { return num(od_control.user_attribute); }, "6"},
        {"250\n", {"Security"}, [] { return num(od_control.user_security); }, "250"},
        {"3\n", {"Node"}, [] { return num(_node_number); }, "3"},
        {"new YORK CITY\n", {"City"}, [] { return std::string(od_control.user_location); },
         "New York City"},
        {"JANE\nDOE\n", {"SysopFirstName", "SysopLastName"},
         [] { return std::string(od_control.sysop_name); }, "Jane Doe"},
        {"the OLD mill BBS\n", {"SystemName"}, [] { return std::string(od_control.system_name); },
         "the OLD mill BBS"},
        // Ignore and unknown words use up their line.
        {"x\ny\n250\n", {"Ignore", "Colour", "Security"},
         [] { return num(od_control.user_security); }, "250"},
        // The last line needs no line end; NUL bytes end the text.
        {"77", {"Security"}, [] { return num(od_control.user_security); }, "77"},
        {std::string("JO\0HN\nX\n", 8), {"UserName"},
         [] { return std::string(od_control.user_name); }, "Jo"},
    };
    for (const auto& c : cases) {
        fresh();
        describe(c.file, c.words);
        EXPECT_EQ(c.actual(), c.expected) << c.file << " / " << (c.words.empty() ? "" : c.words.front());
    }
}

TEST_F(CustomFile, LongLinesAndNamesAreCutToTheirFields) {
    const std::string long_name(300, 'a');
    describe(long_name + "\n" + long_name + "\n" + long_name + "\n42\n" + long_name + "\n",
             {"UserName", "City", "SystemName", "Security"});
    // Only 254 characters of a line are used; the rest of it is skipped, not read as a line.
    EXPECT_EQ(od_control.user_security, 42);
    EXPECT_EQ(std::string(od_control.user_name), "A" + std::string(33, 'a'));
    EXPECT_EQ(std::string(od_control.user_location), "A" + std::string(24, 'a'));
    EXPECT_EQ(std::string(od_control.system_name), std::string(39, 'a'));

    fresh();
    describe("ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH\nSMITH\n", {"UserFirstName", "UserLastName"});
    // A blank and as much of the last name as fits into 35 characters.
    EXPECT_EQ(std::string(od_control.user_name), "Abcdefghijklmnopqrstuvwxyzabcdefgh ");

    fresh();
    describe(std::string(38, 'J') + "\nDOE\n", {"SysopFirstName", "SysopLastName"});
    EXPECT_EQ(std::string(od_control.sysop_name), "J" + std::string(37, 'j') + " ");
}

TEST_F(CustomFile, LinesWithoutAnOpenFileChangeNothing) {
    write("CALLER.TXT", "250\n300\n");
    custom_file_line("Security");  // before any CustomFileName
    EXPECT_EQ(od_control.user_security, 0);
    EXPECT_NE(od_control.od_info_type, DROP_CUSTOM);

    custom_file_name("CALLER.TXT");
    custom_file_line("Security");
    custom_file_line("Security");
    EXPECT_EQ(od_control.user_security, 300);
    custom_file_line("Security");  // the file has ended
    od_control.user_security = 5;
    custom_file_line("Security");
    EXPECT_EQ(od_control.user_security, 5);
}

TEST_F(CustomFile, ASecondFileNameIsIgnored) {
    write("FIRST.TXT", "Harriet\nVole\n");
    write("SECOND.TXT", "Other\nCaller\n");
    custom_file_name("FIRST.TXT");
    custom_file_line("UserFirstName");
    od_control.user_security = 99;
    custom_file_name("SECOND.TXT");  // would reset the starting values if it opened
    custom_file_line("UserLastName");
    EXPECT_STREQ(od_control.user_name, "Harriet Vole");
    EXPECT_EQ(od_control.user_security, 99);
}

TEST_F(CustomFile, AFileThatIsNotThereOrALocalSessionHasNoEffect) {
    custom_file_name("MISSING.TXT");
    EXPECT_FALSE(custom_file_open());
    EXPECT_EQ(od_control.od_info_type, DROP_NONE);

    write("CALLER.TXT", "250\n");
    od_control.od_force_local = TRUE;  // LocalMode came earlier in the configuration
    custom_file_name("CALLER.TXT");
    EXPECT_FALSE(custom_file_open());
    EXPECT_EQ(od_control.od_info_type, DROP_NONE);
}

TEST_F(CustomFile, TheFileIsFoundWithoutRegardToCase) {
    write("caller.txt", "250\n");
    custom_file_name("CALLER.TXT");
    custom_file_line("Security");
    EXPECT_EQ(od_control.user_security, 250);
}

TEST(CustomFileNames, TonameCapitalisesEachWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"JOHN SMITH", "John Smith"}, {"john smith\n", "John Smith"}, {"", ""},
        {"  x", "  X"}, {"MARY-ANNE", "Mary-anne"}, {"a\tb", "A\tb"}, {"\n", ""},
    };
    for (const auto& [in, expected] : cases) {
        char name[40];
        std::strcpy(name, in);
        toname(name);
        EXPECT_STREQ(name, expected) << in;
    }
}

}  // namespace
