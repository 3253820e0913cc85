// The full-screen screens that the window code draws (the menu window over QMENU, the wall's
// pages, the posting's windows and what they give back) checked against the sysop's local
// screen: at every wait for a key an ANSI or AVATAR caller's terminal shows, cell for cell and
// colour for colour, what the door drew on its console, with lean output off and on.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/screen_check.h"
#include "tests/harness/vt_screen.h"

namespace {

using harness::Terminal;

// Four messages, two pages; colour codes inside the lines and blocks in different colours.
std::vector<wall_e2e::Message> wall() {
    return {
        {"Sender 1", "Quip 1 |12|bright", "then |2|green", 7},
        {"Sender 2", "\xC9\xCD\xBB box and |14|yellow", "|1|blue on black", 3},
        {"Sender 3", "plain words", "and more of them", 12},
        {"Sender 4", "the second page", "|13|past the pause", 14},
    };
}

class FullScreenConsole : public ::testing::TestWithParam<std::tuple<Terminal, bool>> {
protected:
    void SetUp() override {
        const auto [terminal, lean] = GetParam();
        ASSERT_TRUE(dir.ok());
        ASSERT_TRUE(dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
        ASSERT_TRUE(dir.write("QUIPWALL.DAT", wall_e2e::wall_record(wall())));
        std::string config;
        ASSERT_TRUE(dir.read("QUIPWALL.CFG", config));
        ASSERT_TRUE(dir.write("QUIPWALL.CFG", config + (lean ? "\r\nLeanOutput\r\n" : "")));
        harness::Caller caller;
        caller.avatar = terminal == Terminal::avatar;
        harness::DoorOptions o;
        ASSERT_TRUE(harness::console_session(dir, caller, o));
        ASSERT_TRUE(door.start(o)) << door.error();
        screens.emplace(door, terminal);
    }

    // Waits until the caller's screen is as `shown` says and the door is quiet, then expects
    // the caller to see exactly the local screen.
    void expect_same_screens_when(const std::function<bool(const harness::VtScreen&)>& shown,
                                  const std::string& what) {
        ASSERT_TRUE(screens->wait_until(shown)) << "waiting: " << what << "\n" << screens->caller().text();
        EXPECT_EQ(screens->differences(), "")
            << what << "\n" << screens->caller().text() << "\n----\n" << screens->local().text();
    }
    void expect_same_screens_at(const std::string& text) {
        expect_same_screens_when([&](const harness::VtScreen& s) { return s.contains(text); },
                                 "showing \"" + text + "\"");
    }
    void expect_same_screens_once_gone(const std::string& text) {
        expect_same_screens_when([&](const harness::VtScreen& s) { return !s.contains(text); },
                                 "\"" + text + "\" gone");
    }
    void keys(const std::string& k) { ASSERT_TRUE(door.send(k)); }

    harness::TempDir dir;
    harness::DoorProcess door;
    std::optional<harness::ScreenPair> screens;
};

TEST_P(FullScreenConsole, MenuAndWallPages) {
    expect_same_screens_at("Choose Your Destiny:");  // the menu window over QMENU
    keys("V");
    expect_same_screens_at("SmAsH a KeY");  // a full page of three blocks
    keys(" ");
    expect_same_screens_at("DO YOU WANT TO ADD?");  // the last page and the posting offer
    keys("\r");
    expect_same_screens_at("Choose Your Destiny:");  // the menu back, its window drawn again
    keys("Q");
    EXPECT_EQ(door.wait_exit(10000), 10);
}

// Each window of the posting comes over what is there and, where the caller goes on typing,
// gives it back as it was.
TEST_P(FullScreenConsole, PostingWindows) {
    expect_same_screens_at("Choose Your Destiny:");
    keys("A");
    expect_same_screens_at("Enter your 2 line message now:");  // QADD and the prompts
    keys("Hi\x1b");
    expect_same_screens_at("Select A Color:");  // the colour window over QADD
    keys("12\r");
    expect_same_screens_once_gone("Select A Color:");  // QADD and "Hi" back under it
    keys(" there\rline two\r");
    expect_same_screens_at("How do you wish to be Identified?");
    keys("2");
    expect_same_screens_at("Is this what you want?");  // the preview
    keys("Y");
    expect_same_screens_at("Your Message Has Been Posted");
    keys(" ");
    expect_same_screens_at("Choose Your Destiny:");
    keys("Q");
    EXPECT_EQ(door.wait_exit(10000), 10);
}

INSTANTIATE_TEST_SUITE_P(Callers, FullScreenConsole,
                         ::testing::Combine(::testing::Values(Terminal::bbs, Terminal::avatar),
                                            ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == Terminal::avatar ? "Avatar" : "Ansi") +
                                    (std::get<1>(info.param) ? "Lean" : "");
                         });

}  // namespace
