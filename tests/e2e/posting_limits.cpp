// Posting limits across nodes through the built door: one caller posts on node 1 and tries
// again on node 2, within the minimum time or past the day's count. The second try is turned
// away before any typing with the time the caller may post again, on the ASCII and the
// full-screen interface, and neither the wall nor its history changes; a caller at the
// sysop's level posts again.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "tests/e2e/fullscreen_caller.h"
#include "tests/e2e/wall_caller.h"

namespace {

using fullscreen_e2e::shows;

// Picks the caller's terminal and also how the helpers watch the door: an ASCII run matches text
// in the raw log, an ANSI run looks at fixed cells of an emulated screen.
enum class Face { ascii, ansi };

// These words confirm a post on both interfaces: at row 11, column 27 of the screen, or in the
// part of the plain log not yet matched.
const std::string POSTED = "Your Message Has Been Posted";

// "today at 14:35" or "tomorrow at 00:05": when a time falls, as the door words it.
std::string when_words(std::time_t at) {
    // Rounds up to a full minute, so the minute shown is never earlier than the real one: 14:34:01
    // becomes 14:35, while 14:35:00 stays as it is.
    const std::time_t shown = (at + 59) / 60 * 60;
    std::tm then{}, today{};
    localtime_r(&shown, &then);
    // The day is judged from the moment of this call. Whatever is not today is worded as tomorrow,
    // so this holds only for times less than a day ahead.
    const std::time_t now = std::time(nullptr);
    localtime_r(&now, &today);
    char out[40];
    std::snprintf(out, sizeof out, "%s at %02d:%02d",
                  then.tm_yday == today.tm_yday && then.tm_year == today.tm_year ? "today" : "tomorrow",
                  then.tm_hour, then.tm_min);
    return out;
}

// Each test runs once per interface. Both nodes share one directory, and so one wall, but screen
// and seen follow a single door: quit one before starting the next. post and refused expect the
// door at its menu and leave it there.
class PostingLimits : public ::testing::TestWithParam<Face> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
        ASSERT_TRUE(dir.write("QUIPWALL.DAT", wall_e2e::wall_record({})));
    }
    bool ansi() const { return GetParam() == Face::ansi; }

    // A door for the caller on node n (its own drop-file directory), in the wall's directory.
    void start(harness::DoorProcess& door, int node, int security, const std::string& config) {
        // The whole configuration is replaced at each start, so a limit that should hold on both
        // nodes has to be passed both times.
        ASSERT_TRUE(dir.write("QUIPWALL.CFG", "MAXMESSAGES 11\r\nNOPOST 10\r\n" + config));
        const std::string drop = "node" + std::to_string(node);
        ::mkdir(dir.file(drop).c_str(), 0755);
        // Only node, security and terminal are set; the rest keeps its defaults, so to the door
        // both nodes have the same caller.
        harness::Caller caller;
        caller.node = node;
        caller.security = security;
        caller.ansi = ansi();
        ASSERT_TRUE(dir.write(drop + "/DOOR.SYS", harness::door_sys(caller)));
        harness::DoorOptions o;
        o.workdir = dir.path();
        o.args = {dir.file(drop + "/DOOR.SYS")};
        o.line = harness::LineKind::pipes;
        ASSERT_TRUE(door.start(o)) << door.error();
        ASSERT_TRUE(door.wait_for("\x1b[0!", 8000));
        // Each door has a log of its own; an offset kept from the last one would skip the start of
        // this one.
        seen = 0;
        to_menu(door);
    }
    void to_menu(harness::DoorProcess& door) {
        if (ansi()) {
            ASSERT_TRUE(until(door, [](const harness::VtScreen& s) { return fullscreen_e2e::menu_shown(s); }))
                << screen.text();
        } else {
            next(door, "Your choice: ");
        }
    }
    void next(harness::DoorProcess& door, const std::string& text) {
        ASSERT_TRUE(door.wait_for(text, 8000, seen))
            << "waiting for " << text << "\nreceived: " << door.log().substr(seen);
        // Moving past the match lets the same prompt be awaited twice: the second "  -> " in post
        // has to be a new one, not the first found again.
        seen = door.log().find(text, seen) + text.size();
    }
    bool until(harness::DoorProcess& door, const std::function<bool(const harness::VtScreen&)>& shown) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        for (;;) {
            door.output();
            screen.set_terminal(harness::Terminal::bbs);
            // The screen is rebuilt from the whole log in each round, so it shows the result of
            // all that was received, however the escape sequences were split between reads.
            screen.reset();
            screen.feed(door.log());
            if (shown(screen)) break;
            // Tested after the screen, so one that is complete at the deadline or just before the
            // door exits still counts. An exited door ends the wait at once.
            if (std::chrono::steady_clock::now() > end || door.exited()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        door.settle(150);
        return true;
    }

    // A whole post from the menu, signed anonymously, back to the menu.
    void post(harness::DoorProcess& door, const std::string& line) {
        ASSERT_TRUE(door.send("A"));
        if (ansi()) {
            ASSERT_TRUE(until(door, [](const harness::VtScreen& s) { return shows(s, 10, 5, "Enter your 2 line message now:"); }))
                << screen.text();
            ASSERT_TRUE(door.send(line + "\r" "second\r"));
            ASSERT_TRUE(until(door, [](const harness::VtScreen& s) { return shows(s, 15, 15, "1 = Anonymous"); }))
                << screen.text();
            ASSERT_TRUE(door.send("1"));
            ASSERT_TRUE(until(door, [](const harness::VtScreen& s) { return shows(s, 14, 5, "Is this what you want?"); }))
                << screen.text();
            ASSERT_TRUE(door.send("y"));
            ASSERT_TRUE(until(door, [](const harness::VtScreen& s) { return shows(s, 11, 27, POSTED); })) << screen.text();
        } else {
            next(door, "  -> ");
            ASSERT_TRUE(door.send(line + "\r"));
            next(door, "  -> ");
            ASSERT_TRUE(door.send("second\r"));
            next(door, "   Your Choice: ");
            ASSERT_TRUE(door.send("1"));
            next(door, "[Y/N/A] ");
            ASSERT_TRUE(door.send("Y"));
            next(door, POSTED);
        }
        ASSERT_TRUE(door.send("k"));
        to_menu(door);
    }
    // A, and the refusal's two lines where the interface shows them; a key back to the menu.
    void refused(harness::DoorProcess& door, const std::string& why, const std::vector<std::string>& again) {
        ASSERT_TRUE(door.send("A"));
        std::string shown_again;
        if (ansi()) {
            ASSERT_TRUE(until(door, [&](const harness::VtScreen& s) { return shows(s, 13, 15, why); })) << screen.text();
            fullscreen_e2e::expect_text(screen, 13, 15, why, 0x1F);
            shown_again = fullscreen_e2e::cp437_at(screen, 15, 15, 50);
            EXPECT_FALSE(shows(screen, 10, 5, "Enter your 2 line message now:")) << "no posting screen";
        } else {
            next(door, why + wall_e2e::RN);
            next(door, wall_e2e::RN + wall_e2e::RN);
            const std::string log = door.log();
            // seen is now just past the empty line, so the sentence ends at seen - 4, before two
            // line breaks of two bytes. The search backwards starts one byte earlier to find the
            // break in front of it. With seen at 141 and that break at 98, start is 100 and the
            // sentence has 37 characters.
            const std::size_t start = log.rfind(wall_e2e::RN, seen - 5) + 2;
            shown_again = log.substr(start, seen - 4 - start);
            EXPECT_EQ(log.find("  -> ", start), std::string::npos) << "no typing asked for";
        }
        bool one_of = false;
        // Compares beginnings only, since the 50 columns read from the screen can hold more than
        // the sentence. One match is enough; the list must not be empty, as the failure text uses
        // its first entry.
        for (const std::string& a : again) one_of = one_of || shown_again.rfind(a, 0) == 0;
        EXPECT_TRUE(one_of) << "shown: " << shown_again << "\nexpected: " << again.front();
        ASSERT_TRUE(door.send("k"));
        to_menu(door);
    }
    void quit(harness::DoorProcess& door) {
        ASSERT_TRUE(door.send("Q"));
        EXPECT_EQ(door.wait_exit(10000), 10);
    }
    std::string file(const std::string& name) {
        std::string bytes;
        dir.read(name, bytes);
        return bytes;
    }
    int wall_count() { return wall_e2e::read16(file("QUIPWALL.DAT"), 0); }

    harness::TempDir dir;
    harness::VtScreen screen;
    // End of the last match in the current door's log; only the ASCII paths use it.
    std::size_t seen = 0;
};

TEST_P(PostingLimits, ASecondPostWithinTheMinimumTimeFromAnotherNodeIsRefusedWithTheTime) {
    harness::DoorProcess node1, node2;
    start(node1, 1, 50, "PostInterval 10\r\n");
    // The door's own time for the post lies between before and after. If they are 12:00:50 and
    // 12:01:05, the refusal may say 12:11 or 12:12, so both are accepted.
    const std::time_t before = std::time(nullptr);
    post(node1, "first post");
    const std::time_t after = std::time(nullptr);
    quit(node1);
    ASSERT_EQ(wall_count(), 1);
    const std::string wall = file("QUIPWALL.DAT"), history = file("QUIPWALL.DAT.history");
    // Without this, an empty history would compare equal to itself below and prove nothing.
    ASSERT_FALSE(history.empty());

    start(node2, 2, 50, "PostInterval 10\r\n");
    refused(node2, "You posted less than 10 minutes ago.",
            {"You may post again " + when_words(before + 600) + ".",
             "You may post again " + when_words(after + 600) + "."});
    quit(node2);
    EXPECT_EQ(file("QUIPWALL.DAT"), wall) << "the wall is not touched";
    EXPECT_EQ(file("QUIPWALL.DAT.history"), history);
}

TEST_P(PostingLimits, APostPastTheDaysCountFromAnotherNodeIsRefusedUntilTomorrow) {
    harness::DoorProcess node1, node2;
    start(node1, 1, 50, "PostsPerDay 2\r\n");
    // Both posts of the day's count are made on node 1, so node 2 can refuse only by what the
    // shared directory records.
    post(node1, "first post");
    post(node1, "second post");
    quit(node1);
    ASSERT_EQ(wall_count(), 2);
    const std::string wall = file("QUIPWALL.DAT"), history = file("QUIPWALL.DAT.history");

    start(node2, 2, 50, "PostsPerDay 2\r\n");
    refused(node2, "You have posted 2 times today, the most a day.", {"You may post again tomorrow at 00:00."});
    quit(node2);
    EXPECT_EQ(file("QUIPWALL.DAT"), wall);
    EXPECT_EQ(file("QUIPWALL.DAT.history"), history);
}

TEST_P(PostingLimits, TheSysopsLevelIsNotLimited) {
    harness::DoorProcess node1, node2;
    // The second post would break both limits, and the caller's level of 100 just equals
    // SysopLevel, so reaching the level is enough.
    const std::string config = "PostInterval 10\r\nPostsPerDay 1\r\nSysopLevel 100\r\n";
    start(node1, 1, 100, config);
    post(node1, "first post");
    quit(node1);
    start(node2, 2, 100, config);
    post(node2, "second post");
    quit(node2);
    EXPECT_EQ(wall_count(), 2);
    EXPECT_EQ(wall_e2e::text_at(file("QUIPWALL.DAT"), wall_e2e::line1_at(2)), "second post");
}

INSTANTIATE_TEST_SUITE_P(Interfaces, PostingLimits, ::testing::Values(Face::ascii, Face::ansi),
                         [](const auto& info) { return info.param == Face::ascii ? "ASCII" : "ANSI"; });

}  // namespace
