// The transmit buffer: one write to the line per full buffer, the rest before every wait for
// input, nothing lost or reordered.
#include <memory>
#include <string>

#include "kit/kernel.h"
#include "kit/line.h"
#include "tests/support/door_test.h"

namespace {

class TxBufTest : public DoorTest {
protected:
    void send(const std::string& s) {
        kit::tx_send(reinterpret_cast<const unsigned char*>(s.data()), s.size());
    }
};

std::string pattern(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(TxBufTest, OneWritePerFullBufferThenTheRestBeforeAWait) {
    struct Case {
        unsigned tx_buf;  // od_com_tx_buf
        std::size_t bytes;
        int writes_before_wait;
    };
    for (Case c : {Case{0, 3000, 2}, Case{0, 1024, 1}, Case{0, 1023, 0}, Case{64, 1000, 15},
                   Case{4096, 10000, 2}}) {
        SCOPED_TRACE(std::to_string(c.tx_buf) + " / " + std::to_string(c.bytes));
        od_control.od_com_tx_buf = c.tx_buf;
        line->writes = 0;
        line->sent.clear();
        std::string text = pattern(c.bytes);
        for (char ch : text) kit::tx_send_byte(static_cast<unsigned char>(ch));
        EXPECT_EQ(line->writes, c.writes_before_wait);
        kit::idle_wait(100);
        bool rest = c.bytes % (c.tx_buf ? c.tx_buf : 1024) != 0;
        EXPECT_EQ(line->writes, c.writes_before_wait + (rest ? 1 : 0));
        EXPECT_EQ(line->sent, text);
        EXPECT_TRUE(kit::tx_empty());
    }
}

TEST_F(TxBufTest, BlocksLargerThanTheBufferArriveWhole) {
    std::string text = pattern(5000);
    send(text.substr(0, 10));
    send(text.substr(10));
    kit::tx_flush();
    EXPECT_EQ(line->sent, text);
    EXPECT_EQ(line->writes, 5);  // 4 full buffers and the rest
}

TEST_F(TxBufTest, TheKernelSendsOnlyBytesThatHaveWaited) {
    for (int i = 0; i < 20; ++i) {
        send("line of output\r\n");
        od_kernel();  // as every output call runs it
    }
    EXPECT_EQ(line->writes, 0) << "no write per output call";
    test_clock::advance(49);
    od_kernel();
    EXPECT_EQ(line->writes, 0);
    test_clock::advance(1);
    od_kernel();
    EXPECT_EQ(line->writes, 1);
    EXPECT_EQ(line->sent.size(), 20 * 16u);
}

TEST_F(TxBufTest, PurgeDropsWhatWasNotSent) {
    send("gone");
    kit::tx_purge();
    EXPECT_TRUE(kit::tx_empty());
    send("kept");
    EXPECT_EQ(take_sent(), "kept");
}

// A line on which the session ends while a buffer is on its way, as when the caller's time runs
// out while a slow reader holds a display file up: the kernel queues its notice behind the
// buffer in flight and ends the session from inside the write.
class LineEndingMidWrite : public FakeLine {
public:
    bool write(const unsigned char* buf, std::size_t n) override {
        if (ended) return FakeLine::write(buf, n);
        ended = true;
        const std::string notice = "Your time is up.";
        kit::tx_send(reinterpret_cast<const unsigned char*>(notice.data()), notice.size());
        od_exit(3, FALSE);
    }
    bool ended = false;
};

TEST_F(TxBufTest, TheKernelsNoticeGoesOutWhenTheSessionEndsInsideAWrite) {
    auto owned = std::make_unique<LineEndingMidWrite>();
    LineEndingMidWrite* mid = owned.get();
    recorded_session_begin(std::move(owned));
    try {
        send(pattern(2000));
        FAIL() << "the session did not end";
    } catch (const DoorExit& e) {
        EXPECT_EQ(e.errorlevel, 3);
    }
    EXPECT_EQ(mid->sent, "Your time is up.") << "the notice, not the rest of the buffer in flight";
    EXPECT_EQ(mid->output_purges, 1) << "what the line held of the buffer is dropped first";
}

TEST_F(TxBufTest, NothingIsWrittenWithoutALineAndAFailedWriteDropsTheBuffer) {
    line->connected = false;
    send("lost");
    kit::tx_flush();
    EXPECT_TRUE(kit::tx_empty());
}

}  // namespace
