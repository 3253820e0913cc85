// The wall's keywords: MAXMESSAGES sets the wall's limit, NOPOST the level that may not post.
#include <gtest/gtest.h>

#include <string>

#include "wall/quipwall.h"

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

}  // namespace
