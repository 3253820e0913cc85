// An ANSI caller whose terminal takes a form feed for a line feed (an xterm-family terminal
// through luit) sees every full-screen screen as a BBS terminal shows it: the menu, the wall,
// the way back, the posting screen with the colour window opened and closed over QADD (which it
// leaves as it was), the identification window, the preview, the closing window and the menu
// after the post.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/fullscreen_caller.h"
#include "tests/harness/screen_check.h"

namespace {

using namespace fullscreen_e2e;

struct Step {
    const char* what;
    std::string keys;
    bool (*shown)(const harness::VtScreen&);
};

bool wall_offer(const harness::VtScreen& s) { return shows(s, 15, 20, "DO YOU WANT TO ADD? [Y/N]"); }
bool posting_screen(const harness::VtScreen& s) { return shows(s, 10, 5, "Enter your 2 line message now:"); }
bool first_word(const harness::VtScreen& s) { return shows(s, 11, 8, "hi"); }
bool colour_window(const harness::VtScreen& s) { return shows(s, 8, 23, "Select A Color:"); }
bool colour_window_gone(const harness::VtScreen& s) { return !colour_window(s); }
bool colour_chosen(const harness::VtScreen& s) { return shows(s, 11, 8, "hi there"); }
bool identification(const harness::VtScreen& s) { return shows(s, 14, 15, "  How do you wish to be Identified?"); }
bool preview(const harness::VtScreen& s) { return shows(s, 14, 5, "Is this what you want?"); }
bool closing(const harness::VtScreen& s) { return shows(s, 11, 27, "Your Message Has Been Posted"); }

class FormFeedTerminal : public FullScreenDir {};

TEST_F(FormFeedTerminal, EveryScreenOfAnAnsiSessionIsTheBbsTerminals) {
    put_wall({{"Earlier", "a |12|quip", "more", 7}});
    const std::vector<Step> steps = {
        {"the menu", "", menu_shown},
        {"the wall", "V", wall_offer},
        {"the menu after the wall", "N", menu_shown},
        {"the posting screen", "A", posting_screen},
        {"the first word typed", "hi ", first_word},
        {"the colour window", "\x1b", colour_window},
        {"the colour window removed", "9\r", colour_window_gone},
        {"the line typed on", "there", colour_chosen},
        {"the identification window", "\rsecond line\r", identification},
        {"the preview", "2", preview},
        {"the closing window", "y", closing},
        {"the menu after the post", "k", menu_shown},
    };
    Session ansi(dir, Terminal::ansi);
    ansi.start();
    harness::VtScreen bbs, xterm, before_window;
    xterm.set_form_feed_as_line_feed(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.keys.empty()) ansi.key(step.keys);
        ASSERT_TRUE(ansi.until(bbs, [&] { return step.shown(bbs); })) << bbs.text();
        ansi.render(xterm);
        EXPECT_EQ(harness::describe(harness::compare_screens(bbs, xterm, 1, 25)), "")
            << bbs.text() << "\n----\n" << xterm.text();
        EXPECT_EQ(bbs.cursor_row(), xterm.cursor_row());
        EXPECT_EQ(bbs.cursor_col(), xterm.cursor_col());
        // The colour window leaves QADD as it found it, without a hole.
        if (step.shown == first_word) ansi.render(before_window);
        if (step.shown == colour_window_gone) {
            EXPECT_EQ(harness::describe(harness::compare_screens(before_window, bbs, 1, 25)), "") << bbs.text();
        }
    }
    ansi.key("Q");
    EXPECT_EQ(ansi.door.wait_exit(10000), 10);
}

}  // namespace
