// Display files through the built door, as a plain-ASCII caller receives its menu: bytes as
// they stand (control bytes, Ctrl-Z, long lines), a NUL ending its line, and the caller's
// pause and stop keys while a long file is on its way.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/wall_caller.h"

namespace wall_e2e {
namespace {

class DisplayFileDoor : public WallSession {
protected:
    void SetUp() override {
        WallSession::SetUp();
        file = "controls \x01\x07\x08\x1b[1;31m and \x1a pass\r\n";
        file += std::string("shown\0hidden up to the line end\r\n", 33);
        file += std::string(600, 'L') + "\r\n";
        // Long enough that the caller's keys arrive while the file is still going out.
        // (The pipe to the caller holds 64 KiB; the harness reads only when the test waits.)
        for (int i = 0; i < 8000; ++i) file += "padding line " + std::to_string(i) + "\r\n";
        sent = file;
        const std::size_t nul = sent.find('\0');
        sent.erase(nul, sent.find('\n', nul) + 1 - nul);
        prepare();
        ASSERT_TRUE(dir.write("QMENU.ASC", file));
    }
    // START and the menu's blank lines, then the file's bytes.
    std::string before_file() const { return START + times(RN, 11); }
    // What the caller received of the file, once the session has ended with the screen clear.
    std::string file_part() const {
        const std::string& log = door.log();
        const std::size_t from = before_file().size();
        if (log.size() < from + CLEAR.size()) return {};
        return log.substr(from, log.size() - from - CLEAR.size());
    }
    std::string file, sent;
};

TEST_F(DisplayFileDoor, BytesGoOutAsTheyStandAndANulEndsItsLine) {
    start();
    expect_next(before_file() + sent, 20000);
    key("Q");
    EXPECT_EQ(finish(), 10);
    EXPECT_TRUE(door.log() == before_file() + sent + CLEAR) << "nothing added, nothing lost";
}

TEST_F(DisplayFileDoor, PauseHoldsTheFileUntilTheNextKey) {
    start();
    expect_next(before_file() + "controls");
    key("p");
    door.settle(500, 5000);
    const std::size_t held = door.log().size();
    EXPECT_LT(held, (before_file() + sent).size()) << "the file went on without a pause";
    door.settle(500, 2000);
    EXPECT_EQ(door.log().size(), held) << "nothing more until a key";
    key(" ");  // the key that ends the pause
    expect_next(sent.substr(sent.size() - 200), 20000);
    key("Q");
    EXPECT_EQ(finish(), 10);
    EXPECT_TRUE(file_part() == sent) << "held, not dropped: " << file_part().size() << " of "
                                     << sent.size() << " bytes";
}

TEST_F(DisplayFileDoor, StopEndsTheFileAndTheMenuGoesOn) {
    start();
    expect_next(before_file() + "controls");
    key("s");
    door.settle(500, 5000);
    key("Q");
    EXPECT_EQ(finish(), 10);
    const std::string got = file_part();
    EXPECT_LT(got.size(), sent.size()) << "the file was sent whole";
    EXPECT_TRUE(got == sent.substr(0, got.size())) << "what arrived is the file's start";
}

}  // namespace
}  // namespace wall_e2e
