// The example BBS directory's AVATAR display files draw on the screen the same picture as their
// ANSI forms: every cell's character and background, and the colour of every drawn cell.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/unit/screen_probe.h"

namespace {

using screen_probe::Mode;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<screen_cell> drawn(Mode mode, const std::string& bytes) {
    screen_probe::start(mode);
    screen_probe::emu(bytes);
    return {screen_cells(), screen_cells() + SCREEN_ROWS * SCREEN_COLS};
}

class ExampleAvatarFiles : public screen_probe::ScreenTest {};

TEST_F(ExampleAvatarFiles, ShowWhatTheAnsiFilesShow) {
    for (const char* name : {"QMENU", "QLOGO", "QADD"}) {
        SCOPED_TRACE(name);
        const std::string base = std::string(EXAMPLES_DIR) + "/bbs/" + name;
        const std::string ansi = read_file(base + ".ANS");
        const std::string avatar = read_file(base + ".AVT");
        ASSERT_FALSE(ansi.empty());
        ASSERT_FALSE(avatar.empty());
        const std::vector<screen_cell> want = drawn(Mode::ansi, ansi);
        const std::vector<screen_cell> got = drawn(Mode::avatar, avatar);
        int differ = 0;
        for (std::size_t i = 0; i < want.size(); ++i) {
            const screen_cell& w = want[i];
            const screen_cell& g = got[i];
            // A blank shows only its background; AVATAR's clear leaves blanks in cyan.
            const bool same = w.ch == g.ch && (w.attr & 0x70) == (g.attr & 0x70) &&
                              (w.ch == ' ' || w.attr == g.attr);
            if (!same && differ++ < 5)
                ADD_FAILURE() << "row " << i / SCREEN_COLS + 1 << ", column " << i % SCREEN_COLS + 1
                              << ": " << int(g.ch) << "/" << int(g.attr) << " instead of "
                              << int(w.ch) << "/" << int(w.attr);
        }
        EXPECT_EQ(differ, 0);
    }
}

}  // namespace
