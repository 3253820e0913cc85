// The configuration file as the reader takes it: line cutting, keywords and values, the kit's
// keywords and their fields, the weekday rule, the file name, DoorDir and damaged files.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "door/config.h"
#include "door/doorkit.h"
#include "kit/session.h"
#include "tests/support/door_test.h"
#include "tests/support/scratch_dir.h"

namespace {

using Calls = std::vector<std::pair<std::string, std::string>>;
// What the hook was given, in file order. The hook is a plain function with no context argument,
// so its record lives outside the fixture. A test that reads several files and compares the record
// empties it before each.
Calls hook_calls;
bool hook_saw_callback_flags = false;

void record_hook(char* keyword, char* options) {
    hook_calls.emplace_back(keyword, options);
    // Each call overwrites the flag, so after a run it speaks for the last call alone.
    hook_saw_callback_flags = _is_callback == TRUE && _called_from_config == FALSE;
}

// Empty when the directory cannot be told, which matches no path a test expects.
std::string cwd() {
    char buf[PATH_MAX];
    return getcwd(buf, sizeof buf) != nullptr ? buf : "";
}

// A session whose current directory is a fresh directory holding the configuration file.
class ConfigFile : public DoorTest {
protected:
    // fresh_session() calls DoorTest's own SetUp and TearDown by name, not these overrides. A test
    // that opens a new session midway therefore keeps its scratch directory, the files in it and
    // the hook's record.
    void SetUp() override {
        DoorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(scratch_.make_and_enter("qw_config"));
        dir_ = scratch_.path();
        hook_calls.clear();
        hook_saw_callback_flags = false;
        // A fixed day keeps the paging-hours keywords from depending on when the tests run; Sunday
        // counts as 0.
        config_set_weekday(1);  // a Monday
    }
    void TearDown() override {
        config_set_weekday(-1);
        DoorTest::TearDown();
    }
    void write(const std::string& name, const std::string& text) {
        // Binary, so that carriage returns, NUL bytes and a missing last line end reach the reader
        // just as the test wrote them. The stream is a temporary: it closes at the end of the
        // statement, before the file is read.
        std::ofstream(dir_ + "/" + name, std::ios::binary) << text;
    }
    // Reads a QUIPWALL.CFG of this text as the door's start-up does.
    void run(const std::string& text, const char* name = "QUIPWALL.CFG") {
        // The file on disk has this name whatever the reader is told to open; the test of fallback
        // names relies on the difference.
        write("QUIPWALL.CFG", text);
        od_control.od_config_filename = name;
        od_control.od_config_function = record_hook;
        option_config();
    }
    ScratchDir scratch_;
    std::string dir_;
};

// One file's text and the hook calls it must cause, in order. An empty list means the hook must
// not be called at all.
struct HookCase {
    std::string file;
    Calls expected;
};

TEST_F(ConfigFile, UnknownKeywordsReachTheHookUpperCasedWithTheirTrimmedValue) {
    // The hook gets the first 32 characters: the 26 capitals, then a to f in upper case.
    const std::string long_keyword = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn";  // 40 characters
    // 256 characters, then 44 more on the same line: two lines for the reader.
    const std::string piece1 = "LONGKEY " + std::string(248, 'a');
    // The cut must fall exactly between the pieces. A reader that took 255 characters would find
    // aTAILKEY at the start of the second line, and one that took 257 would find AILKEY.
    const std::string piece2 = "TAILKEY " + std::string(36, 'b');
    // Blanks inside a value are kept; those around it are dropped. A NUL or a lone carriage return
    // ends what is read of its line, but the next line is read as usual. The length 18 is given
    // because a string made from the literal alone would stop at the NUL, after "KEY va".
    const HookCase cases[] = {
        {"maxmessages 5\n", {{"MAXMESSAGES", "5"}}},
        {"   NoPost \t  10  \t \n", {{"NOPOST", "10"}}},
        {"Greeting  Hello,   World  \n", {{"GREETING", "Hello,   World"}}},
        {"ALONE\n", {{"ALONE", ""}}},
        {"Tag value ; the rest is a comment\n", {{"TAG", "value"}}},
        {"; a comment\n\n   \n\t\n;\n", {}},
        {long_keyword + " v\n", {{"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEF", "v"}}},
        {piece1 + piece2 + "\n", {{"LONGKEY", std::string(248, 'a')}, {"TAILKEY", std::string(36, 'b')}}},
        {"first 1\r\nsecond 2\r\n", {{"FIRST", "1"}, {"SECOND", "2"}}},
        {"no final line end", {{"NO", "final line end"}}},
        {std::string("KEY va\0lue\nNEXT 1\n", 18), {{"KEY", "va"}, {"NEXT", "1"}}},
        {"a\rhidden\nb\n", {{"A", ""}, {"B", ""}}},
        // The kit's own keywords, in any case, are not passed on.
        {"NoFossil\nnode 3\nMAXIMUMDOORTIME 20\nCallerCharset UTF-8\nConnectAddress 10.0.0.5\n", {}},
    };
    for (const auto& c : cases) {
        hook_calls.clear();
        run(c.file);
        EXPECT_EQ(hook_calls, c.expected) << c.file;
    }
    // The last case calls no hook, so this flag was set by the case before it.
    EXPECT_TRUE(hook_saw_callback_flags);
    EXPECT_EQ(_is_callback, FALSE);
    EXPECT_EQ(_called_from_config, FALSE);
}

// The field is read through a function because the table is built before any file is read; a plain
// value there would be the one from before the run.
struct FieldCase {
    std::string line;
    std::function<long long()> actual;
    long long expected;
};

TEST_F(ConfigFile, KitKeywordsSetTheirFields) {
    const auto& c = od_control;
    // SerialPort and PageDuration come out with their low eight bits: 257 - 256 = 1 and 300 - 256
    // = 44. InactivityTimeout takes 1 to 32767, and anything else gives 200, even after a good
    // line. 65537 and 4294967297 would both pass as 1 if cut to 16 or 32 bits before the check. An
    // unknown character set gives CP437 but leaves the probe on, while CP437 by name turns it off.
    // The NoFIFO line under LeanOutput stands for a file that does not mention LeanOutput.
    const FieldCase cases[] = {
        {"NoFossil ; drive the port directly", [&] { return c.od_no_fossil; }, TRUE},
        {"NOFOSSIL", [&] { return c.od_no_fossil; }, TRUE},
        {"Node 7", [] { return _node_number; }, 7},
        {"MaximumDoorTime 30 minutes", [&] { return c.od_maxtime; }, 30},
        {"DisableLogging", [&] { return c.od_logfile_disable; }, TRUE},
        {"SwappingDisable", [&] { return c.od_swapping_disable; }, TRUE},
        {"SwappingNoEMS", [&] { return c.od_swapping_noems; }, TRUE},
        {"LockedBPS 115200", [] { return _forced_bps; }, 115200},
        {"SerialPort COM2", [] { return _forced_port; }, 2},
        {"SerialPort 257", [] { return _forced_port; }, 1},
        {"InactivityTimeout 0", [&] { return c.od_inactivity; }, 200},
        {"InactivityTimeout 1", [&] { return c.od_inactivity; }, 1},
        {"InactivityTimeout -1", [&] { return c.od_inactivity; }, 200},
        {"InactivityTimeout 65537", [&] { return c.od_inactivity; }, 200},
        {"InactivityTimeout 4294967297", [&] { return c.od_inactivity; }, 200},
        {"InactivityTimeout 99999999999999999999999999", [&] { return c.od_inactivity; }, 200},
        {"InactivityTimeout 120 seconds", [&] { return c.od_inactivity; }, 120},
        {"InactivityTimeout 300", [&] { return c.od_inactivity; }, 300},
        {"InactivityTimeout 32767", [&] { return c.od_inactivity; }, 32767},
        {"InactivityTimeout 32768", [&] { return c.od_inactivity; }, 200},
        {"InactivityTimeout 300\nInactivityTimeout 0", [&] { return c.od_inactivity; }, 200},
        {"PageDuration 20", [&] { return c.od_page_len; }, 20},
        {"PageDuration 300", [&] { return c.od_page_len; }, 44},
        {"PortAddress 2F8", [&] { return c.od_com_address; }, 0x2F8},
        {"PortIRQ 5", [&] { return c.od_com_irq; }, 5},
        {"ReceiveBuffer 512", [&] { return c.od_com_rx_buf; }, 512},
        {"TransmitBuffer 2048", [&] { return c.od_com_tx_buf; }, 2048},
        {"LocalMode", [&] { return c.od_force_local; }, TRUE},
        {"NoFIFO", [&] { return c.od_com_no_fifo; }, TRUE},
        {"FIFOTriggerSize 14", [&] { return c.od_com_fifo_trigger; }, 14},
        {"ChatUserColour bright yellow", [&] { return c.od_chat_colour2; }, 0x0E},
        {"PopupMenuTitleColour red white", [&] { return c.od_menu_title_col; }, 0x74},
        {"CallerCharset UTF-8", [&] { return c.od_caller_charset; }, CHARSET_UTF8},
        {"callercharset utf8", [&] { return c.od_caller_charset; }, CHARSET_UTF8},
        {"CallerCharset CP437", [&] { return c.od_caller_charset; }, CHARSET_CP437},
        {"CallerCharset UTF-16", [&] { return c.od_caller_charset; }, CHARSET_CP437},
        {"CallerCharset cp437", [&] { return c.od_no_charset_probe; }, TRUE},
        {"CallerCharset UTF-16", [&] { return c.od_no_charset_probe; }, FALSE},
        {"CallerCharset UTF-8", [&] { return c.od_no_charset_probe; }, FALSE},
        // On by default; No, Off, False or 0 turns it off, and the last line wins.
        {"NoFIFO", [&] { return c.od_lean_output; }, TRUE},
        {"LeanOutput No", [&] { return c.od_lean_output; }, FALSE},
        {"leanoutput off", [&] { return c.od_lean_output; }, FALSE},
        {"LeanOutput False", [&] { return c.od_lean_output; }, FALSE},
        {"LeanOutput 0", [&] { return c.od_lean_output; }, FALSE},
        {"LeanOutput No\nLeanOutput", [&] { return c.od_lean_output; }, TRUE},
        {"LeanOutput No\nleanoutput On", [&] { return c.od_lean_output; }, TRUE},
        {"LeanOutput No\nLeanOutput Yes", [&] { return c.od_lean_output; }, TRUE},
    };
    for (const auto& fc : cases) {
        // Without a new session a case could pass on what an earlier one left: NOFOSSIL comes
        // straight after NoFossil and expects the same TRUE.
        fresh_session();
        run(fc.line + "\n");
        EXPECT_EQ(fc.actual(), fc.expected) << fc.line;
    }
}

TEST_F(ConfigFile, TheCommandLinesUtf8OutlivesCp437InTheFile) {
    od_control.od_caller_charset = CHARSET_UTF8;  // as the word UTF8 leaves it
    // In a session where nothing was set before, this line gives CHARSET_CP437, so the result
    // below comes from the value already in the field.
    run("CallerCharset CP437\n");
    EXPECT_EQ(od_control.od_caller_charset, CHARSET_UTF8);
}

// Each ConnectAddress line names one more address for a connect-back start, up to four; one
// too long for its field, and a fifth, are not taken.
TEST_F(ConfigFile, ConnectAddressLinesNameUpToFourAddresses) {
    run("ConnectAddress 192.0.2.2\nconnectaddress  fd00::2 \nCONNECTADDRESS " + std::string(48, '1') +
        "\nConnectAddress 10.0.0.3\nConnectAddress 10.0.0.4\nConnectAddress 10.0.0.5\n");
    const auto& allow = od_control.od_connect_allow;
    EXPECT_STREQ(allow[0], "192.0.2.2");
    EXPECT_STREQ(allow[1], "fd00::2");
    EXPECT_STREQ(allow[2], "10.0.0.3");
    EXPECT_STREQ(allow[3], "10.0.0.4");
}

TEST_F(ConfigFile, EachColourKeywordSetsItsOwnField) {
    // Pointers to members name a field without tying it to a moment, so the same table reads both
    // the copy taken before the run and the session after it.
    const std::pair<const char*, unsigned char od_control_t::*> cases[] = {
        {"ChatUserColour", &od_control_t::od_chat_colour2},
        {"ChatSysopColour", &od_control_t::od_chat_colour1},
        {"FileListTitleColour", &od_control_t::od_list_title_col},
        {"FileListNameColour", &od_control_t::od_list_name_col},
        {"FileListSizeColour", &od_control_t::od_list_size_col},
        {"FileListDescriptionColour", &od_control_t::od_list_comment_col},
        {"FileListOfflineColour", &od_control_t::od_list_offline_col},
        {"PagePromptColour", &od_control_t::od_continue_col},
        {"PopupMenuTitleColour", &od_control_t::od_menu_title_col},
        {"PopupMenuBorderColour", &od_control_t::od_menu_border_col},
        {"PopupMenuTextColour", &od_control_t::od_menu_text_col},
        {"PopupMenuKeyColour", &od_control_t::od_menu_key_col},
        {"PopupMenuHighlightColour", &od_control_t::od_menu_highlight_col},
        {"PopupMenuHighKeyColour", &od_control_t::od_menu_highkey_col},
    };
    for (const auto& [keyword, field] : cases) {
        fresh_session();
        // A copy, taken after the new session has set its defaults and before the file changes
        // anything.
        const od_control_t before = od_control;
        run(std::string(keyword) + " flashing green magenta\n");
        // Flashing is 0x80, magenta as the background 5 in the high digit, green as the foreground
        // 2 in the low one: 0x80 + 0x50 + 0x02 = 0xD2.
        EXPECT_EQ(od_control.*field, 0xD2) << keyword;
        for (const auto& [other, other_field] : cases) {
            // Every other colour must be as it was, which catches a keyword that also writes to
            // another's field.
            if (other_field == field) continue;
            EXPECT_EQ(od_control.*other_field, before.*other_field) << keyword << " changed " << other;
        }
    }
}

TEST_F(ConfigFile, TextValuesAreCutToTheirFields) {
    // Longer than any of the fields it is given to, so each shows its own limit: 79 characters for
    // the log file and the swapping directory, 32 for the personality.
    const std::string long_text(100, 'x');
    run("SysopName    Jane Doe   \n"
        "SystemName " + std::string(50, 's') + "\n"
        "BBSDir " + long_text + "\n"
        "LogFileName " + long_text + "\n"
        "SwappingDir " + long_text + "\n"
        "Personality " + long_text + "\n");
    EXPECT_STREQ(od_control.sysop_name, "Jane Doe");
    EXPECT_EQ(std::string(od_control.system_name), std::string(39, 's'));
    EXPECT_STREQ(od_control.info_path, "") << "a directory cut short is another directory";
    EXPECT_EQ(std::string(od_control.od_logfile_name), std::string(79, 'x'));
    EXPECT_EQ(std::string(od_control.od_swapping_path), std::string(79, 'x'));
    EXPECT_EQ(std::string(_desired_personality), std::string(32, 'x'));
}

// BBSDir and DoorDir name directories: one cut to fit its field would name another (the
// wall file of another door), so a value that does not fit is not taken.
TEST_F(ConfigFile, DirectoriesThatDoNotFitAreNotTaken) {
    // 59 characters with the slash, the longest BBSDir taken; the x added below makes 60.
    const std::string fits59 = "/" + std::string(58, 'b');
    // A value already in place shows that a refused directory leaves the field alone and does not
    // blank it.
    std::strcpy(od_control.info_path, "/bbs/node1/DOOR.SYS");  // from the command line
    run("BBSDir " + fits59 + "x\n");
    EXPECT_STREQ(od_control.info_path, "/bbs/node1/DOOR.SYS");
    fresh_session();
    run("BBSDir " + fits59 + "\n");
    EXPECT_EQ(std::string(od_control.info_path), fits59);

    // DoorDir: 79 characters fit (a trailing backslash is dropped first), 80 do not.
    std::string door = dir_ + "/";
    // Pads the path to exactly 79 characters. The scratch path with its slash must be shorter than
    // that for the subtraction to hold.
    door += std::string(79 - door.size(), 'd');
    std::filesystem::create_directory(door);
    // Both directories exist, so the 80-character one can only be refused for its length. Were it
    // cut to 79 instead, the reader would move into the other directory and the check of cwd()
    // would show it.
    std::filesystem::create_directory(door + "e");
    for (const auto& [value, where] : {std::pair{door + "\\", door}, std::pair{door + "e", dir_}}) {
        fresh_session();
        run("DoorDir " + value + "\n");
        EXPECT_EQ(cwd(), where) << value;
        // The way back is set only when the directory was really changed.
        EXPECT_EQ(_final_dir != nullptr, where != dir_);
        // The reader looks for QUIPWALL.CFG in the current directory, so the next case must start
        // from the scratch directory again.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
}

// start and end are minutes after midnight: 8:30 is 8 * 60 + 30 = 510.
struct PagingCase {
    int weekday;
    const char* line;
    unsigned start, end;
};

TEST_F(ConfigFile, OnlyTodaysPagingHoursCount) {
    // A colon, a dot or a comma may part hours from minutes, so 18,45 is 18 * 60 + 45 = 1125, and
    // an hour may stand alone. A missing time counts as 0. A line for another day leaves 1440, a
    // whole day's minutes, in both fields, and does not disturb today's line after it.
    const PagingCase cases[] = {
        {1, "MondayPagingHours 8:30 22:00", 510, 1320},
        {1, "TuesdayPagingHours 8:30 22:00", 1440, 1440},
        {0, "SundayPagingHours 12.15 18,45", 735, 1125},
        {6, "SaturdayPagingHours 9:00", 540, 0},
        {6, "saturdaypaginghours", 0, 0},
        {3, "WednesdayPagingHours 10 16", 600, 960},
        {3, "MondayPagingHours 1:00 2:00\nWednesdayPagingHours 9:00 17:30", 540, 1050},
    };
    for (const auto& c : cases) {
        fresh_session();
        // Set before run(), since the lines of other days are passed over while the file is read.
        config_set_weekday(c.weekday);
        run(std::string(c.line) + "\n");
        EXPECT_EQ(od_control.od_pagestartmin, c.start) << c.line;
        EXPECT_EQ(od_control.od_pageendmin, c.end) << c.line;
    }
}

TEST_F(ConfigFile, AMissingFileLeavesEverythingAsItWas) {
    std::remove("QUIPWALL.CFG");
    // run() would write the file, so its other steps are done here by hand.
    od_control.od_config_filename = "QUIPWALL.CFG";
    od_control.od_config_function = record_hook;
    option_config();
    EXPECT_EQ(od_control.od_error, ERR_FILEOPEN);
    EXPECT_TRUE(hook_calls.empty());
    // 200 and 255 are what these hold when no line has set them.
    EXPECT_EQ(od_control.od_inactivity, 200u);
    EXPECT_EQ(_forced_port, 255);
    EXPECT_EQ(cwd(), dir_);
}

TEST_F(ConfigFile, ANameWithADirectoryFallsBackToTheBareName) {
    // The file on disk is QUIPWALL.CFG in the current directory each time. It is found by dropping
    // everything up to the last backslash, colon or slash, and in the last case by matching the
    // name without regard to case.
    for (const char* name : {"D:\\DOORS\\QUIPWALL.CFG", "D:QUIPWALL.CFG", "/no/such/dir/QUIPWALL.CFG",
                             "quipwall.cfg"}) {
        hook_calls.clear();
        run("MAXMESSAGES 4\n", name);
        EXPECT_EQ(hook_calls, (Calls{{"MAXMESSAGES", "4"}})) << name;
    }
    // Without a name the reader looks for door.cfg.
    hook_calls.clear();
    // QUIPWALL.CFG from the loop is still there; the different keyword tells which of the two
    // files was read.
    write("door.cfg", "FROMDOORCFG 1\n");
    od_control.od_config_filename = nullptr;
    od_control.od_config_function = record_hook;
    option_config();
    EXPECT_EQ(hook_calls, (Calls{{"FROMDOORCFG", "1"}}));
}

TEST_F(ConfigFile, DoorDirChangesDirectoryAfterStartUpAndKeepsTheWayBack) {
    std::filesystem::create_directory(dir_ + "/door");
    // A DOS-style value with a trailing backslash.
    std::string value = dir_ + "/door\\";
    run("DoorDir " + value + "\n");
    EXPECT_EQ(cwd(), dir_ + "/door");
    ASSERT_NE(_final_dir, nullptr);
    // The way back is kept in DOS form, a drive before the directory that was current when the
    // file was read.
    EXPECT_EQ(std::string(_final_dir), "C:" + dir_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);

    // A drive root keeps its backslash: it is the root directory.
    fresh_session();
    run("DoorDir C:\\\n");
    EXPECT_EQ(cwd(), "/");
    ASSERT_EQ(chdir(dir_.c_str()), 0);

    // A directory that is not there leaves the current one.
    fresh_session();
    // The second DoorDir has no value, and it too must leave the current directory alone.
    run("DoorDir " + dir_ + "/missing\nDoorDir\n");
    EXPECT_EQ(cwd(), dir_);
}

TEST_F(ConfigFile, SettingsGivenAfterStartUpWinOverTheCustomDropFile) {
    // Each CustomFileLine takes the next line of this file, so their order in the configuration
    // decides which field gets what: ModemBPS is third and gets 19200.
    write("CALLER.TXT", "HARRIET\nVOLE\n19200\nARLO\n99\n");
    // The name is in lower case while the file on disk is in capitals; it must be found all the
    // same.
    run("CustomFileName caller.txt\n"
        "CustomFileLine UserFirstName\n"
        "CustomFileLine UserLastName\n"
        "CustomFileLine ModemBPS\n"
        "CustomFileLine SysopName\n"
        "SysopName Jane Doe\n"
        "CustomFileLine Security\n"
        "PageDuration 30\n");
    EXPECT_EQ(od_control.od_info_type, DROP_CUSTOM);
    // Two lines of the drop file make one name, and its capitals are brought down to the usual
    // form.
    EXPECT_STREQ(od_control.user_name, "Harriet Vole");
    EXPECT_EQ(od_control.baud, 19200u);
    EXPECT_EQ(od_control.user_security, 99);
    // ARLO from the drop file gives way to the SysopName line. That line also uses up no line of
    // the drop file, or Security would not get 99.
    EXPECT_STREQ(od_control.sysop_name, "Jane Doe");
    EXPECT_EQ(od_control.od_page_len, 30);
    // The custom file is closed at the end of the configuration file.
    EXPECT_FALSE(custom_file_open());
    // A custom line named after the configuration's end reads nothing.
    custom_file_line("Security");
    EXPECT_EQ(od_control.user_security, 99);
}

TEST_F(ConfigFile, TheExampleConfigurationSetsTheWallAndLeavesTheBbsAlone) {
    std::ifstream example(std::string(EXAMPLES_DIR) + "/bbs/QUIPWALL.CFG", std::ios::binary);
    // A file that did not open would read as empty text, and the checks below would then fail
    // without saying why.
    ASSERT_TRUE(example);
    // The parentheses around the first iterator are needed: without them the line would declare a
    // function named text.
    const std::string text((std::istreambuf_iterator<char>(example)), std::istreambuf_iterator<char>());
    run(text);
    // Only the wall's own two keywords may come through; a kit keyword misspelt in the example
    // would show up here as a further call.
    EXPECT_EQ(hook_calls, (Calls{{"MAXMESSAGES", "11"}, {"NOPOST", "0"}}));
    // The quick start's drop file, line and directory stay as the command line gives them.
    EXPECT_EQ(cwd(), dir_);
    EXPECT_EQ(od_control.info_path[0], '\0');
    EXPECT_EQ(od_control.od_force_local, FALSE);
    EXPECT_EQ(_forced_port, 255);
    EXPECT_EQ(_forced_bps, 1u);
    EXPECT_EQ(od_control.od_info_type, DROP_NONE);
}

TEST_F(ConfigFile, DamagedFilesAreReadWithoutHarm) {
    // The seed is fixed and the generator's sequence is set by the C++ standard, so each run reads
    // the same bytes and a failure can be repeated.
    std::mt19937 random(1234);
    std::string junk;
    for (int i = 0; i < 65536; ++i) junk += static_cast<char>(random() & 0xFF);
    // Each of these runs past the 256 characters the reader takes at a time: a keyword without
    // end, blanks before a keyword, and a comment whose rest arrives as lines of tabs.
    junk += std::string(1000, 'k') + "\n" + std::string(700, ' ') + "X\n;" + std::string(600, '\t');
    // The line end in front closes the damage off. What follows is a custom line with no custom
    // file named for it, a DoorDir without a value, and a sound last line with no line end.
    junk += "\nCustomFileLine Security\nDoorDir\nmaxmessages 7";
    run(junk);
    ASSERT_FALSE(hook_calls.empty());
    for (const auto& [keyword, value] : hook_calls) {
        // The bounds hold whatever the bytes were: 32 characters of keyword, never none, and a
        // value of at most 255.
        EXPECT_LE(keyword.size(), 32u);
        EXPECT_GT(keyword.size(), 0u);
        EXPECT_LE(value.size(), 255u);
    }
    // The last line's keyword arriving last shows that the reader got through all the junk to the
    // end of the file.
    EXPECT_EQ(hook_calls.back(), (Calls::value_type{"MAXMESSAGES", "7"}));
    EXPECT_EQ(cwd(), dir_);
}

}  // namespace
