// The console drawer: the local screen drawn into a pipe, read back by a tiny terminal; after
// the first full draw only what changed is sent.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

#include "kit/console.h"
#include "kit/cp437.h"
#include "tests/unit/screen_probe.h"

namespace {

using screen_probe::cell;

// Just enough of a terminal to read back what the console drawer writes: cursor moves, SGR
// as the drawer sends it, cursor visibility and UTF-8 glyphs.
struct MiniTerm {
    // One string per cell, row by row from index 0, since a glyph may take several bytes. A cell
    // that was never drawn stays empty and matches no glyph, so a comparison also catches blanks
    // the drawer left out.
    std::array<std::string, SCREEN_COLS * SCREEN_ROWS> glyph;
    // Attributes are kept as PC bytes to compare with the screen's own: foreground in the low four
    // bits (8 is bright), background in bits 4 to 6, blink in 0x80.
    std::array<int, SCREEN_COLS * SCREEN_ROWS> attr{};
    int col = 1, row = 1, cur_attr = 7;
    bool visible = true;

    // ANSI counts red as 1 and blue as 4, the PC the other way round, so the two bits change
    // places: ANSI 3 (yellow) becomes 6, ANSI 4 (blue) becomes 1.
    static int pc(int ansi) {
        static const int map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        return map[ansi & 7];
    }

    // Codes apply from left to right on top of the current attribute. For 0;93;44 it goes to 7,
    // then 0x0E, then 0x1E. Bold (1) is ignored, so bright colours count only when sent as 90 to
    // 97.
    void sgr(const int* p, int n) {
        for (int i = 0; i < n; ++i) {
            const int v = p[i];
            if (v == 0) cur_attr = 7;
            else if (v == 5) cur_attr |= 0x80;
            else if (v >= 30 && v <= 37) cur_attr = (cur_attr & ~0x0F) | pc(v - 30);
            else if (v >= 90 && v <= 97) cur_attr = (cur_attr & ~0x0F) | pc(v - 90) | 8;
            else if (v >= 40 && v <= 47) cur_attr = (cur_attr & ~0x70) | pc(v - 40) << 4;
        }
    }

    // Nothing but the cursor, colour and cells is kept between calls, so a sequence or glyph must
    // arrive whole within one string.
    void feed(const std::string& s) {
        for (std::size_t i = 0; i < s.size();) {
            const auto b = static_cast<unsigned char>(s[i]);
            if (b == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
                i += 2;
                bool priv = false;
                if (s[i] == '?') {
                    priv = true;
                    ++i;
                }
                int p[8] = {0};
                int n = 0;
                while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
                    if (s[i] == ';') ++n;
                    else p[n] = p[n] * 10 + (s[i] - '0');
                    ++i;
                }
                const char f = s[i++];
                if (f == 'H') {
                    // A parameter that is absent or zero means 1, so a bare H goes to the top left
                    // corner.
                    row = p[0] ? p[0] : 1;
                    col = n >= 1 && p[1] ? p[1] : 1;
                } else if (f == 'm') {
                    // n counts the semicolons, so there is one more parameter than that; an m with
                    // no number passes a single 0, which resets the colour.
                    sgr(p, n + 1);
                } else if (priv && p[0] == 25) {
                    visible = f == 'h';
                }
                continue;
            }
            // The lead byte gives the glyph's length: 0xE2, which starts the box characters, means
            // three bytes.
            const std::size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
            const std::size_t k = static_cast<std::size_t>((row - 1) * SCREEN_COLS + (col - 1));
            // Control bytes such as CR, LF and the bell are passed over without moving the cursor;
            // only an H sequence changes the row.
            if (b >= 0x20 && k < glyph.size()) {
                glyph[k] = s.substr(i, len);
                attr[k] = cur_attr;
                // The cursor stays in the last column instead of wrapping, so a drawer that relied
                // on wrapping would fail the cell comparison.
                if (col < SCREEN_COLS) ++col;
            }
            i += len;
        }
    }
};

// A pipe stands where the terminal would be. The test's own thread reads it only after the drawer
// has returned, so a full draw has to fit in the pipe.
class ConsoleDraw : public screen_probe::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        ASSERT_EQ(pipe(fds_), 0);
        // With a non-blocking read end, drain stops at an empty pipe instead of waiting for more.
        fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override {
        // Detaching writes its closing sequence to the pipe, so it comes before the closes. It
        // also runs after a test that has already detached.
        kit::console_detach();
        close(fds_[0]);
        close(fds_[1]);
        ScreenTest::TearDown();
    }
    // Attaching draws the whole screen at once, which is why tests can drain straight after it
    // without a refresh.
    void attach() { kit::console_attach(-1, fds_[1]); }
    // Refreshes and returns what was written since the last read.
    std::string refresh() {
        kit::console_refresh();
        return drain();
    }
    std::string drain() {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
    int fds_[2] = {-1, -1};
};

TEST_F(ConsoleDraw, FirstDrawShowsEveryCellWithGlyphAndColour) {
    screen_probe::emu("\x1b[1;33;44m\xc9\xcd\xbb\x1b[0;5;31m\x01\x7f\r\n\x1b[42m\xb3 \xb0\xdb");
    screen_set_status("Sysop Name", "Local", 0x70);
    // The cursor is parked in mid-screen, so the checks below show that the draw puts it back
    // after the last cell.
    phys_gotoxy(7, 9);
    attach();
    MiniTerm term;
    term.feed(drain());
    for (int r = 1; r <= SCREEN_ROWS; ++r)
        for (int c = 1; c <= SCREEN_COLS; ++c) {
            const auto k = static_cast<std::size_t>((r - 1) * SCREEN_COLS + (c - 1));
            ASSERT_EQ(term.glyph[k], kit::cp437_utf8(cell(c, r).ch)) << c << "," << r;
            ASSERT_EQ(term.attr[k], cell(c, r).attr) << c << "," << r;
        }
    EXPECT_EQ(term.col, 7);
    EXPECT_EQ(term.row, 9);
    EXPECT_TRUE(term.visible);
    EXPECT_EQ(refresh(), "");  // nothing changed since
}

TEST_F(ConsoleDraw, BoxCharactersComeOutAsUtf8) {
    screen_probe::emu("\xc9\xcd\xbb\r\n\xba \xba\r\n\xc8\xcd\xbc");
    attach();
    const std::string out = drain();
    // The glyphs are looked for as one run, so a cursor move or colour change between neighbours
    // of the same colour fails too.
    EXPECT_NE(out.find("\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"), std::string::npos);  // ╔═╗
    EXPECT_NE(out.find("\xE2\x95\x91 \xE2\x95\x91"), std::string::npos);               // ║ ║
    EXPECT_NE(out.find("\xE2\x95\x9A\xE2\x95\x90\xE2\x95\x9D"), std::string::npos);  // ╚═╝
}

// Each step runs on the screen the steps before it left, and sends only what it changed.
TEST_F(ConsoleDraw, AfterTheFirstDrawOnlyChangesAreSent) {
    struct Step {
        const char* name;
        std::function<void()> op;
        std::string sent;
    };
    // The expected bytes depend on the cursor and colour the terminal was left with. X at column
    // 10 leaves it at column 11, so Y needs a colour but no move. Writing the same box glyph again
    // ends with the cursor where it already was, so nothing is sent. After column 80 the screen's
    // cursor is at row 4, column 1, and an explicit move is sent.
    const Step steps[] = {
        {"one glyph", [] { phys_gotoxy(10, 5); phys_putch('X'); }, "\x1b[5;10HX"},
        {"next glyph in a new colour", [] { phys_setattrib(0x1E); phys_putch('Y'); },
         "\x1b[0;93;44mY"},
        {"cursor move only", [] { phys_gotoxy(1, 1); }, "\x1b[1;1H"},
        {"nothing", [] {}, ""},
        {"box glyph in the same colour", [] { phys_putch(0xC9); }, "\xE2\x95\x94"},
        {"same cell written again", [] { phys_gotoxy(1, 1); phys_putch(0xC9); }, ""},
        {"cursor hidden", [] { phys_setcursor_visible(false); }, "\x1b[?25l"},
        {"cursor shown", [] { phys_setcursor_visible(true); }, "\x1b[?25h"},
        {"blinking attribute", [] { phys_setattrib(0x87); phys_putch('B'); }, "\x1b[0;5;37;40mB"},
        {"bell", [] { phys_putch(7); }, "\a"},
        {"column 80 then the cursor placed again", [] { phys_gotoxy(80, 3); phys_putch('Z'); },
         "\x1b[3;80HZ\x1b[4;1H"},
    };
    attach();
    // Throws away the full draw, so that the first step sees only its own change.
    drain();
    for (const Step& s : steps) {
        s.op();
        EXPECT_EQ(refresh(), s.sent) << s.name;
    }
}

// A terminal that stops reading for longer than the drawer waits loses bytes; the next
// refresh must draw the whole screen again, since a cell cut in half shifts the rest of its row.
TEST_F(ConsoleDraw, BytesLostToAStuckTerminalAreDrawnAgainAtTheNextRefresh) {
    screen_probe::emu("\x1b[1;33;44m\xc9\xcd\xbb\r\n\xba \xba");
    attach();
    drain();
    // Without this the filling loop below would block for good on the full pipe instead of ending
    // with a failed write.
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    const std::string filler(4096, 'f');
    while (write(fds_[1], filler.data(), filler.size()) > 0) {
    }
    phys_gotoxy(1, 10);
    for (int c = 0; c < 20; ++c) phys_putch(0xB3);  // multi-byte glyphs, written into a full pipe
    // Changed cells alone do not ask for a full redraw; only lost bytes do.
    EXPECT_FALSE(kit::console_redraw_pending());
    kit::console_refresh();                           // gives up after its wait: bytes dropped
    EXPECT_TRUE(kit::console_redraw_pending());       // the kernel comes back for it soon
    // Removes the filler and whatever part of the draw got through, which makes room for the
    // redraw.
    drain();
    // This terminal starts with empty cells, so sending just the changed ones would not pass the
    // comparison.
    MiniTerm term;
    term.feed(refresh());
    EXPECT_FALSE(kit::console_redraw_pending());
    for (int r = 1; r < SCREEN_ROWS; ++r)
        for (int c = 1; c <= SCREEN_COLS; ++c) {
            const auto k = static_cast<std::size_t>((r - 1) * SCREEN_COLS + (c - 1));
            ASSERT_EQ(term.glyph[k], kit::cp437_utf8(cell(c, r).ch)) << c << "," << r;
            ASSERT_EQ(term.attr[k], cell(c, r).attr) << c << "," << r;
        }
    EXPECT_EQ(refresh(), "");  // once drawn whole, only changes again
}

TEST_F(ConsoleDraw, DetachLeavesTheTerminalSaneBelowTheScreen) {
    phys_setattrib(0x1E);
    phys_setcursor_visible(false);
    kit::console_attach(5, fds_[1]);
    EXPECT_TRUE(kit::console_attached());
    EXPECT_EQ(kit::console_input_fd(), 5);
    drain();
    kit::console_detach();
    // In order: the colour reset undoes 0x1E, the hidden cursor is shown again, and a new line
    // from row 25 leaves the cursor below the picture.
    EXPECT_EQ(drain(), "\x1b[0m\x1b[?25h\x1b[25;1H\r\n");
    EXPECT_FALSE(kit::console_attached());
    EXPECT_EQ(kit::console_input_fd(), -1);
    kit::console_refresh();  // without a console nothing is drawn
    EXPECT_EQ(drain(), "");
}

TEST(Cp437, GlyphsOfTheControlRangeBoxesAndBlanks) {
    struct Case {
        unsigned char ch;
        const char* utf8;
    };
    // Codes that would act as controls on a terminal have pictures here: 0x0A is a glyph, not a
    // line feed, and 0x1B an arrow, not the start of a sequence. 0x00, 0x20 and 0xFF all come out
    // as a plain space.
    const Case cases[] = {
        {0x00, " "},            {0x20, " "},            {0xFF, " "},
        {'A', "A"},             {'~', "~"},             {0x01, "\u263A"},
        {0x07, "\u2022"},       {0x0A, "\u25D9"},       {0x0D, "\u266A"},
        {0x10, "\u25BA"},       {0x16, "\u25AC"},       {0x1B, "\u2190"},
        {0x1F, "\u25BC"},       {0x7F, "\u2302"},       {0x80, "\u00C7"},
        {0x9E, "\u20A7"},       {0xB0, "\u2591"},       {0xB3, "\u2502"},
        {0xC4, "\u2500"},       {0xDA, "\u250C"},       {0xBF, "\u2510"},
        {0xC0, "\u2514"},       {0xD9, "\u2518"},       {0xC5, "\u253C"},
        {0xC9, "\u2554"},       {0xBB, "\u2557"},       {0xC8, "\u255A"},
        {0xBC, "\u255D"},       {0xBA, "\u2551"},       {0xCD, "\u2550"},
        {0xCE, "\u256C"},       {0xDB, "\u2588"},       {0xDF, "\u2580"},
        {0xE1, "\u00DF"},       {0xE6, "\u00B5"},       {0xF9, "\u2219"},
        {0xFA, "\u00B7"},       {0xFE, "\u25A0"},       {0xAE, "\u00AB"},
    };
    for (const Case& c : cases) EXPECT_STREQ(kit::cp437_utf8(c.ch), c.utf8) << int(c.ch);
}

// The drawing tests compare glyphs, so they can tell two bytes apart only if their glyphs differ.
TEST(Cp437, EveryByteHasItsOwnGlyphButTheBlanks) {
    std::array<std::string, 256> seen;
    for (int b = 0; b < 256; ++b) {
        seen[static_cast<std::size_t>(b)] = kit::cp437_utf8(static_cast<unsigned char>(b));
        const std::string& g = seen[static_cast<std::size_t>(b)];
        ASSERT_GE(g.size(), 1u) << b;
        ASSERT_LE(g.size(), 3u) << b;
    }
    for (int a = 0; a < 256; ++a)
        for (int b = a + 1; b < 256; ++b) {
            // As a is below b, this excuses just three pairs: 0x00 with 0x20, 0x00 with 0xFF, and
            // 0x20 with 0xFF.
            const bool blanks = (a == 0 || a == 0x20) && (b == 0x20 || b == 0xFF);
            if (!blanks) {
                EXPECT_NE(seen[static_cast<std::size_t>(a)], seen[static_cast<std::size_t>(b)])
                    << a << " " << b;
            }
        }
}

}  // namespace
