// Checks of the end-to-end harness itself, where a fault would make door tests pass or fail for
// the wrong reason: the CP437 glyph table, the SGR-to-PC-attribute mapping, escape sequences
// split across reads, and the three kinds of line with their hang-up and time-out paths.
#include <gtest/gtest.h>

#include <iconv.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "tests/harness/door_process.h"
#include "tests/harness/temp_dir.h"
#include "tests/harness/vt_screen.h"

using harness::DoorOptions;
using harness::DoorProcess;
using harness::LineKind;
using harness::VtScreen;

TEST(HarnessScreen, HighHalfMatchesTheSystemCodePage) {
    iconv_t cd = iconv_open("UTF-8", "IBM437");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    for (int c = 0x80; c < 0x100; ++c) {
        char in = static_cast<char>(c), out[8] = {};
        char* ip = &in;
        char* op = out;
        std::size_t il = 1, ol = sizeof out;
        ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<std::size_t>(-1)) << c;
        EXPECT_EQ(std::string(out, op), harness::utf8(harness::cp437_to_unicode(static_cast<unsigned char>(c))))
            << "byte " << std::hex << c;
    }
    iconv_close(cd);
}

TEST(HarnessScreen, SgrMapsToPcAttributes) {
    struct Case {
        const char* sgr;
        int attr;
    } cases[] = {
        {"\x1b[0m", 0x07},          {"\x1b[0;31m", 0x04},      {"\x1b[0;1;33;44m", 0x1E},
        {"\x1b[0;1;30m", 0x08},     {"\x1b[0;36m", 0x03},      {"\x1b[0;5;37;41m", 0xC7},
        {"\x1b[0;1;37;42m", 0x2F},  {"\x1b[0;34;46m", 0x31},   {"\x1b[0;1;35m", 0x0D},
    };
    for (const auto& c : cases) {
        VtScreen s;
        s.feed(std::string(c.sgr) + "X");
        EXPECT_EQ(s.cell(1, 1).attr, c.attr) << c.sgr + 1;
        EXPECT_EQ(s.cell(1, 1).ch, U'X');
    }
}

TEST(HarnessScreen, BoxCharactersLandOnTheirCells) {
    VtScreen s;
    // A double frame's top, a single side, and a sequence cut in the middle between two reads.
    s.feed("\x1b[3;5H\xC9\xCD\xBB\x1b[4;5H\xB3 \xB3\x1b[");
    s.feed("5;5H\xC8\xCD\xBC");
    EXPECT_EQ(s.cell(3, 5).ch, U'╔');
    EXPECT_EQ(s.cell(3, 6).ch, U'═');
    EXPECT_EQ(s.cell(3, 7).ch, U'╗');
    EXPECT_EQ(s.row_text(4), "    │ │");
    EXPECT_EQ(s.row_cp437(5), "    \xC8\xCD\xBC");
    EXPECT_EQ(s.cursor_row(), 5);
    EXPECT_EQ(s.cursor_col(), 8);
}

// A BBS terminal wraps as soon as column 80 is written; libvterm alone would wait for the next
// character.
TEST(HarnessScreen, ABbsTerminalWrapsAtColumn80AtOnce) {
    VtScreen s;
    // A line of 80 and CR LF leave an empty line.
    s.feed("\x1b[3;1H" + std::string(80, 'x') + "\r\nnext");
    EXPECT_EQ(s.row_text(4), "");
    EXPECT_EQ(s.row_text(5), "next");
    // With wrapping off column 80 is written over.
    s.feed("\x1b[?7l\x1b[7;79Habc\x1b[?7h");
    EXPECT_EQ(s.row_cp437(7), std::string(78, ' ') + "ac");
}

TEST(HarnessScreen, ABbsTerminalClearsOnFormFeedAndDrawsThePcPictures) {
    VtScreen bbs;
    // NUL draws nothing.
    bbs.feed(std::string("old text\r\nmore\x0C\x01\x10") + '\0' + "\x7F\x16\x1A\r\n\tx");
    EXPECT_EQ(bbs.row_text(1), "☺►⌂▬→");
    EXPECT_EQ(bbs.row_text(2), "        x");
    EXPECT_EQ(bbs.row_text(3), "");
    // The RIP query ends at its "!": the form feed right behind it clears.
    bbs.feed("\x1b[0!\x0c" "after");
    EXPECT_EQ(bbs.row_text(1), "after");
    EXPECT_EQ(bbs.row_text(2), "");
    // Read as ECMA-48 does, it goes on to its final byte, which is taken with it, whatever
    // comes before; ESC ends it as another sequence begins, and so does CAN.
    struct Case {
        std::string bytes, row1;
    };
    for (const Case& c : {Case{"ab\x1b[0!cdef", "abdef"}, Case{"ab\x1b[0!\x16\x01\x1f" "Cxy", "abxy"},
                          Case{"ab\x1b[0!\x1b[Kcd", "abcd"}, Case{"ab\x1b[0!\x18" "cd", "abcd"}}) {
        for (const harness::Terminal t : {harness::Terminal::bbs, harness::Terminal::avatar}) {
            SCOPED_TRACE(c.bytes);
            VtScreen open(25, 80, t);
            open.set_intermediates(harness::Intermediates::ecma48);
            open.feed(c.bytes);
            EXPECT_EQ(open.row_text(1), c.row1);
        }
    }
    // A modern terminal takes UTF-8 as it comes, and a form feed for a line feed.
    VtScreen modern(25, 80, harness::Terminal::utf8);
    modern.feed("\xE2\x95\x94\xC3\xA9\x0C");
    EXPECT_EQ(modern.row_text(1), "╔é");
    EXPECT_EQ(modern.cursor_row(), 2);
}

// An AVATAR terminal that hands every escape sequence to its ANSI emulation reads on as ANSI
// until a character is printed (the pictures of control bytes are none).
TEST(HarnessScreen, AnAvatarTerminalReadsAsAnsiAfterAnEscapeSequenceUntilAPrintedCharacter) {
    struct Case {
        const char* name;
        std::string bytes, row1;
        int attr_of_z;
    };
    const Case cases[] = {
        {"the query, its erase, then codes", "\x1b[0!\x1b[K\x16\x01\x07\x0c\x16\x01\x47Z\x16\x01\x1fZ", "▬☺GZZ", 0x07},
        {"the query, its erase, a character, then codes", "\x1b[0!\x1b[KD\x16\x01\x1fZ", "DZ", 0x1F},
        {"an ANSI colour, then codes", "\x1b[2J\x1b[1;1H\x1b[0m\x16\x01\x1fZ\x16\x01\x1fZ", "▬☺▼ZZ", 0x07},
        {"a form feed reads as ANSI's clear", "x\x1b[0!\x0c\x19Z\x03", "↓Z♥", 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VtScreen s(25, 80, harness::Terminal::avatar);
        s.set_avatar_reading({false, false, true});
        s.feed(c.bytes);
        EXPECT_EQ(s.row_text(1), c.row1);
        const std::size_t z = s.row_cp437(1).find('Z');
        ASSERT_NE(z, std::string::npos);
        EXPECT_EQ(s.cell(1, static_cast<int>(z) + 1).attr, c.attr_of_z);
        // Without that reading every one of them is read as AVATAR.
        VtScreen meant(25, 80, harness::Terminal::avatar);
        meant.feed(c.bytes);
        EXPECT_EQ(meant.row_cp437(1).find('\x16'), std::string::npos);
    }
}

// An xterm-family terminal (a PC-set caller's through luit) takes a form feed for a line feed;
// the ANSI clear clears it.
TEST(HarnessScreen, ATerminalTakingAFormFeedForALineFeed) {
    VtScreen s;
    s.set_form_feed_as_line_feed(true);
    s.reset();
    s.feed("ab\x0c" "cd");
    EXPECT_EQ(s.row_text(1), "ab");
    EXPECT_EQ(s.row_text(2), "  cd");
    s.feed("\x0c\x1b[2J\x1b[Hef");
    EXPECT_EQ(s.row_text(1), "ef");
    EXPECT_EQ(s.row_text(2), "");
}

namespace {
DoorOptions shell(LineKind line, const std::string& script) {
    DoorOptions o;
    o.program = "/bin/sh";
    o.args = {"-c", script};
    o.line = line;
    return o;
}
}  // namespace

TEST(HarnessProcess, PipesKeepStderrApartAndReportTheExitCode) {
    harness::TempDir dir;
    ASSERT_TRUE(dir.ok());
    DoorOptions o = shell(LineKind::pipes, "pwd; echo \"$QW_PROBE\"; echo oops >&2; read x; echo \"[$x]\"; exit 7");
    o.workdir = dir.path();
    o.env = {{"QW_PROBE", "probe-value"}};
    DoorProcess door;
    ASSERT_TRUE(door.start(o)) << door.error();
    ASSERT_TRUE(door.wait_for("probe-value"));
    door.send("abc\n");
    EXPECT_EQ(door.wait_exit(), 7);
    EXPECT_EQ(door.log(), dir.path() + "\nprobe-value\n[abc]\n");
    EXPECT_EQ(door.stderr_text(), "oops\n");
}

TEST(HarnessProcess, PipeClosedGivesEndOfInput) {
    DoorProcess door;
    ASSERT_TRUE(door.start(shell(LineKind::pipes, "cat; echo done")));
    door.send("typed");
    door.close_input();
    EXPECT_EQ(door.wait_exit(), 0);
    EXPECT_EQ(door.log(), "typeddone\n");
}

TEST(HarnessProcess, PtyIsTheControllingTerminalAndClosingItHangsUp) {
    DoorProcess door;
    ASSERT_TRUE(door.start(shell(LineKind::pty, "test -t 0 && test -t 1 && stty size; read x; echo \"[$x]\"; read y")));
    ASSERT_TRUE(door.wait_for("25 80"));
    door.send("abc\r");
    ASSERT_TRUE(door.wait_for("[abc]"));
    door.close_input();
    EXPECT_EQ(door.wait_exit(), 128 + SIGHUP);
}

TEST(HarnessProcess, SocketIsInheritedAtTheGivenDescriptor) {
    DoorOptions o = shell(LineKind::socket, "printf 'hello\\377\\377' >&5; read x <&5; echo \"[$x]\" >&5; echo console");
    o.socket_fd = 5;
    DoorProcess door;
    ASSERT_TRUE(door.start(o)) << door.error();
    ASSERT_TRUE(door.wait_for("hello"));
    door.send("abc\n");
    EXPECT_EQ(door.wait_exit(), 0);
    // A doubled 0xFF is one data byte for the caller; the raw log keeps both.
    EXPECT_EQ(door.log(), "hello\xFF[abc]\n");
    EXPECT_EQ(door.raw_log(), "hello\xFF\xFF[abc]\n");
    EXPECT_EQ(door.stdout_text(), "console\n");
}

TEST(HarnessProcess, TimeoutKillsAndReportsFailure) {
    DoorProcess door;
    ASSERT_TRUE(door.start(shell(LineKind::pipes, "sleep 30")));
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(door.wait_for("never", 100));
    EXPECT_EQ(door.wait_exit(300), -1);
    EXPECT_TRUE(door.timed_out());
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
}
