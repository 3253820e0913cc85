// The history as a sysop's board makes it: the door started under the umasks doors run with
// makes the wall and, with the first post, its history; the history gives other users nothing
// (the wall keeps what the umask gives), and the sysop's tool reads it.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

struct Umask {
    mode_t mask;
    unsigned wall, history;
};

class HistoryPrivate : public WallSession, public ::testing::WithParamInterface<Umask> {
protected:
    unsigned mode_of(const char* name) const {
        struct stat st {};
        return ::stat(dir.file(name).c_str(), &st) == 0 ? st.st_mode & 0777 : 01000;
    }
    void post_once() {
        start();
        to_menu();
        key("A");
        expect_next("  -> ");
        key("a private matter\r");
        expect_next(RN + RN + "  -> ");
        key("signed anonymous\r");
        expect_next("   Your Choice: ");
        key("1");
        expect_next("[Y/N/A] ");
        key("Y");
        expect_next("Your Message Has Been Posted");
        key(" ");
        expect_next(MENU_TEXT);
        key("Q");
        EXPECT_EQ(finish(), 10);
    }
};

TEST_P(HistoryPrivate, TheHistoryGivesOthersNothing) {
    const Umask& c = GetParam();
    prepare();
    const mode_t was = ::umask(c.mask);
    post_once();
    ::umask(was);
    EXPECT_EQ(mode_of("QUIPWALL.DAT"), c.wall);
    EXPECT_EQ(mode_of("QUIPWALL.DAT.history"), c.history);
    harness::DoorOptions o;
    o.workdir = dir.path();
    o.args = {"list", "--history"};
    o.line = harness::LineKind::pipes;
    o.program = QUIPWALL_SYSOP_BIN;
    harness::DoorProcess tool;
    ASSERT_TRUE(tool.start(o));
    tool.close_input();
    EXPECT_EQ(tool.wait_exit(30000), 0);
    EXPECT_NE(tool.output().find("signed anonymous"), std::string::npos) << tool.output();
    EXPECT_NE(tool.output().find(caller.name), std::string::npos) << "the sysop sees who wrote it";
}

INSTANTIATE_TEST_SUITE_P(Umasks, HistoryPrivate, ::testing::Values(Umask{000, 0666, 0660}, Umask{022, 0644, 0640}),
                         [](const ::testing::TestParamInfo<Umask>& p) { return "umask0" + std::to_string(p.param.mask / 8) + std::to_string(p.param.mask % 8); });

}  // namespace
}  // namespace wall_e2e
