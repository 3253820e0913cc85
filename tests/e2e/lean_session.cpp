// LeanOutput end to end: two doors, one lean as by default and one with LeanOutput No, take the
// same keys through a whole full-screen session (the menu window, a wall of eleven messages page
// by page, a post); after every step the two callers' terminals show the same cells and cursor,
// and the lean door sent no more bytes, over the session fewer. (That either caller sees the local screen is the
// cross-check of fullscreen_console.cpp.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/wall_caller.h"
#include "tests/harness/door_process.h"
#include "tests/harness/dropfile_writers.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/screen_check.h"
#include "tests/harness/vt_screen.h"

namespace {

using wall_e2e::Message;

// Eleven messages whose lines fill their 66 columns and change colour on the way.
std::vector<Message> full_wall() {
    std::vector<Message> wall;
    for (int k = 1; k <= 11; ++k) {
        std::string line1 = "|12|Quip " + std::to_string(k) + " |14|of the wall, |10|in colour ";
        while (line1.size() < 66 + 12) line1 += '.';
        wall.push_back({"Sender " + std::to_string(k), line1, std::string(66, static_cast<char>('a' + k)),
                        1 + k % 14});
    }
    return wall;
}

struct Door {
    harness::TempDir dir;
    harness::DoorProcess door;
    std::unique_ptr<harness::ScreenPair> screens;
    std::size_t sent_before = 0;  // bytes of the caller's stream before the current step
};

void start(Door& d, bool avatar, bool lean) {
    ASSERT_TRUE(d.dir.ok());
    ASSERT_TRUE(d.dir.copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
    ASSERT_TRUE(d.dir.write("QUIPWALL.DAT", wall_e2e::wall_record(full_wall())));
    std::string config;
    ASSERT_TRUE(d.dir.read("QUIPWALL.CFG", config));
    config += "\r\nMaxMessages 11\r\nInactivityTimeout 32767\r\n";
    if (!lean) config += "LeanOutput No\r\n";
    ASSERT_TRUE(d.dir.write("QUIPWALL.CFG", config));
    harness::Caller caller;
    caller.avatar = avatar;
    harness::DoorOptions o;
    ASSERT_TRUE(harness::console_session(d.dir, caller, o));
    ASSERT_TRUE(d.door.start(o)) << d.door.error();
    d.screens = std::make_unique<harness::ScreenPair>(
        d.door, avatar ? harness::Terminal::avatar : harness::Terminal::bbs);
    ASSERT_TRUE(d.door.wait_for("\x1b[0!", 10000));
}

struct Step {
    const char* what;
    std::string keys;
};

TEST(LeanSession, SameScreensAsTheDefaultInFewerBytes) {
    const std::vector<Step> steps = {
        {"the menu", ""},
        {"the wall's first page", "V"},
        {"the second page", " "},
        {"the third page", " "},
        {"the last page and the offer", " "},
        {"the posting dialogue", "Y"},
        {"the colour window", "\x1b"},
        {"colour 12 chosen", "12\r"},
        {"the first line typed", "A lean line"},
        {"a key deleted", "\b"},
        {"the first line's end", "E\r"},
        {"the second line", "and the second one\r"},
        {"the sender", "2"},
        {"the preview confirmed", "Y"},
        {"back to the menu", " "},
        {"the wall with the new post", "V   "},
        {"no second post: the menu", "N"},
    };
    for (bool avatar : {false, true}) {
        SCOPED_TRACE(avatar ? "AVATAR" : "ANSI");
        Door full, lean;
        start(full, avatar, false);
        start(lean, avatar, true);
        std::size_t full_total = 0, lean_total = 0;
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            for (Door* d : {&full, &lean}) {
                d->sent_before = d->door.output().size();
                if (!step.keys.empty()) {
                    ASSERT_TRUE(d->door.send(step.keys));
                }
            }
            for (Door* d : {&full, &lean}) d->door.settle(step.keys.empty() ? 1500 : 400, 10000);
            ASSERT_FALSE(full.door.exited());
            ASSERT_FALSE(lean.door.exited());
            full.screens->update();
            lean.screens->update();
            const harness::VtScreen& a = full.screens->caller();
            const harness::VtScreen& b = lean.screens->caller();
            EXPECT_EQ(harness::describe(harness::compare_screens(a, b, 1, 25)), "")
                << a.text() << "\n----\n" << b.text();
            EXPECT_EQ(a.cursor_row(), b.cursor_row());
            EXPECT_EQ(a.cursor_col(), b.cursor_col());
            const std::size_t full_bytes = full.door.output().size() - full.sent_before;
            const std::size_t lean_bytes = lean.door.output().size() - lean.sent_before;
            EXPECT_LE(lean_bytes, full_bytes);
            full_total += full_bytes;
            lean_total += lean_bytes;
        }
        EXPECT_LT(lean_total, full_total);
        for (Door* d : {&full, &lean}) {
            d->door.send("Q");
            EXPECT_EQ(d->door.wait_exit(10000), 10);
        }
    }
}

}  // namespace
