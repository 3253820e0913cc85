// A caller on a slow telnet line: a loopback socket whose reader takes 4800 bytes a second (the
// drop file says 38400 bps) while an 8 MiB menu file goes out. What the caller still receives
// after Stop or Pause is what was queued below the door when the key came, so it must be a
// few seconds' worth, not the megabytes a kernel's send queue would grow to; and a hang-up in
// the middle of the file ends the door at once. Then the same on a line that is itself slow:
// a loopback shaped to about 5,000 bytes a second in a network namespace of the test's own,
// where the bytes wait in the connection and the line rather than in a slow reader.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/shaped_loopback.h"

namespace wall_e2e {
namespace {

constexpr int READER_RATE = 4800;       // bytes a second the caller takes
constexpr std::size_t FILE_BYTES = 8u << 20;
constexpr std::size_t LINE_BYTES = 80;  // each line of the menu file
// The line the caller has received about three seconds into the file.
constexpr int KEY_LINE = 3 * READER_RATE / LINE_BYTES;
// A few seconds' worth: what may still arrive after the key.
constexpr std::size_t FEW_SECONDS = 3 * READER_RATE;
constexpr const char* WINDOW_PROMPT = "Choose Your Destiny: ";

std::string numbered_line(int n) {
    char head[32];
    std::snprintf(head, sizeof head, "menu line %07d ", n);
    std::string line(head);
    line.append(LINE_BYTES - 2 - line.size(), '.');
    return line + "\r\n";
}

class SlowLine : public WallSession {
protected:
    void SetUp() override {
        WallSession::SetUp();
        start_on_socket(READER_RATE);
    }
    // The door on a telnet socket with the large menu file, its caller reading at most
    // reader_rate bytes a second (0: all that arrives), the drop file giving bps; with the
    // sysop's console where asked.
    void start_on_socket(int reader_rate, int bps = 38400, bool console = false) {
        caller.ansi = true;
        caller.bps = bps;
        if (console) config += "SysopConsole\r\n";
        harness::DoorOptions o = options_on(harness::LineKind::socket);
        o.console = console;
        std::string menu;
        menu.reserve(FILE_BYTES);
        for (int n = 0; menu.size() + LINE_BYTES <= FILE_BYTES; ++n) menu += numbered_line(n);
        ASSERT_TRUE(dir.write("QMENU.ANS", menu));
        o.reader_bytes_per_second = reader_rate;
        ASSERT_TRUE(door.start(o)) << door.error();
    }
    // Waits until the caller has received the file up to line n; the bytes received then.
    std::size_t received_up_to(int n) {
        EXPECT_TRUE(door.wait_for(numbered_line(n), 20000)) << "the file is not on its way";
        return door.output().size();
    }
    // The bytes of the file the caller received after the first `at` bytes of the log: up to
    // the menu window's first escape code (the file has none), or all that came.
    std::size_t file_bytes_after(std::size_t at) {
        const std::string& log = door.output();
        const std::size_t last = log.rfind("menu line ");
        if (last == std::string::npos || last < at) return 0;
        const std::size_t window = log.find('\x1b', last);
        return (window == std::string::npos ? log.size() : window) - at;
    }
};

TEST_F(SlowLine, StopLeavesAFewSecondsOfTheFileThenTheMenuWindow) {
    const std::size_t at_key = received_up_to(KEY_LINE);
    key("s");
    EXPECT_TRUE(door.wait_for(WINDOW_PROMPT, 10000, at_key))
        << "no menu window within 10 s of Stop; received " << door.output().size() - at_key
        << " bytes after the key";
    EXPECT_LE(file_bytes_after(at_key), FEW_SECONDS);
    const std::string& log = door.output();
    EXPECT_EQ(log.find(numbered_line(2 * KEY_LINE)), std::string::npos) << "the file went on";
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_F(SlowLine, PauseHoldsTheFileWithinAFewSecondsUntilTheNextKey) {
    const std::size_t at_key = received_up_to(KEY_LINE);
    key("p");
    // Whatever was queued drains at the reader's rate; a few seconds later nothing more comes.
    door.settle(1500, 8000);
    const std::size_t held = door.output().size();
    EXPECT_LE(held - at_key, FEW_SECONDS) << "bytes after Pause";
    door.settle(1500, 1500);
    EXPECT_EQ(door.output().size(), held) << "the file went on during the pause";
    key(" ");
    EXPECT_TRUE(door.wait_for("menu line ", 5000, held)) << "the file did not go on after a key";
}

TEST_F(SlowLine, AHangUpDuringTheFileEndsTheDoorWithinSeconds) {
    received_up_to(KEY_LINE);
    door.close_input();
    EXPECT_EQ(door.wait_exit(5000), 1) << "carrier lost";
}

// The line shaped to about 5,000 bytes a second, both ways, as a modem line is; the caller reads
// all that arrives. The drop file says 38400 bps, or a rate the line does not have.
constexpr int SHAPED_RATE = 5000;

class ShapedLine : public SlowLine, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        WallSession::SetUp();
        std::string why;
        if (!harness::enter_shaped_loopback(SHAPED_RATE, why))
            GTEST_SKIP() << "no shaped loopback on this machine: " << why;
    }
    // Waits for two seconds of the file; the bytes received by then, and the rate the caller
    // received them at.
    std::size_t two_seconds_in(double& rate) {
        using clock = std::chrono::steady_clock;
        EXPECT_TRUE(door.wait_for(numbered_line(0), 20000)) << "the file is not on its way";
        const std::size_t at_start = door.output().rfind(numbered_line(0));
        const auto started = clock::now();
        // Nothing ends the wait sooner.
        door.wait_for("not in the file", 2000, at_start);
        const std::size_t at = door.output().size();
        const double seconds = std::chrono::duration<double>(clock::now() - started).count();
        rate = static_cast<double>(at - at_start) / seconds;
        EXPECT_GT(rate, SHAPED_RATE / 3) << "the line is not the shaped one";
        EXPECT_LT(rate, SHAPED_RATE * 2) << "the line is not the shaped one";
        return at;
    }
};

INSTANTIATE_TEST_SUITE_P(DropFileRates, ShapedLine, ::testing::Values(38400, 115200));

TEST_P(ShapedLine, StopAfterTwoSecondsLeavesAtMostTwoSecondsOfTheLineAndTheMenuWithinThree) {
    using clock = std::chrono::steady_clock;
    start_on_socket(0, GetParam());
    double rate = 0;
    const std::size_t at_key = two_seconds_in(rate);
    key("s");
    const auto keyed = clock::now();
    const bool menu_came = door.wait_for(WINDOW_PROMPT, harness::scaled(3000), at_key);
    const double menu_after = std::chrono::duration<double>(clock::now() - keyed).count();
    const std::size_t after = file_bytes_after(at_key);
    EXPECT_TRUE(menu_came) << "no menu window within 3 s of Stop; " << after
                           << " bytes of the file after the key";
    EXPECT_LE(static_cast<double>(after) / rate, 2.0)
        << after << " bytes of the file after the key at " << rate << " bytes a second";
    RecordProperty("bytes_after_stop", static_cast<int>(after));
    RecordProperty("menu_after_ms", static_cast<int>(menu_after * 1000));
    RecordProperty("line_rate", static_cast<int>(rate));
    key("Q");
    EXPECT_EQ(finish(), 10);
}

TEST_P(ShapedLine, PauseAfterTwoSecondsHoldsTheFileWithinTwoSecondsOfTheLineUntilAKey) {
    start_on_socket(0, GetParam());
    double rate = 0;
    const std::size_t at_key = two_seconds_in(rate);
    key("p");
    // What was queued drains within the first four seconds; nothing comes after it.
    door.wait_for("not in the file", 4000, at_key);
    const std::size_t held = door.output().size();
    EXPECT_LE(static_cast<double>(held - at_key) / rate, 2.0)
        << held - at_key << " bytes after Pause at " << rate << " bytes a second";
    door.wait_for("not in the file", 1500, held);
    EXPECT_EQ(door.output().size(), held) << "the file went on during the pause";
    key(" ");
    EXPECT_TRUE(door.wait_for("menu line ", 3000, held)) << "the file did not go on after a key";
}

// The sysop takes the caller's last five minutes (Alt-Down) two seconds into the file: the
// kernel's notice of the end follows what the line held, within two seconds of it.
TEST_P(ShapedLine, TheTimeLimitNoticeComesWithinTwoSecondsOfTheLine) {
    using clock = std::chrono::steady_clock;
    caller.minutes = 5;
    start_on_socket(0, GetParam(), true);
    double rate = 0;
    const std::size_t at_key = two_seconds_in(rate);
    ASSERT_TRUE(door.send_console("\x1b[1;3B"));  // Alt-Down as xterm sends it
    const auto keyed = clock::now();
    const std::string notice = "Your time for this call is used up. Goodbye!";
    EXPECT_TRUE(door.wait_for(notice, harness::scaled(3000), at_key))
        << "no notice within 3 s of the sysop's key";
    const double notice_after = std::chrono::duration<double>(clock::now() - keyed).count();
    const std::size_t notice_at = door.output().find(notice, at_key);
    if (notice_at != std::string::npos) {
        EXPECT_LE(static_cast<double>(notice_at - at_key) / rate, 2.0)
            << notice_at - at_key << " bytes before the notice at " << rate << " bytes a second";
    }
    RecordProperty("notice_after_ms", static_cast<int>(notice_after * 1000));
    EXPECT_EQ(door.wait_exit(10000), 3);
}

}  // namespace
}  // namespace wall_e2e
