// The configuration value readers: numbers, hex, flags and times read leniently from the
// value of a configuration line.
#include <gtest/gtest.h>

#include "door/config.h"
#include "door/doorkit.h"

namespace {

struct NumberCase {
    const char* value;
    std::uint16_t unsigned16;
    std::uint32_t ulong;
};

TEST(ConfigValues, NumbersStartAtTheFirstDigit) {
    const NumberCase cases[] = {
        {"5", 5, 5},
        {"  300", 300, 300},
        {"COM2", 2, 2},
        {"-1", 1, 1},                   // a minus sign is skipped like any other character
        {"abc", 0, 0},
        {"", 0, 0},
        {"12abc34", 12, 12},
        {"115200", 49664, 115200},      // only the low 16 bits count
        {"x 65536", 0, 65536},
        {"4294967297", 1, 1},           // 32 bits wrap, never overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(get_config_unsigned(c.value), c.unsigned16) << c.value;
        EXPECT_EQ(get_config_ulong(c.value), c.ulong) << c.value;
    }
}

TEST(ConfigValues, HexStartsAtTheFirstDecimalDigit) {
    const std::pair<const char*, std::uint16_t> cases[] = {
        {"3F8", 0x3F8}, {"0x2f8", 0},  // the x ends the number after the 0
        {"2e8h", 0x2E8}, {"F8", 8},    // no leading decimal digit: reading starts at the 8
        {"12345", 0x2345}, {"none", 0},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(get_config_hex(value), expected) << value;
}

TEST(ConfigValues, FlagsAreTrueByTheirFirstCharacter) {
    const std::pair<const char*, char> cases[] = {
        {"1", TRUE},   {"Yes", TRUE}, {"  true", TRUE}, {"g", TRUE},  {"\tT", TRUE},
        {"0", FALSE},  {"No", FALSE}, {"false", FALSE}, {"", FALSE},  {" on", FALSE},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(is_true(value), expected) << value;
}

struct TimeCase {
    const char* text;
    std::uint8_t count;
    std::uint16_t v0, v1, v2;
    std::size_t stop;  // where the position ends
};

TEST(ConfigValues, TimesReadUpToThreeNumbers) {
    const TimeCase cases[] = {
        {"8:30 22:00", 2, 8, 30, 0, 4},
        {"  22.00", 2, 22, 0, 0, 7},
        {"1:2:3:4", 3, 1, 2, 3, 6},   // the third number's separator is taken, then it stops
        {"90", 1, 90, 0, 0, 2},
        {"x9", 0, 0, 0, 0, 0},
        {"", 0, 0, 0, 0, 0},
        {"5,", 1, 5, 0, 0, 2},
    };
    for (const auto& c : cases) {
        const char* pos = c.text;
        get_next_time(&pos);
        EXPECT_EQ(_gt_num_vals, c.count) << c.text;
        EXPECT_EQ(_gt_val[0], c.v0) << c.text;
        EXPECT_EQ(_gt_val[1], c.v1) << c.text;
        EXPECT_EQ(_gt_val[2], c.v2) << c.text;
        EXPECT_EQ(static_cast<std::size_t>(pos - c.text), c.stop) << c.text;
    }
}

TEST(ConfigValues, TwoTimesOneAfterTheOther) {
    const char* pos = "9:00 17:30";
    get_next_time(&pos);
    EXPECT_EQ(_gt_val[0] * 60 + _gt_val[1], 540);
    get_next_time(&pos);
    EXPECT_EQ(_gt_val[0] * 60 + _gt_val[1], 1050);
    EXPECT_EQ(*pos, '\0');
}

}  // namespace
