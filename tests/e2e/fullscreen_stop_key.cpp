// The key that stops a display file goes with it: S pressed during QLOGO does not also turn the
// wall's first page, and s pressed during QADD is not the first letter of the message. The
// files are the examples with a long run of lines before the picture, so that the key arrives
// while they are still going out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/fullscreen_caller.h"

namespace {

using namespace fullscreen_e2e;

const std::string CONFIG = "MAXMESSAGES 11\r\nNOPOST 10\r\n";

class StopKey : public FullScreenDir {
protected:
    // The example file with lines before it, each drawn on row 1, long enough to fill the pipe
    // to the caller many times over (the harness reads only while the test waits).
    void lengthen(const std::string& name) {
        std::string picture;
        ASSERT_TRUE(dir.read(name, picture));
        std::string file;
        for (int i = 0; i < 8000; ++i) file += "\x1b[1;1Hpadding line " + std::to_string(i) + "\r\n";
        ASSERT_TRUE(dir.write(name, file + picture));
    }
    // Waits until the file is on its way, then presses the key.
    void press_while_sent(Session& caller, const std::string& key) {
        ASSERT_TRUE(caller.door.wait_for("padding line 100", 10000));
        caller.key(key);
    }
};

bool page_prompt(const harness::VtScreen& s) { return shows(s, 23, 33, "SmAsH a KeY"); }

TEST_F(StopKey, SDuringQlogoLeavesTheWallsFirstPageWaitingForItsKey) {
    put_wall({{"First", "one", "1", 7}, {"Second", "two", "2", 7}, {"Third", "three", "3", 7}, {"Fourth", "four", "4", 7}});
    lengthen("QLOGO.ANS");
    Session caller(dir, Terminal::ansi);
    caller.start(50, CONFIG, {"LOGON"});
    press_while_sent(caller, "S");
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return page_prompt(s); })) << s.text();
    caller.door.settle(1000);
    caller.render(s);
    EXPECT_TRUE(page_prompt(s)) << s.text();
    EXPECT_TRUE(s.contains("Third Posted")) << s.text();
    EXPECT_FALSE(s.contains("Fourth")) << "the first page was turned by the stop key\n" << s.text();
    EXPECT_EQ(caller.door.log().find("padding line 7999"), std::string::npos) << "the file was sent whole";
    caller.key(" ");
    ASSERT_TRUE(caller.until(s, [&] { return s.contains("Fourth Posted"); })) << s.text();
    caller.key("\r");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
}

TEST_F(StopKey, SDuringQaddIsNotTheFirstLetterOfTheMessage) {
    lengthen("QADD.ANS");
    Session caller(dir, Terminal::ansi);
    caller.start(50, CONFIG);
    harness::VtScreen s;
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("A");
    press_while_sent(caller, "s");
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 10, 5, "Enter your 2 line message now:"); })) << s.text();
    caller.key("hello\rworld\r");
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 14, 15, "  How do you wish to be Identified?"); }))
        << s.text();
    caller.key("1");
    ASSERT_TRUE(caller.until(s, [&] { return shows(s, 14, 5, "Is this what you want?"); })) << s.text();
    // The preview shows the lines as they would be stored.
    EXPECT_EQ(cp437_at(s, 9, 5, 7), "hello  ") << s.text();
    EXPECT_EQ(cp437_at(s, 10, 5, 7), "world  ") << s.text();
    caller.key("A");
    ASSERT_TRUE(caller.until(s, [&] { return menu_shown(s); })) << s.text();
    caller.key("Q");
    EXPECT_EQ(caller.door.wait_exit(10000), 10);
}

}  // namespace
