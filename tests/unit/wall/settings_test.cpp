// The wall's keywords: MAXMESSAGES sets the wall's limit, NOPOST the level that may not post;
// the keyword table's one grammar of yes and no, and a value it does not take told in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "door/config.h"
#include "door/doorkit.h"
#include "tests/support/door_test.h"
#include "tests/support/scratch_dir.h"
#include "wall/history_settings.h"
#include "wall/net_settings.h"
#include "wall/quipwall.h"
#include "wall/settings.h"

namespace {

void reg(const char* keyword, const char* options) {
    std::string k = keyword, o = options;
    progReg(k.data(), o.data());
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override { maxMsgNum = 0; no_post = 0; }
    void TearDown() override { maxMsgNum = 0; no_post = 0; }
};

TEST_F(Settings, MaxMessagesIsCutToTwelve) {
    const std::pair<const char*, int> cases[] = {
        {"20", 12}, {"8", 8}, {"12", 12}, {"abc", 0}, {"0", 0}, {"  7 messages", 7},
        {"+3", 3},
        // Negative limits (written or wrapped into the low 16 bits) keep no message.
        {"-1", 0}, {"40000", 0}, {"65541", 5}, {"99999999999999999999", 0},
    };
    for (const auto& [options, expected] : cases) {
        maxMsgNum = 4;
        reg("MAXMESSAGES", options);
        EXPECT_EQ(maxMsgNum, expected) << options;
    }
}

TEST_F(Settings, NoPostKeepsItsLowSixteenBits) {
    const std::pair<const char*, unsigned> cases[] = {
        {"10", 10}, {"-1", 65535}, {"abc", 0}, {"65546", 10}, {"  255", 255},
    };
    for (const auto& [options, expected] : cases) {
        reg("NOPOST", options);
        EXPECT_EQ(static_cast<std::uint16_t>(no_post), expected) << options;
    }
}

TEST_F(Settings, OnlyTheExactUpperCaseKeywordsCount) {
    reg("maxmessages", "5");
    reg("NOPOSTS", "5");
    reg("MAXMESSAGE", "5");
    reg("COLOUR", "5");
    EXPECT_EQ(maxMsgNum, 0);
    EXPECT_EQ(no_post, 0);
}

TEST_F(Settings, ALaterLineReplacesAnEarlierOne) {
    reg("MAXMESSAGES", "3");
    reg("MAXMESSAGES", "9");
    reg("NOPOST", "20");
    reg("NOPOST", "1");
    EXPECT_EQ(maxMsgNum, 9);
    EXPECT_EQ(no_post, 1);
}

// QUIPWALL.CFG read as the door's start-up reads it, the wall's keywords through its hook.
class WallKeywords : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(scratch_.make_and_enter("qw_keywords"));
        saved_net_ = net_settings;
        saved_history_ = history_settings;
        net_settings = NetSettings{};
        history_settings = HistorySettings{};
    }
    void TearDown() override {
        net_settings = saved_net_;
        history_settings = saved_history_;
        DoorTest::TearDown();
    }
    // Reads a QUIPWALL.CFG of these lines with a start-up log; what the log then holds.
    std::string run(const std::string& lines) {
        std::filesystem::remove(scratch_.path() + "/start.log");
        std::ofstream(scratch_.path() + "/QUIPWALL.CFG", std::ios::binary) << "LogFileName start.log\n" << lines;
        od_control.od_config_filename = "QUIPWALL.CFG";
        od_control.od_config_function = progReg;
        option_config();
        std::ostringstream log;
        log << std::ifstream(scratch_.path() + "/start.log").rdbuf();
        return log.str();
    }
    ScratchDir scratch_;
    NetSettings saved_net_;
    HistorySettings saved_history_;
};

TEST_F(WallKeywords, EveryWordOfYesAndNoTurnsASwitchAndAnyOtherIsTold) {
    struct Case {
        const char* line;
        bool import;     // FtnImport afterwards, from No
        bool names;      // HistoryNames afterwards, from Yes
        bool lean;       // LeanOutput afterwards, from on
        bool told;       // a line in the start-up log
    };
    const Case cases[] = {
        {"FtnImport Y", true, true, true, false},
        {"FtnImport True", true, true, true, false},
        {"FtnImport On", true, true, true, false},
        {"FtnImport 1", true, true, true, false},
        {"ftnimport yes", true, true, true, false},
        {"FtnImport", true, true, true, false},       // the keyword alone
        {"FtnImport Maybe", false, true, true, true},
        {"FtnImport Yes please", false, true, true, true},
        {"HistoryNames N", false, false, true, false},
        {"HistoryNames False", false, false, true, false},
        {"HistoryNames off", false, false, true, false},
        {"HistoryNames 0", false, false, true, false},
        {"HistoryNames Nope", false, true, true, true},
        {"LeanOutput F", false, true, false, false},
        {"LeanOutput Maybe", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        fresh_session();
        net_settings = NetSettings{};
        history_settings = HistorySettings{};
        const std::string log = run(std::string(c.line) + "\n");
        EXPECT_EQ(net_settings.import, c.import);
        EXPECT_EQ(history_settings.names, c.names);
        EXPECT_EQ(od_control.od_lean_output != FALSE, c.lean);
        if (c.told) {
            // The file, the line (the log's name is line 1) and the value as written.
            EXPECT_NE(log.find("QUIPWALL.CFG line 2: "), std::string::npos) << log;
            EXPECT_NE(log.find(std::string(c.line).substr(std::string(c.line).find(' ') + 1)), std::string::npos) << log;
            EXPECT_NE(log.find("Yes or No wanted"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

TEST_F(WallKeywords, AValueNotTakenIsToldAndKeepsTheSettingInForce) {
    const std::string log = run(
        "HistoryKeep 12abc\nPostsPerDay 1001\nFtnAddress 1:2\nFtnArea TWO WORDS\nFtnCharset LATIN-1\n"
        "FtnPassword ninechars\nMAXMESSAGES lots\nHistoryDays 30\n");
    EXPECT_EQ(history_settings.keep.posts, 10000u);
    EXPECT_EQ(history_settings.keep.days, 30u);
    EXPECT_EQ(history_settings.limits.per_day, 0);
    EXPECT_FALSE(net_settings.has_address);
    EXPECT_STREQ(net_settings.area, "");
    EXPECT_EQ(net_settings.charset, ftn::Charset::cp437);
    EXPECT_STREQ(net_settings.password, "");
    EXPECT_EQ(maxMsgNum, 0);
    for (const char* told : {"line 2: HistoryKeep \"12abc\"", "line 3: PostsPerDay \"1001\"", "line 4: FtnAddress",
                             "line 5: FtnArea", "line 6: FtnCharset", "line 7: FtnPassword", "line 8: MAXMESSAGES"})
        EXPECT_NE(log.find(told), std::string::npos) << told << "\n" << log;
    EXPECT_EQ(log.find("HistoryDays"), std::string::npos) << log;
}

// Each keyword's default, written in its own grammar, is what the settings hold before any line
// is read: the table's column and the settings agree, and the reader takes the default.
TEST_F(WallKeywords, EachDefaultIsTakenAndIsTheSettingBeforeAnyLine) {
    const auto held = [] {
        const HistorySettings& h = history_settings;
        const NetSettings& n = net_settings;
        std::ostringstream out;
        out << maxMsgNum << ' ' << no_post << ' ' << h.keep.posts << ' ' << h.keep.days << ' ' << h.names << ' '
            << h.limits.interval_minutes << ' ' << h.limits.per_day << ' ' << h.limits.sysop_level << ' ' << n.import
            << ' ' << static_cast<int>(n.charset);
        return out.str();
    };
    maxMsgNum = 0;
    no_post = 0;
    const std::string before = held();
    for (const WallKeyword& k : wall_keywords()) {
        if (k.fallback[0] == '\0') continue;
        SCOPED_TRACE(k.name);
        std::string keyword = k.name;
        for (char& ch : keyword) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        std::string value = k.fallback;
        progReg(keyword.data(), value.data());
        EXPECT_EQ(held(), before);
    }
}

}  // namespace
