// Where a write to the caller may end: the cut moves back to the start of a UTF-8 character,
// a doubled 0xFF or an escape or AVATAR code it would split, and stays where it splits none;
// and the transmit buffer hands the line only whole ones while more is coming.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/doorkit.h"
#include "kit/control.h"
#include "kit/kernel.h"
#include "kit/line.h"
#include "kit/write_ends.h"
#include "tests/support/door_test.h"

namespace {

// Checks the cut first as a pure calculation, then through the transmit buffer. The table hands
// byte strings to kit::whole_part and compares the length that may be sent. The fixture then puts
// a line under the session that logs each write separately, because joined output would look the
// same wherever a cut fell. Bytes pass from kit::tx_send into the buffer and reach that log when
// the buffer fills, when od_kernel runs after the clock has moved, or when a flush or wait empties
// it.
std::size_t whole(const std::string& s) {
    return kit::whole_part(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

TEST(WholePart, TheCutMovesBackToTheStartOfWhatItSplits) {
    struct Case {
        const char* what;
        std::string bytes;
        std::size_t whole;
    };
    // Each whole value is the length of the sendable prefix; the bytes after it must wait. For
    // "ab\x1b[1;3" it is 2: the escape starts at index 2 and its final byte has not come, so all
    // five of its bytes stay behind.
    const std::vector<Case> cases = {
        {"plain text", "abc", 3},
        {"nothing", "", 0},
        {"a whole character of three bytes", "a\xE2\x95\x90", 4},
        {"two bytes of three", "a\xE2\x95", 1},
        {"one byte of two", "ab\xC2", 2},
        {"all of it one unfinished character", "\xF0\x9F\x98", 0},
        {"a whole character of four", "\xF0\x9F\x98\x80", 4},
        {"the PC set's frame bytes that end a character", "\xC9\xCD\xBB", 3},
        {"a PC byte that looks like a character's start", "ab\xCD", 2},
        {"a doubled 0xFF", "a\xFF\xFF", 3},
        {"half a doubled 0xFF", "a\xFF\xFF\xFF", 3},
        {"a whole escape code", "ab\x1b[1;33m", 9},
        {"an escape code without its final byte", "ab\x1b[1;3", 2},
        {"an escape alone", "ab\x1b", 2},
        {"a character set's escape", "ab\x1b(", 2},
        {"a whole character set's escape", "ab\x1b(B", 5},
        {"an escape code begun too long before to look for", "\x1b[" + std::string(20, '1'), 22},
        {"AVATAR's attribute without its argument", "ab\x16\x01", 2},
        {"AVATAR's attribute whole", "ab\x16\x01\x1f", 5},
        {"AVATAR's go-to with one of two arguments", "ab\x16\x08\x05", 2},
        // Arguments that look like codes are taken for them: the whole go-to waits.
        {"AVATAR's go-to to row 22 (^V), column 25 (^Y)", "ab\x16\x08\x16\x19", 2},
        {"AVATAR's pattern without its count", "ab\x16\x19\x02xy", 2},
        {"AVATAR's pattern whole", "ab\x16\x19\x02xy\x03", 8},
        {"AVATAR's repeat without its count", "ab\x19x", 2},
        {"AVATAR's repeat whole", "ab\x19x\x05", 5},
        {"a character just before an unfinished code", "\xE2\x95\x90\x1b[", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(whole(c.bytes), c.whole) << c.what;
}

// A line that keeps the bytes of each write apart.
class WritesLine : public FakeLine {
public:
    bool write(const unsigned char* buf, std::size_t n) override {
        writes_seen.emplace_back(reinterpret_cast<const char*>(buf), n);
        return FakeLine::write(buf, n);
    }
    std::vector<std::string> writes_seen;
};

class TxBufCuts : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        auto owned = std::make_unique<WritesLine>();
        // The raw pointer is taken before the move, since owned is null afterwards; it is good
        // only while the session keeps the line.
        writes = owned.get();
        recorded_session_begin(std::move(owned));
    }
    void send(const std::string& s) {
        kit::tx_send(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
    WritesLine* writes = nullptr;
};

TEST_F(TxBufCuts, AFullBufferGoesOutUpToItsLastWholeCharacterOrCode) {
    struct Case {
        const char* what;
        bool utf8;
        std::string bytes;          // as the door sends them
        std::size_t first_write;    // bytes
    };
    // With a limit of 64, 62 letters plus two frame characters of three bytes make 68; the limit
    // falls inside the first, so the cut goes back to 62. The seven-byte colour code starts at 60
    // and would end at 67, which gives 60.
    const std::vector<Case> cases = {
        {"a frame character in UTF-8 across the end", true, std::string(62, 'a') + "\xCD\xCD", 62},
        {"a colour code across the end", false, std::string(60, 'a') + "\x1b[1;33m" + "b", 60},
        {"plain bytes", false, std::string(70, 'a'), 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        od_control.od_com_tx_buf = 64;
        od_control.od_caller_charset = c.utf8 ? CHARSET_UTF8 : CHARSET_CP437;
        writes->writes_seen.clear();
        send(c.bytes);
        // A single write at this point shows that the remainder is still buffered; tx_flush then
        // brings it out before the next case starts.
        ASSERT_EQ(writes->writes_seen.size(), 1u);
        EXPECT_EQ(writes->writes_seen[0].size(), c.first_write);
        kit::tx_flush();
        std::string all;
        for (const std::string& w : writes->writes_seen) all += w;
        EXPECT_EQ(all, c.utf8 ? std::string(62, 'a') + "\xE2\x95\x90\xE2\x95\x90" : c.bytes);
    }
}

TEST_F(TxBufCuts, TheKernelsFlushHoldsBackAnUnfinishedCodeAndAWaitSendsIt) {
    // Only "abc" may go at first: the code has its start and a parameter but no final byte. Once
    // "33m" completes it, the code leaves in one piece.
    send("abc\x1b[1;");
    test_clock::advance(100);
    od_kernel();
    ASSERT_EQ(writes->writes_seen.size(), 1u);
    EXPECT_EQ(writes->writes_seen[0], "abc");
    send("33m");
    kit::idle_wait(0);
    ASSERT_EQ(writes->writes_seen.size(), 2u);
    EXPECT_EQ(writes->writes_seen[1], "\x1b[1;33m");
}

}  // namespace
