// The door's command line: which words set which od_control fields, the mode word, the
// apostrophe path and words too long for their buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

// Each case starts from a cleared od_control; what other tests find there is put back.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = od_control;
        std::memset(&od_control, 0, sizeof od_control);
    }
    void TearDown() override { od_control = saved_; }

private:
    od_control_t saved_{};
};

// Runs main's word handling on a fresh od_control with the program name first; true for LOGON.
bool run(std::vector<std::string> words) {
    std::memset(&od_control, 0, sizeof od_control);
    words.insert(words.begin(), "quipwall");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    return read_command_line(static_cast<int>(words.size()), argv.data());
}

struct PortCase {
    const char* word;
    std::uint32_t baud;
    std::uint16_t address;
    std::uint8_t irq;
    char no_fossil;
};

class PortOption : public CommandLine, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortOption, SetsOnlyItsField) {
    const PortCase& c = GetParam();
    EXPECT_FALSE(run({"DOOR.SYS", c.word}));
    EXPECT_EQ(od_control.baud, c.baud);
    EXPECT_EQ(od_control.od_com_address, c.address);
    EXPECT_EQ(od_control.od_com_irq, c.irq);
    EXPECT_EQ(od_control.od_no_fossil, c.no_fossil);
    EXPECT_STREQ(od_control.info_path, "DOOR.SYS");
}

INSTANTIATE_TEST_SUITE_P(Words, PortOption, ::testing::Values(
    PortCase{"l:19200", 19200, 0, 0, 0},
    PortCase{"L:2400", 2400, 0, 0, 0},
    PortCase{"irq:5", 0, 0, 5, 0},
    PortCase{"IRQ:300", 0, 0, 44, 0},          // low 8 bits
    PortCase{"ADDRESS:1016", 0, 1016, 0, 0},
    PortCase{"ADDRESS:3F8", 0, 3, 0, 0},       // decimal only: reading stops at F
    PortCase{"ADDRESS:70000", 0, 4464, 0, 0},  // low 16 bits
    PortCase{"address:1016", 0, 0, 0, 0},      // upper case needed from the sixth character
    PortCase{"NOFOSSIL", 0, 0, 0, TRUE},
    PortCase{"nofossil", 0, 0, 0, 0},
    PortCase{"L:", 0, 0, 0, 0},                // no digits give 0
    PortCase{"IRQ:x7", 0, 0, 0, 0},
    PortCase{"SPEED", 0, 0, 0, 0},             // fits no key: ignored
    PortCase{"LOGONS", 0, 0, 0, 0}));

TEST_F(CommandLine, LaterWordOfTheSameKindWins) {
    run({"DOOR.SYS", "L:2400", "irq:3", "L:38400", "IRQ:7"});
    EXPECT_EQ(od_control.baud, 38400u);
    EXPECT_EQ(od_control.od_com_irq, 7);
}

TEST_F(CommandLine, LogonInAnyCaseAndPositionTwoToTen) {
    for (const char* spelling : {"LOGON", "logon", "Logon", "lOgOn"}) {
        for (int position = 2; position <= 10; ++position) {
            std::vector<std::string> words{"DOOR.SYS"};
            while (static_cast<int>(words.size()) + 1 < position) words.push_back("NOFOSSIL");
            words.push_back(spelling);
            EXPECT_TRUE(run(words)) << spelling << " at word " << position;
        }
    }
}

TEST_F(CommandLine, LogonAtWordElevenOrAsPartOfAWordIsNoMode) {
    std::vector<std::string> words{"DOOR.SYS"};
    for (int i = 2; i <= 10; ++i) words.push_back("irq:" + std::to_string(i));
    words.push_back("LOGON");
    EXPECT_FALSE(run(words));
    EXPECT_EQ(od_control.od_com_irq, 10);  // the tenth word was still read

    EXPECT_FALSE(run({"DOOR.SYS", "LOGONS"}));
    EXPECT_FALSE(run({"DOOR.SYS", "XLOGON"}));
}

TEST_F(CommandLine, Utf8InAnyCaseAndPositionTwoToTenIsTheCharset) {
    for (const char* spelling : {"UTF8", "utf8", "Utf8", "UTF-8", "utf-8"}) {
        for (int position = 2; position <= 10; ++position) {
            std::vector<std::string> words{"DOOR.SYS"};
            while (static_cast<int>(words.size()) + 1 < position) words.push_back("NOFOSSIL");
            words.push_back(spelling);
            words.push_back("LOGON");
            EXPECT_EQ(run(words), position < 10) << spelling << " at word " << position;
            EXPECT_EQ(od_control.od_caller_charset, CHARSET_UTF8) << spelling << " at word " << position;
        }
    }
    for (const char* other : {"UTF8X", "UTF", "UTF16", "CP437"}) {
        run({"DOOR.SYS", other});
        EXPECT_EQ(od_control.od_caller_charset, CHARSET_CP437) << other;
    }
    std::vector<std::string> words{"DOOR.SYS"};
    for (int i = 2; i <= 10; ++i) words.push_back("NOFOSSIL");
    words.push_back("UTF8");
    run(words);
    EXPECT_EQ(od_control.od_caller_charset, CHARSET_CP437) << "word eleven";
}

TEST_F(CommandLine, ApostrophesStandForBackslashes) {
    run({"D:'DOORS'NODE1"});
    EXPECT_STREQ(od_control.info_path, "D:\\DOORS\\NODE1");
}

TEST_F(CommandLine, LongWordsAreCutToTheirBuffers) {
    const std::string path(80, 'p');
    run({path, "L:" + std::string(57, '1') + "99999"});
    EXPECT_EQ(std::string(od_control.info_path), path.substr(0, 59));
    // The option word is cut at 59 characters too, so the number read is 57 ones (wrapped).
    std::uint32_t expected = 0;
    for (int i = 0; i < 57; ++i) expected = expected * 10 + 1;
    EXPECT_EQ(od_control.baud, expected);
}

// CONNECT= in any case names the BBS's listener, and a later one wins; it is no port option.
// A word too long for its field is kept longer than any address, so that the start refuses it instead of taking a cut
// one, which could be another port.
TEST_F(CommandLine, ConnectWordNamesTheListenerWhole) {
    EXPECT_TRUE(run({"DOOR.SYS", "connect=[::1]:2000", "Connect=127.0.0.1:2323", "LOGON"}));
    EXPECT_STREQ(od_control.od_connect, "127.0.0.1:2323");
    EXPECT_EQ(od_control.baud, 0u);
    const std::string address = "[ffff:ffff:ffff:ffff:ffff:ffff:255.255.255.255]:65535";
    run({"DOOR.SYS", "CONNECT=" + address});
    EXPECT_EQ(od_control.od_connect, address) << "61 characters: longer than an option word, taken whole";
    run({"DOOR.SYS", "CONNECT=127.0.0.1:2000" + std::string(60, '0')});
    EXPECT_EQ(std::strlen(od_control.od_connect), sizeof od_control.od_connect - 1);
    run({"DOOR.SYS", "CONNECTX=127.0.0.1:2000", "L:2400"});
    EXPECT_STREQ(od_control.od_connect, "");
    EXPECT_FALSE(od_control.od_connect_word);
    EXPECT_EQ(od_control.baud, 2400u);
    // Nothing after it is still the word, for the start to refuse: no address.
    run({"DOOR.SYS", "connect="});
    EXPECT_STREQ(od_control.od_connect, "");
    EXPECT_TRUE(od_control.od_connect_word);
}

TEST_F(CommandLine, NoWordsGiveTheNoteAndAnEmptyPath) {
    std::strcpy(od_control.info_path, "stale");
    char name[] = "quipwall";
    char* argv[] = {name, nullptr};
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(read_command_line(1, argv));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "You need to have parameters!");
    EXPECT_STREQ(od_control.info_path, "");
}

TEST_F(CommandLine, ParseParamsRemovesTheKeyInPlace) {
    char word[] = "IRQ:9";
    parse_params(word);
    EXPECT_STREQ(word, "9");
    EXPECT_EQ(od_control.od_com_irq, 9);
}

}  // namespace
