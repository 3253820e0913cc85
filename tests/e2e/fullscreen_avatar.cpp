// An AVATAR caller sees what an ANSI caller sees, on a terminal that reads AVATAR's codes as
// they are meant and on one that reads them as terminals in use do (the clear-area code with
// rows and columns swapped, a form feed that clears in the attribute in force, escape sequences
// read through ANSI until a character prints): an ANSI session and an AVATAR session take the
// same keys through the menu, a post with the colour window, the identification, preview and
// closing windows, and the menu after the post, and after every step the three screens hold
// the same cells. The menu file is the example's, or
// the same picture beginning with a bare form feed, which the door must not leave in blue.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/fullscreen_caller.h"
#include "tests/harness/screen_check.h"

namespace {

using namespace fullscreen_e2e;

enum class MenuFile { example, bare_form_feed };

class FullScreenAvatar : public ::testing::TestWithParam<MenuFile> {
protected:
    void SetUp() override {
        for (harness::TempDir* d : {&ansi_dir, &avatar_dir}) {
            ASSERT_TRUE(d->ok());
            ASSERT_TRUE(d->copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
            ASSERT_TRUE(d->write("QUIPWALL.DAT", wall_e2e::wall_record({{"Earlier", "a |12|quip", "more", 7}})));
        }
        if (GetParam() == MenuFile::bare_form_feed) {
            std::string menu;
            ASSERT_TRUE(avatar_dir.read("QMENU.AVT", menu));
            const std::size_t clear = menu.find('\x0C');
            ASSERT_NE(clear, std::string::npos);
            ASSERT_TRUE(avatar_dir.write("QMENU.AVT", menu.substr(clear)));
        }
    }
    harness::TempDir ansi_dir, avatar_dir;
};

// The AVATAR caller's bytes drawn by a terminal reading them so.
void draw_avatar(harness::VtScreen& s, const std::string& bytes, harness::AvatarReading reading) {
    s.set_terminal(harness::Terminal::avatar);
    s.set_avatar_reading(reading);
    s.reset();
    s.feed(bytes);
}

struct Step {
    const char* what;
    std::string keys;
    bool (*shown)(const harness::VtScreen&);
};

bool posting_screen(const harness::VtScreen& s) { return shows(s, 10, 5, "Enter your 2 line message now:"); }
bool colour_window(const harness::VtScreen& s) { return shows(s, 8, 23, "Select A Color:"); }
bool colour_chosen(const harness::VtScreen& s) { return shows(s, 11, 8, "hi there"); }
bool identification(const harness::VtScreen& s) { return shows(s, 14, 15, "  How do you wish to be Identified?"); }
bool preview(const harness::VtScreen& s) { return shows(s, 14, 5, "Is this what you want?"); }
bool closing(const harness::VtScreen& s) { return shows(s, 11, 27, "Your Message Has Been Posted"); }
bool menu(const harness::VtScreen& s) { return menu_shown(s); }

TEST_P(FullScreenAvatar, EveryWindowDrawsAsForAnAnsiCallerOnEitherReadingOfTheCodes) {
    const std::vector<Step> steps = {
        {"the menu", "", menu},
        {"the posting screen", "A", posting_screen},
        {"the colour window", "hi \x1b", colour_window},
        {"the colour window removed", "9\rthere", colour_chosen},
        {"the identification window", "\rsecond line\r", identification},
        {"the preview", "2", preview},
        {"the closing window", "y", closing},
        {"the menu after the post", "k", menu},
    };
    const harness::AvatarReading as_meant{};
    const harness::AvatarReading as_read{true, true, true};
    Session ansi(ansi_dir, Terminal::ansi), avatar(avatar_dir, Terminal::avatar);
    ansi.start();
    avatar.start();
    harness::VtScreen a, meant, read;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (!step.keys.empty()) {
            ansi.key(step.keys);
            avatar.key(step.keys);
        }
        ASSERT_TRUE(ansi.until(a, [&] { return step.shown(a); })) << a.text();
        ASSERT_TRUE(avatar.until(meant, [&] { return step.shown(meant); })) << meant.text();
        draw_avatar(meant, avatar.door.log(), as_meant);
        draw_avatar(read, avatar.door.log(), as_read);
        EXPECT_EQ(harness::describe(harness::compare_screens(a, meant, 1, 25)), "")
            << a.text() << "\n----\n" << meant.text();
        EXPECT_EQ(harness::describe(harness::compare_screens(a, read, 1, 25)), "")
            << a.text() << "\n----\n" << read.text();
        EXPECT_EQ(a.cursor_row(), read.cursor_row());
        EXPECT_EQ(a.cursor_col(), read.cursor_col());
    }
    for (Session* s : {&ansi, &avatar}) {
        s->key("Q");
        EXPECT_EQ(s->door.wait_exit(10000), 10);
    }
}

INSTANTIATE_TEST_SUITE_P(MenuFiles, FullScreenAvatar,
                         ::testing::Values(MenuFile::example, MenuFile::bare_form_feed),
                         [](const auto& info) {
                             return info.param == MenuFile::example ? "Example" : "BareFormFeed";
                         });

// The first screen after the detection window on an AVATAR terminal that reads the bytes after
// an escape sequence (the RIP query and its erase, an ANSI file's last code) through its ANSI
// emulation until that prints a character: the first menu, and with LOGON the first wall page,
// cell for cell as the ANSI caller's, with the AVATAR display files and with none (where the
// door sends the ANSI ones and draws the rest in AVATAR codes); on a terminal reading AVATAR
// as meant too.
enum class AvatarFiles { present, absent };

class AvatarFirstScreen : public ::testing::TestWithParam<AvatarFiles> {
protected:
    void SetUp() override {
        for (harness::TempDir* d : {&ansi_dir, &avatar_dir}) {
            ASSERT_TRUE(d->ok());
            ASSERT_TRUE(d->copy_from(std::string(EXAMPLES_DIR) + "/bbs"));
            ASSERT_TRUE(d->write("QUIPWALL.DAT", wall_e2e::wall_record({{"Earlier", "a |12|quip", "more", 7}})));
        }
        if (GetParam() == AvatarFiles::absent) {
            for (const char* name : {"QMENU.AVT", "QLOGO.AVT", "QADD.AVT"})
                ASSERT_EQ(std::remove(avatar_dir.file(name).c_str()), 0) << name;
        }
    }
    harness::TempDir ansi_dir, avatar_dir;
};

bool first_wall_page(const harness::VtScreen& s) { return shows(s, 15, 20, "DO YOU WANT TO ADD? [Y/N]"); }

TEST_P(AvatarFirstScreen, ATerminalReadingAsAnsiUntilACharacterPrintsDrawsItAsTheAnsiCallerSees) {
    struct Start {
        const char* what;
        std::vector<std::string> words;
        bool (*shown)(const harness::VtScreen&);
    };
    const Start starts[] = {{"the first menu", {}, menu}, {"the first wall page with LOGON", {"LOGON"}, first_wall_page}};
    harness::AvatarReading fallback{};
    fallback.ansi_until_printed = true;
    for (const Start& start : starts) {
        SCOPED_TRACE(start.what);
        Session ansi(ansi_dir, Terminal::ansi), avatar(avatar_dir, Terminal::avatar);
        ansi.start(50, "MAXMESSAGES 11\r\nNOPOST 10\r\n", start.words);
        avatar.start(50, "MAXMESSAGES 11\r\nNOPOST 10\r\n", start.words);
        harness::VtScreen a, meant, read;
        ASSERT_TRUE(ansi.until(a, [&] { return start.shown(a); })) << a.text();
        ASSERT_TRUE(avatar.until(meant, [&] { return start.shown(meant); })) << meant.text();
        draw_avatar(read, avatar.door.log(), fallback);
        for (const harness::VtScreen* drawn : {&meant, &read}) {
            EXPECT_EQ(harness::describe(harness::compare_screens(a, *drawn, 1, 25)), "")
                << a.text() << "\n----\n" << drawn->text();
            EXPECT_EQ(a.cursor_row(), drawn->cursor_row());
            EXPECT_EQ(a.cursor_col(), drawn->cursor_col());
        }
        for (Session* s : {&ansi, &avatar}) {
            s->key(start.words.empty() ? "Q" : "\r");
            EXPECT_EQ(s->door.wait_exit(10000), 10);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AvatarFiles, AvatarFirstScreen,
                         ::testing::Values(AvatarFiles::present, AvatarFiles::absent),
                         [](const auto& info) { return info.param == AvatarFiles::present ? "WithAvatarFiles" : "WithoutThem"; });

}  // namespace
