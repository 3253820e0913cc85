// The seen set of MSGIDs and the MSGID serial: one message is one key however a program writes
// its MSGID, the ring forgets the oldest first, its file reads back only when whole, and a
// serial is never given twice.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "ftn/seen_set.h"

TEST(FtnSeen, OneMessageIsOneKeyHoweverItsMsgidIsWritten) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"99:1/100 0000002a", "99:1/100.0 0000002A", true},
        {"99:1/100 0000002a", " 99:1/100 0000002a ", true},
        {"21:1/101@fsxnet 5f3e0a12", "21:1/101 5f3e0a12", true},
        {"99:1/100 0000002a", "99:1/100 0000002b", false},
        {"99:1/100 0000002a", "99:1/101 0000002a", false},
        {"99:1/100.1 0000002a", "99:1/100 0000002a", false},
        {"<abc@example> 1", "<abc@example> 1", true},
        {"<abc@example> 1", "<ABC@example> 1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(ftn::msgid_key(c.a) == ftn::msgid_key(c.b), c.same);
        EXPECT_NE(ftn::msgid_key(c.a), 0u);
    }
    EXPECT_EQ(ftn::msgid_key(""), 0u);
    EXPECT_EQ(ftn::msgid_key("   "), 0u);
}

TEST(FtnSeen, TheRingForgetsTheOldestFirstAndKeepsWhatItKnows) {
    ftn::SeenSet set;
    const auto key = [](std::size_t i) { return ftn::msgid_key("99:1/100 " + std::to_string(i)); };
    EXPECT_FALSE(ftn::seen(set, 0)) << "a message without a MSGID is never taken for a duplicate";
    for (std::size_t i = 0; i < ftn::SEEN_ENTRIES; ++i) ftn::remember(set, key(i));
    ftn::remember(set, key(5));  // known: takes no room
    for (std::size_t i = 0; i < ftn::SEEN_ENTRIES; ++i) ASSERT_TRUE(ftn::seen(set, key(i))) << i;
    ftn::remember(set, key(ftn::SEEN_ENTRIES));
    EXPECT_FALSE(ftn::seen(set, key(0))) << "the oldest made room";
    EXPECT_TRUE(ftn::seen(set, key(1)));
    EXPECT_TRUE(ftn::seen(set, key(ftn::SEEN_ENTRIES)));
    ftn::remember(set, 0);
    EXPECT_FALSE(ftn::seen(set, 0));
}

TEST(FtnSeen, TheFileReadsBackOnlyWhenWhole) {
    ftn::SeenSet set;
    for (int i = 0; i < 3000; ++i) ftn::remember(set, ftn::msgid_key("99:1/200 " + std::to_string(i)));
    static unsigned char bytes[ftn::SEEN_FILE_SIZE];
    ftn::encode_seen(set, bytes);
    ftn::SeenSet back;
    ASSERT_TRUE(ftn::decode_seen(bytes, sizeof bytes, back));
    EXPECT_EQ(back.next, set.next);
    EXPECT_EQ(back.keys, set.keys);

    struct Case {
        const char* name;
        std::size_t at;  // the byte changed
        std::size_t size;
    };
    const Case cases[] = {
        {"another magic", 0, ftn::SEEN_FILE_SIZE},
        {"another version", 4, ftn::SEEN_FILE_SIZE},
        {"a next slot past the ring", 10, ftn::SEEN_FILE_SIZE},
        {"a key changed", ftn::SEEN_HEADER + 100, ftn::SEEN_FILE_SIZE},
        {"the checksum changed", 17, ftn::SEEN_FILE_SIZE},
        {"cut short", ftn::SEEN_FILE_SIZE, ftn::SEEN_FILE_SIZE - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        static unsigned char spoilt[ftn::SEEN_FILE_SIZE];
        std::memcpy(spoilt, bytes, sizeof spoilt);
        if (c.at < sizeof spoilt) spoilt[c.at] ^= 0x5A;
        ftn::SeenSet out;
        out.next = 7;
        EXPECT_FALSE(ftn::decode_seen(spoilt, c.size, out));
        EXPECT_EQ(out.next, 7u) << "a refused file leaves the set alone";
    }
}

TEST(FtnSeen, SerialsAreNeverGivenTwice) {
    struct Case {
        std::uint32_t last;
        std::int64_t now;
        std::uint32_t want;
    };
    const Case cases[] = {
        {0, 1798190000, 1798190000},           // a new file starts from the clock
        {1798190000, 1798190000, 1798190001},  // two posts in one second
        {1798190500, 1798190000, 1798190501},  // ahead of the clock after a burst of posts
        {1798190000, 1798199999, 1798199999},  // the clock ahead again
        {0xFFFFFFFF, 1798190000, 1798190000},  // past the last serial: round again from the clock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.last);
        EXPECT_EQ(ftn::next_serial(c.last, c.now), c.want);
    }
    std::set<std::uint32_t> given;
    std::uint32_t serial = 0;
    for (int i = 0; i < 1000; ++i) {
        serial = ftn::next_serial(serial, 1798190000);
        EXPECT_TRUE(given.insert(serial).second);
    }
}
