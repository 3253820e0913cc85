// The example BBS directory's display files on a caller's screen: each picture keeps clear of
// the places where the wall writes, wraps nowhere and leaves rows 24 and 25 alone; and the door
// started with each sample drop file sends the menu variant that caller's terminal takes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/harness/door_process.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/vt_screen.h"

namespace {

const std::string BBS = std::string(EXAMPLES_DIR) + "/bbs";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Area {
    int top, left, bottom, right;
};

// A cell that shows nothing: a blank on a black background.
bool empty(const harness::VtScreen& s, int row, int col) {
    const harness::VtCell c = s.cell(row, col);
    return c.ch == U' ' && c.bg == 0;
}

int drawn_in(const harness::VtScreen& s, const Area& a) {
    int n = 0;
    for (int r = a.top; r <= a.bottom; ++r)
        for (int c = a.left; c <= a.right; ++c) n += !empty(s, r, c);
    return n;
}

struct Picture {
    const char* file;
    std::vector<Area> kept_free;   // where the wall draws its own windows, texts and input
    int top_row, bottom_row;       // the picture's first and last rows
};

TEST(ExampleDisplayFiles, LeaveTheWallsAreasFreeAndStayOnTheirRows) {
    const Picture pictures[] = {
        // Above the wall's message blocks, which start on row 7.
        {"QLOGO.ANS", {{7, 1, 25, 80}}, 1, 6},
        // Under the menu window, which brings the choices, and where the prompt goes.
        {"QMENU.ANS", {{9, 11, 15, 67}, {20, 13, 20, 40}, {24, 1, 25, 80}}, 1, 23},
        // Where the posting screen's texts, the two typed lines and its windows go.
        {"QADD.ANS", {{4, 1, 4, 80}, {10, 1, 17, 80}, {24, 1, 25, 80}}, 1, 23},
    };
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.file);
        const std::string bytes = read_file(BBS + "/" + p.file);
        ASSERT_FALSE(bytes.empty());
        harness::VtScreen screen;
        screen.feed(bytes);
        for (const Area& a : p.kept_free)
            EXPECT_EQ(drawn_in(screen, a), 0) << "rows " << a.top << "-" << a.bottom << ", columns "
                                              << a.left << "-" << a.right;
        // Nothing wraps: column 80 stays empty, and the top row is where the picture put it
        // (a wrap or scroll at the bottom would have moved it up).
        EXPECT_EQ(drawn_in(screen, {1, 80, 25, 80}), 0);
        EXPECT_GT(drawn_in(screen, {p.top_row, 1, p.top_row, 79}), 0);
        EXPECT_GT(drawn_in(screen, {p.bottom_row, 1, p.bottom_row, 79}), 0);
    }
}

TEST(ExampleDisplayFiles, AsciiFilesArePlainShortLines) {
    for (const char* name : {"QMENU.ASC", "QLOGO.ASC", "QADD.ASC"}) {
        SCOPED_TRACE(name);
        const std::string text = read_file(BBS + "/" + name);
        ASSERT_FALSE(text.empty());
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(start, end - start);
            EXPECT_LE(line.size(), 79u) << line;
            for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << line;
            start = end + 2;
        }
    }
    const std::string menu = read_file(BBS + "/QMENU.ASC");
    for (const char* choice : {"1 or A  -  Add a message", "2 or V  -  View the wall",
                               "3 or G  -  Good-bye (log off)", "4 or Q  -  Quit back to the BBS"})
        EXPECT_NE(menu.find(choice), std::string::npos) << choice;
}

struct Start {
    const char* drop;          // a sample drop file of the example directory
    const char* rip_answer;    // what the caller's terminal answers to the RIP query
    const char* menu_file;     // the variant the caller must receive
};

TEST(ExampleDisplayFiles, EachSampleCallerGetsTheMenuItsTerminalTakes) {
    const Start starts[] = {
        {"remote/DOOR.SYS", "", "QMENU.ANS"},
        {"remote/DOOR.SYS", "RIPSCRIP015400", "QMENU.RIP"},
        {"ascii/DOOR.SYS", "", "QMENU.ASC"},
    };
    for (const auto& s : starts) {
        SCOPED_TRACE(std::string(s.drop) + " " + s.menu_file);
        harness::TempDir dir;
        ASSERT_TRUE(dir.copy_from(BBS));
        ASSERT_TRUE(harness::copy_file(BBS + "/" + s.drop, dir.file("DOOR.SYS")));
        harness::DoorProcess door;
        harness::DoorOptions o;
        o.workdir = dir.path();
        o.args = {dir.file("DOOR.SYS")};
        ASSERT_TRUE(door.start(o)) << door.error();
        ASSERT_TRUE(door.wait_for("\x1b[0!", 8000));
        if (*s.rip_answer != '\0') door.send(s.rip_answer);

        const std::string menu = read_file(BBS + "/" + s.menu_file);
        ASSERT_TRUE(door.wait_for(menu, 8000)) << "the menu file arrives as it stands";
        if (std::string(s.menu_file) == "QMENU.ANS") {
            // The full-screen menu draws itself on a cleared screen above the last two rows.
            harness::VtScreen screen;
            screen.feed(door.log());
            EXPECT_EQ(drawn_in(screen, {24, 1, 25, 80}), 0);
            EXPECT_FALSE(empty(screen, 1, 1));
        }
        door.send("Q");
        EXPECT_EQ(door.wait_exit(10000), 10);
    }
}

}  // namespace
