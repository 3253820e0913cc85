// Display files: which variant each caller gets, RIP files with and without a local companion,
// bytes passed as they stand, the pause and stop keys, and files that are not there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "door/sendfile.h"
#include "kit/kernel.h"
#include "kit/line.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"
#include "tests/support/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// A recorded line that lets a test act whenever the door hands bytes to it, or looks for the
// caller's keys (the kernel does so before and after every line of a display file).
class ScriptedLine : public FakeLine {
public:
    std::function<void(ScriptedLine&)> on_write;
    std::function<void(ScriptedLine&)> on_read;
    bool write(const unsigned char* buf, std::size_t n) override {
        const bool ok = FakeLine::write(buf, n);
        if (on_write) on_write(*this);
        return ok;
    }
    kit::ReadResult read(unsigned char* buf, std::size_t cap, std::size_t& n) override {
        if (on_read) on_read(*this);
        return FakeLine::read(buf, cap, n);
    }
};

std::function<void()> idle_action;
void run_idle_action(int) {
    if (idle_action) idle_action();
}

class SendFileTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(scratch_.make_and_enter("qw_sendfile"));
        dir_ = scratch_.path();
        screen_reset();
        od_control.user_rip = FALSE;
        ansi();
        od_control.od_error = ERR_NONE;
    }
    void TearDown() override {
        idle_action = nullptr;
        DoorTest::TearDown();
    }

    static void write_file(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }

    ScriptedLine* use_scripted_line() {
        auto scripted = std::make_unique<ScriptedLine>();
        ScriptedLine* raw = scripted.get();
        kit::line_install(std::move(scripted));
        line = raw;
        return raw;
    }

    // The caller presses `keys` once the local screen shows `text` at the start of `row`.
    ScriptedLine* press_once_shown(int row, const std::string& text, const std::string& keys) {
        ScriptedLine* scripted = use_scripted_line();
        scripted->on_read = [=, typed = false](ScriptedLine& l) mutable {
            if (typed || screen_text(row, 1, static_cast<int>(text.size())) != text) return;
            l.incoming += keys;
            typed = true;
        };
        return scripted;
    }

    static std::string screen_text(int row, int col, int count) {
        std::string out;
        const screen_cell* cells = screen_cells() + (row - 1) * SCREEN_COLS + (col - 1);
        for (int i = 0; i < count; ++i) out += static_cast<char>(cells[i].ch);
        return out;
    }
    static int screen_attr(int row, int col) {
        return screen_cells()[(row - 1) * SCREEN_COLS + (col - 1)].attr;
    }
    // The door's rows 1 to 23 (the status line below changes on its own).
    static std::vector<screen_cell> text_rows() {
        return {screen_cells(), screen_cells() + SCREEN_TEXT_ROWS * SCREEN_COLS};
    }
    static bool same(const std::vector<screen_cell>& a, const std::vector<screen_cell>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](auto x, auto y) {
            return x.ch == y.ch && x.attr == y.attr;
        });
    }

    ScratchDir scratch_;
    fs::path dir_;
};

const char* const ALL_VARIANTS[] = {"QMENU.RIP", "QMENU.AVT", "QMENU.ANS", "QMENU.ASC"};

struct VariantCase {
    const char* what;
    char rip, avatar, ansi;
    std::vector<std::string> files;  // each file holds its own name and a line end
    const char* name;                // what the wall asks for
    const char* sent;                // what the caller gets
};

TEST_F(SendFileTest, EachTerminalKindGetsTheBestVariantItTakes) {
    const std::vector<std::string> all(std::begin(ALL_VARIANTS), std::end(ALL_VARIANTS));
    const VariantCase cases[] = {
        {"plain ASCII", FALSE, FALSE, FALSE, all, "QMENU", "QMENU.ASC\r\n"},
        {"ANSI", FALSE, FALSE, TRUE, all, "QMENU", "QMENU.ANS\r\n"},
        {"AVATAR", FALSE, TRUE, TRUE, all, "QMENU", "QMENU.AVT\r\n"},
        {"RIP", TRUE, FALSE, TRUE, all, "QMENU", "QMENU.RIP\r\n"},
        {"RIP, no RIP file", TRUE, FALSE, TRUE, {"QMENU.ANS", "QMENU.ASC"}, "QMENU",
         "QMENU.ANS\r\n"},
        {"ANSI off, ANS present", FALSE, FALSE, FALSE, {"QMENU.ANS", "QMENU.ASC"}, "QMENU",
         "QMENU.ASC\r\n"},
        {"lower-case file names", FALSE, FALSE, TRUE, {"qmenu.ans", "qmenu.asc"}, "QMENU",
         "qmenu.ans\r\n"},
        {"a full name is taken as it is", FALSE, FALSE, TRUE, all, "QMENU.ASC",
         "QMENU.ASC\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& f : c.files) write_file(f, f + "\r\n");
        od_control.user_rip = c.rip;
        od_control.user_avatar = c.avatar;
        od_control.user_ansi = c.ansi;
        EXPECT_EQ(od_send_file(c.name), TRUE);
        EXPECT_EQ(take_sent(), c.sent);
        for (const auto& f : c.files) fs::remove(f);
    }
}

TEST_F(SendFileTest, VariantSearchReportsTheLevelItOpened) {
    write_file("QLOGO.ANS", "x");
    write_file("QLOGO.ASC", "x");
    od_control.user_rip = TRUE;
    int level = SENDFILE_RIP;
    std::FILE* f = _gfilesearch("QLOGO", &level);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_EQ(level, SENDFILE_ANS);

    level = SENDFILE_ASC;
    f = _gfilesearch("QNONE", &level);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(level, 0);
}

TEST_F(SendFileTest, RipFileGoesToTheCallerAndItsCompanionToTheLocalScreen) {
    struct Case {
        const char* what;
        std::string rip, ans;
        const char* row1;
        const char* row2;
    };
    const Case cases[] = {
        {"as long as each other", "!|a\r\n!|b\r\n", "one\r\ntwo\r\n", "one", "two"},
        {"companion ends first", "!|a\r\n!|b\r\n!|c\r\n", "one\r\n", "one", ""},
        {"RIP ends first", "!|a\r\n", "one\r\ntwo\r\n", "one", "two"},
    };
    od_control.user_rip = TRUE;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        screen_reset();
        write_file("QLOGO.RIP", c.rip);
        write_file("QLOGO.ANS", c.ans);
        EXPECT_EQ(od_send_file("QLOGO"), TRUE);
        EXPECT_EQ(take_sent(), c.rip);
        EXPECT_EQ(screen_text(1, 1, 3), std::string(c.row1));
        EXPECT_EQ(screen_text(2, 1, 3), (std::string(c.row2) + "   ").substr(0, 3));
        EXPECT_EQ(screen_text(10, 29, 3), "   ") << "no notice with a companion";
    }
}

TEST_F(SendFileTest, RipFileWithoutCompanionShowsANoticeLocallyUntilItHasGoneOut) {
    std::strcpy(od_control.od_sending_rip, "\xB4 Sending RIP File \xC3");
    od_control.user_rip = TRUE;
    write_file("QLOGO.RIP", "!|*\r\n!|e\r\n");
    const std::string filler = "the sysop's screen under the notice stays as it was, cell for cell";
    for (int r = 1; r <= SCREEN_TEXT_ROWS; ++r) {
        phys_gotoxy(1, r);
        phys_cputs(filler.c_str());
    }
    phys_gotoxy(7, 3);
    const auto before = text_rows();

    ScriptedLine* scripted = use_scripted_line();
    std::vector<std::string> rows;
    std::vector<int> attrs;
    bool cursor_hidden = false;
    // Taken at every hand-over to the line: the last one shows the screen as the file's end
    // went out.
    scripted->on_write = [&](ScriptedLine&) {
        rows.clear();
        attrs.clear();
        for (int r = 10; r <= 14; ++r) rows.push_back(screen_text(r, 28, 26));
        for (int c = 29; c <= 52; ++c) attrs.push_back(screen_attr(12, c));
        int col = 0, row = 0;
        bool visible = true;
        screen_cursor(&col, &row, &visible);
        cursor_hidden = !visible;
    };

    EXPECT_EQ(od_send_file("QLOGO"), TRUE);
    EXPECT_EQ(take_sent(), "!|*\r\n!|e\r\n");

    ASSERT_EQ(rows.size(), 5u) << "the notice was up while the file went out";
    const std::string side = "\xBA" + std::string(22, ' ') + "\xBA";
    EXPECT_EQ(rows[0].substr(1, 24), "\xD6\xC4\xB4 Sending RIP File \xC3\xC4\xB7");
    EXPECT_EQ(rows[1].substr(1, 24), side);
    EXPECT_EQ(rows[2].substr(1, 24), "\xBA      QLOGO.RIP       \xBA");
    EXPECT_EQ(rows[3].substr(1, 24), side);
    EXPECT_EQ(rows[4].substr(1, 24), "\xD3" + std::string(22, '\xC4') + "\xBD");
    EXPECT_EQ(rows[2][0], filler[27]) << "column 28 is left alone";
    EXPECT_EQ(rows[2][25], filler[52]) << "column 53 is left alone";
    for (int a : attrs) EXPECT_EQ(a, 0x19);
    EXPECT_TRUE(cursor_hidden);

    EXPECT_TRUE(same(text_rows(), before)) << "the screen is restored afterwards";
    int col = 0, row = 0;
    bool visible = false;
    screen_cursor(&col, &row, &visible);
    EXPECT_TRUE(visible);
    EXPECT_EQ(col, 7);
    EXPECT_EQ(row, 3);
}

TEST_F(SendFileTest, NoticeIsSizedToTheName) {
    struct Case {
        std::string name;  // a full name, shown in upper case
        int left, right, text_col;
        std::string text;
    };
    const std::string long_name = std::string(96, 'x') + ".rip";
    const Case cases[] = {
        {"a.rip", 29, 52, 38, "A.RIP"},
        {std::string(26, 'n') + ".rip", 24, 57, 26, std::string(26, 'N') + ".RIP"},
        {long_name, 1, 80, 3, "..." + std::string(69, 'X') + ".RIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(c.name, "!|*\r\n");
        ScriptedLine* scripted = use_scripted_line();
        std::string top, middle;
        scripted->on_write = [&](ScriptedLine&) {
            if (!top.empty()) return;
            top = screen_text(10, 1, 80);
            middle = screen_text(12, 1, 80);
        };
        EXPECT_EQ(od_send_file(c.name.c_str()), TRUE);
        ASSERT_FALSE(top.empty());
        EXPECT_EQ(top[c.left - 1], '\xD6');
        EXPECT_EQ(top[c.right - 1], '\xB7');
        if (c.left > 1) {
            EXPECT_EQ(top[c.left - 2], ' ');
        }
        EXPECT_EQ(middle.substr(c.text_col - 1, c.text.size()), c.text);
        fs::remove(c.name);
    }
}

TEST_F(SendFileTest, BytesGoToTheCallerAsTheyStand) {
    const std::string long_line = std::string(600, 'x') + "\r\n";
    struct Case {
        const char* what;
        std::string file;
        std::string sent;
    };
    const Case cases[] = {
        {"control bytes and Ctrl-Z", std::string("\x01\x07\x1a\x1b[1;33m\xfe\x7f\r\nafter\x1a\r\n"),
         std::string("\x01\x07\x1a\x1b[1;33m\xfe\x7f\r\nafter\x1a\r\n")},
        {"a line over 255 bytes", long_line + "end\r\n", long_line + "end\r\n"},
        {"no line end at all", "last", "last"},
        {"a NUL ends the line's text", std::string("abc\0hidden\r\nnext\r\n", 18), "abcnext\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("QADD.ANS", c.file);
        EXPECT_EQ(od_send_file("QADD"), TRUE);
        EXPECT_EQ(take_sent(), c.sent);
    }
}

// An AVATAR caller whose file leaves an escape sequence with nothing printed after it gets a
// printed character that changes nothing: the cell at the cursor (or the nearest printable one
// short of the last column) drawn again in its attribute through ANSI codes, then AVATAR's
// move back. An ANSI caller, and a file whose last sequence has text after it, get nothing more.
TEST_F(SendFileTest, AnAvatarCallerGetsAPrintedCharacterAfterAFilesLastEscapeSequence) {
    const std::string bricks = "\x1b[0;37;41m__\x1b[0m";
    struct Case {
        const char* what;
        bool avatar;
        std::string file, after;
    };
    const Case cases[] = {
        {"a colour reset last", true, "\x1b[2;1Hab" + bricks, "\x1b[2;5H\x1b[0;37;40m "},
        {"the cursor moved last", true, "\x1b[2;1H\x1b[1;33mab\x1b[2;1H", "\x1b[2;1H\x1b[0;1;33;40ma"},
        {"text up to the last column", true, "\x1b[2;78Hxyz", ""},
        {"in the last column after a move", true, "\x1b[2;78Hxyz\x1b[2;80H", "\x1b[2;79H\x1b[0;37;40my"},
        {"text after the last sequence", true, "\x1b[1mab\r\n", ""},
        {"no sequence at all", true, "ab\r\n", ""},
        {"an ANSI caller", false, "\x1b[2;1Hab" + bricks, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.avatar ? avatar() : ansi();
        screen_reset();
        write_file(c.avatar ? "QADD.AVT" : "QADD.ANS", c.file);
        EXPECT_EQ(od_send_file("QADD"), TRUE);
        text_info at{};
        phys_gettextinfo(&at);
        std::string expected = c.file;
        if (!c.after.empty()) expected += c.after + "\x16\x08" + char(at.cury) + char(at.curx);
        EXPECT_EQ(take_sent(), expected);
        EXPECT_EQ(od_control.od_cur_attrib, -1);
        std::remove(c.avatar ? "QADD.AVT" : "QADD.ANS");
    }
}

TEST_F(SendFileTest, LocalScreenShowsTheFileThroughAFreshInterpreter) {
    // A sequence left open by earlier output must not eat the file's first bytes.
    const char open_sequence[] = "\x1b[1;";
    phys_emu(open_sequence, sizeof open_sequence - 1);
    phys_setattrib(0x4F);
    write_file("QADD.ANS", "plain\r\n\x1b[1;33mgold\x1b[0m\r\n");
    EXPECT_EQ(od_send_file("QADD"), TRUE);
    EXPECT_EQ(screen_text(1, 1, 5), "plain");
    EXPECT_EQ(screen_attr(1, 1), 0x07);
    EXPECT_EQ(screen_text(2, 1, 4), "gold");
    EXPECT_EQ(screen_attr(2, 1), 0x0E);
}

TEST_F(SendFileTest, ExamplePicturesFitTheLocalScreenWithoutScrolling) {
    // The sysop's screen has 23 rows for the door: a picture that wrapped or ran past them
    // would scroll, and its top would no longer be on row 1.
    struct Case {
        const char* file;
        int last_row;  // the picture's last row of bricks
    };
    const Case cases[] = {{"QLOGO.ANS", 5}, {"QMENU.ANS", 23}, {"QADD.ANS", 23}};
    constexpr int BRICK = 0x47;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        screen_reset();
        const std::string path = std::string(EXAMPLES_DIR) + "/bbs/" + c.file;
        EXPECT_EQ(od_send_file(path.c_str()), TRUE);
        EXPECT_EQ(screen_attr(1, 1), BRICK);
        EXPECT_EQ(screen_attr(c.last_row, 1), BRICK);
        EXPECT_EQ(screen_attr(1, 80), 0x07) << "column 80 stays free";
        take_sent();
    }
}

TEST_F(SendFileTest, LocalSessionShowsTheFileAndSendsNothing) {
    od_control.baud = 0;
    write_file("QMENU.ANS", "menu\r\n");
    EXPECT_EQ(od_send_file("QMENU"), TRUE);
    EXPECT_EQ(take_sent(), "");
    EXPECT_EQ(screen_text(1, 1, 4), "menu");
}

std::string numbered_lines(int count) {
    std::string out;
    for (int i = 1; i <= count; ++i) out += "line " + std::to_string(i) + "\r\n";
    return out;
}

// The stop key goes with the file it stopped; the keys typed with it stay, in their order, and
// so does a stop key typed before the file began.
TEST_F(SendFileTest, StopKeyEndsAfterTheCurrentLineDropsQueuedTextAndIsTakenWithIt) {
    struct Case {
        const char* name;
        std::string typed_before, pressed, left;
    };
    const Case cases[] = {
        {"s alone", "", "s", ""},
        {"S among other keys", "", "aS\rb", "a\rb"},
        {"Ctrl-K", "", "\x0b", ""},
        {"Ctrl-C and Ctrl-X, the last one noted", "", "\x03x\x18", "\x03x"},
        {"an S typed before the file stays", "S", "q\x0b", "Sq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen_reset();
        write_file("QMENU.ANS", numbered_lines(8));
        press_once_shown(3, "line 3", c.pressed);
        type(c.typed_before);
        od_kernel();
        EXPECT_EQ(od_send_file("QMENU"), TRUE);
        EXPECT_EQ(screen_text(3, 1, 6), "line 3");
        EXPECT_EQ(screen_text(4, 1, 6), "      ") << "nothing after the current line";
        // The test clock stands still, so the lines were all still queued when the stop came.
        EXPECT_EQ(take_sent(), "");
        EXPECT_EQ(line->output_purges, 1) << "what the line still held is dropped too";
        std::string left;
        while (const int key = od_get_key(FALSE)) left += static_cast<char>(key);
        EXPECT_EQ(left, c.left);
    }
}

// A stop drops what the line still held, so whatever sequence came last is not known: an AVATAR
// caller whose stopped file sent one gets the printed character too.
TEST_F(SendFileTest, AnAvatarCallerGetsAPrintedCharacterAfterAStoppedFileThatSentASequence) {
    avatar();
    write_file("QMENU.AVT", "\x1b[0m" + numbered_lines(8));
    press_once_shown(3, "line 3", "s");
    EXPECT_EQ(od_send_file("QMENU"), TRUE);
    // The test clock stands still: the file's lines were all dropped with the stop.
    EXPECT_EQ(take_sent(), "\x1b[4;1H\x1b[0;37;40m \x16\x08\x04\x01");
}

TEST_F(SendFileTest, PauseKeyHoldsOutputUntilTheNextKeyWhichIsConsumed) {
    write_file("QMENU.ANS", numbered_lines(5));
    ScriptedLine* scripted = press_once_shown(2, "line 2", "p");
    std::string shown_while_paused;
    int waits = 0;
    kit::set_idle_hook(run_idle_action);
    idle_action = [&] {
        if (++waits > 1) return;
        shown_while_paused = screen_text(2, 1, 6) + "|" + screen_text(3, 1, 6);
        scripted->incoming += "x";
    };
    EXPECT_EQ(od_send_file("QMENU"), TRUE);
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(shown_while_paused, "line 2|      ");
    EXPECT_EQ(take_sent(), numbered_lines(5));
    EXPECT_EQ(screen_text(5, 1, 6), "line 5");
    EXPECT_EQ(od_get_key(FALSE), 0) << "neither the pause key nor the key that ended it is left";
}

TEST_F(SendFileTest, NothingIsSentWhenNoFileCanBeOpened) {
    write_file("QMENU.ANS", "menu\r\n");
    const std::string too_long_base(253, 'Q');
    // It exists, but its name does not fit the work string.
    const std::string too_long_full = "subdirectory/" + std::string(240, 'q') + ".ans";
    fs::create_directory("subdirectory");
    write_file(too_long_full, "x");
    struct Case {
        const char* what;
        char ansi;
        const char* name;
        int error;
    };
    const Case cases[] = {
        {"no variant at all", TRUE, "QLOGO", ERR_FILEOPEN},
        {"only a variant the caller may not get", FALSE, "QMENU", ERR_FILEOPEN},
        {"a full name that is not there", TRUE, "QLOGO.ANS", ERR_FILEOPEN},
        {"a base name too long for its extension", TRUE, too_long_base.c_str(), ERR_FILEOPEN},
        {"a full name too long", TRUE, too_long_full.c_str(), ERR_FILEOPEN},
        {"no name", TRUE, nullptr, ERR_PARAMETER},
    };
    const auto before = text_rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        od_control.user_ansi = c.ansi;
        od_control.od_error = ERR_NONE;
        EXPECT_EQ(od_send_file(c.name), FALSE);
        EXPECT_EQ(od_control.od_error, c.error);
        EXPECT_EQ(take_sent(), "");
        EXPECT_TRUE(same(text_rows(), before));
    }
}

}  // namespace
