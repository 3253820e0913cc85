// A caller on a UTF-8 terminal: the outgoing translation (characters into UTF-8, the codes each
// kind of terminal acts on left alone, wherever the stream is cut), the keys back into the PC
// character set, and at the line: a CP437 caller's bytes untouched both ways, a UTF-8 caller's
// translated, no RIP query.
#include <gtest/gtest.h>

#include <string>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/utf8.h"
#include "tests/support/door_test.h"
#include "wall/quipwall.h"

namespace {

using kit::Terminal;

std::string bytes(const unsigned char* p, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(p), n);
}

// Runs a stream through a fresh translator in pieces of `piece` bytes into a buffer of `cap`.
std::string encode(const std::string& in, Terminal emulation, std::size_t piece = 4096,
                   std::size_t cap = 64) {
    kit::Utf8Out out;
    std::string wire;
    std::string buf(cap, '\0');
    auto* o = reinterpret_cast<unsigned char*>(buf.data());
    for (std::size_t at = 0; at < in.size(); at += piece) {
        const std::string part = in.substr(at, piece);
        const auto* p = reinterpret_cast<const unsigned char*>(part.data());
        std::size_t n = part.size();
        while (n > 0 || out.pending()) {
            std::size_t used = 0;
            const std::size_t k = out.encode(p, n, o, cap, used, emulation);
            wire += bytes(o, k);
            p += used;
            n -= used;
        }
    }
    return wire;
}

std::string decode(kit::Utf8Keys& keys, const std::string& in) {
    std::string buf = in;
    auto* p = reinterpret_cast<unsigned char*>(buf.data());
    return bytes(p, keys.decode(p, buf.size(), p));  // in place, as the kernel does
}

struct OutCase {
    const char* what;
    Terminal emulation;
    std::string in, out;
};

TEST(Utf8Out, CharactersAreTranslatedAndCodesPassForEachTerminal) {
    const std::string clear_home = "\x1b[2J\x1b[H";
    const OutCase cases[] = {
        {"frame and letters", Terminal::ansi, "A\xC9\xCD\xBB \x82\x81\xE1", "A╔═╗ éüß"},
        {"PC pictures below 32 and 127", Terminal::ansi, "\x01\x03\x10\x1A\x1F\x7F", "☺♥►→▼⌂"},
        {"codes terminals act on", Terminal::ansi, std::string("\r\n\b\a\t\0x", 7),
         std::string("\r\n\b\a\t\0x", 7)},
        {"0xFF is the no-break space", Terminal::ansi, "a\xFF" "b", "a\u00A0b"},
        {"form feed, ANSI", Terminal::ansi, "\x0C" "x", clear_home + "x"},
        {"form feed, ASCII", Terminal::ascii, "\x0C" "x", "\x0C" "x"},
        {"form feed is AVATAR's clear", Terminal::avatar, "\x0C" "x", "\x0C" "x"},
        {"ANSI sequences", Terminal::ansi, "\x1b[0;1;33;40m\xB3\x1b[20;13H\xC4\x1b[K",
         "\x1b[0;1;33;40m│\x1b[20;13H─\x1b[K"},
        {"two-byte escapes", Terminal::ansi, "\x1b" "7\xB0\x1b" "8", "\x1b" "7░\x1b" "8"},
        {"a sequence broken by a character", Terminal::ansi, "\x1b[1\xB3m", "\x1b[1│m"},
        {"escape twice", Terminal::ansi, "\x1b\x1b[0m\xDB", "\x1b\x1b[0m█"},
        {"^V and ^Y are pictures to ANSI", Terminal::ansi, "\x16\x19", "▬↓"},
        {"ANSI inside an AVATAR stream", Terminal::avatar, "\x1b[2J\xC9", "\x1b[2J╔"},
        // AVATAR argument bytes are numbers, whatever character or code they look like.
        {"attribute", Terminal::avatar, "\x16\x01\x0C\xB3", "\x16\x01\x0C│"},
        {"attribute 0xB3", Terminal::avatar, "\x16\x01\xB3\xB3", "\x16\x01\xB3│"},
        {"goto row 13, column 10", Terminal::avatar, "\x16\x08\x0D\x0A\xC4", "\x16\x08\x0D\x0A─"},
        {"clear to end of line", Terminal::avatar, "\x16\x07\xC4", "\x16\x07─"},
        {"clear an area", Terminal::avatar, "\x16\x0C\x1E\x05\x4C\xBA", "\x16\x0C\x1E\x05\x4C║"},
        {"scroll an area", Terminal::avatar, "\x16\x0A\x10\x08\x01\x17\x4F\xCD",
         "\x16\x0A\x10\x08\x01\x17\x4F═"},
        {"fill an area", Terminal::avatar, "\x16\x0D\x1F\xB1\x02\x03\xB1",
         "\x16\x0D\x1F\xB1\x02\x03▒"},
        {"repeat pattern", Terminal::avatar, "\x16\x19\x02\xC4\x0C\x03\xC4",
         "\x16\x19\x02\xC4\x0C\x03─"},
        {"an unknown ^V command takes one byte", Terminal::avatar, "\x16\x0F\xB3", "\x16\x0F│"},
        // ^Y of a translated character: the copies themselves.
        {"repeat of a frame character", Terminal::avatar, "\x19\xCD\x03|", "═══|"},
        {"repeat of a picture", Terminal::avatar, "\x19\x16\x02", "▬▬"},
        {"repeat of nothing", Terminal::avatar, std::string("\x19\xCD\0x", 4), "x"},
        {"repeat of a letter", Terminal::avatar, "\x19x\x0D\xB3", "\x19x\x0D│"},
        {"repeat of CR", Terminal::avatar, "\x19\r\x02", "\x19\r\x02"},
        {"^V is a picture to a plain text caller", Terminal::ascii, "\x16\x01\x0C\xC4", "▬☺\x0C─"},
    };
    for (const OutCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(encode(c.in, c.emulation), c.out);
        // Cut anywhere between calls, into the smallest buffer: the same stream.
        EXPECT_EQ(encode(c.in, c.emulation, 1, kit::Utf8Out::max_per_byte), c.out);
    }
}

TEST(Utf8Out, ALongRepeatComesOutWholeThroughASmallBuffer) {
    std::string expected;
    for (int i = 0; i < 255; ++i) expected += "▀";
    EXPECT_EQ(encode("\x19\xDF\xFF" "x", Terminal::avatar, 4096, kit::Utf8Out::max_per_byte),
              expected + "x");
}

TEST(Utf8Keys, ACharacterIsOneKeyOrNothing) {
    struct Case {
        const char* what;
        std::string in, keys;
    };
    const Case cases[] = {
        {"ASCII", "Hi there\r\x7F\x1b[A", "Hi there\r\x7F\x1b[A"},
        {"letters", "é ü Ä ñ ß", "\x82 \x81 \x8E \xA4 \xE1"},
        {"frame characters", "╔═╗│─", "\xC9\xCD\xBB\xB3\xC4"},
        {"the no-break space", "a\u00A0b", "a\xFF" "b"},
        {"outside the PC set", "a€b😀c", "abc"},
        {"PC pictures would be control keys", "☺♪←⌂x", "x"},
        {"cut by a plain byte", "\xC3" "a\xE2\x95\r", "a\r"},
        {"cut by another character", "\xE2\x95" "é", "\x82"},
        {"stray continuation bytes", "\xA9\xBF" "a", "a"},
        {"bytes no character starts with", "\xF8\xFF\xFE" "a", "a"},
        {"an overlong A", "\xC1\x81" "b", "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::Utf8Keys keys;
        EXPECT_EQ(decode(keys, c.in), c.keys);
    }
}

TEST(Utf8Keys, ACharacterSplitBetweenReadsIsStillOneKey) {
    kit::Utf8Keys keys;
    EXPECT_EQ(decode(keys, "x\xE2"), "x");
    EXPECT_EQ(decode(keys, "\x95"), "");
    EXPECT_EQ(decode(keys, "\x94y"), "\xC9y");
    EXPECT_EQ(decode(keys, "\xF0\x9F"), "");
    EXPECT_EQ(decode(keys, "\x98\x80z"), "z");
}

TEST(Utf8Keys, EveryPcCharacterComesBackAsItsByte) {
    for (int b = 0x80; b <= 0xFF; ++b) {
        const std::string c(1, static_cast<char>(b));
        kit::Utf8Keys keys;
        EXPECT_EQ(decode(keys, encode(c, Terminal::ansi)), c) << b;
    }
}

// The line itself, through the door's output operations and the kernel's reads.
class CallerCharset : public DoorTest {
protected:
    void utf8() { od_control.od_caller_charset = CHARSET_UTF8; }
    // Every key waiting, as od_get_key gives them.
    std::string keys() {
        std::string out;
        while (int k = od_get_key(FALSE)) out += static_cast<char>(k);
        return out;
    }
};

std::string every_byte() {
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    return all;
}

TEST_F(CallerCharset, WithoutTheSettingEveryByteGoesOutAndComesInAsItStands) {
    const std::string all = every_byte();
    for (int kind = 0; kind < 3; ++kind) {
        SCOPED_TRACE(kind);
        if (kind == 0) ascii();
        if (kind == 1) ansi();
        if (kind == 2) avatar();
        take_sent();
        od_disp(all.data(), static_cast<int>(all.size()), FALSE);
        EXPECT_EQ(take_sent(), all);
        for (char c : all) od_putch(static_cast<unsigned char>(c));
        EXPECT_EQ(take_sent(), all);
        od_repeat('\xCD', 3);
        EXPECT_EQ(take_sent(), kind == 2 ? "\x19\xCD\x03" : "\xCD\xCD\xCD");

        // In two halves: the key buffer holds 255. A UTF-8 é and € stay their bytes.
        type(all.substr(1, 127));
        EXPECT_EQ(keys(), all.substr(1, 127));
        type(all.substr(128) + "\xC3\xA9\xE2\x82\xAC");
        EXPECT_EQ(keys(), all.substr(128) + "\xC3\xA9\xE2\x82\xAC");
    }
}

TEST_F(CallerCharset, AUtf8CallerGetsCharactersAndAClearThatClears) {
    ansi();
    utf8();
    take_sent();
    od_clr_scr();
    EXPECT_EQ(take_sent(), "\x1b[2J\x1b[H");  // and no attribute yet: none was set
    od_set_attrib(0x1E);
    od_repeat('\xC4', 2);
    od_putch(0xB3);
    od_disp("\x82t\x82", 3, TRUE);
    EXPECT_EQ(take_sent(), "\x1b[0;1;33;44m──│été");

    avatar();
    od_repeat('\xC4', 2);
    od_set_cursor(13, 10);
    od_clr_scr();
    // Blue in force: the clear's own colour first, for terminals that clear in the colour in force.
    EXPECT_EQ(take_sent(), "──\x16\x08\x0D\x0A\x16\x01\x03\x0C\x16\x01\x1E");
}

TEST_F(CallerCharset, AUtf8CallersCharactersBecomeKeysOfThePcSet) {
    utf8();
    type("caf\xC3\xA9 \xE2\x95\x94\xE2\x82\xAC!\xE2\x95");
    EXPECT_EQ(keys(), "caf\x82 \xC9!");
    type("\x97\r");  // the rest of ╗
    EXPECT_EQ(keys(), "\xBB\r");
}

TEST_F(CallerCharset, AUtf8CallerIsNotAskedForRip) {
    utf8();
    const std::uint64_t began = kit::now_ms();
    detect_rip();
    EXPECT_EQ(take_sent(), "Detecting Rip");  // and no query
    EXPECT_EQ(kit::now_ms(), began);  // no detection window
    type("RIPSCRIP015400");
    EXPECT_EQ(od_control.user_rip, FALSE);
    EXPECT_EQ(keys(), "RIPSCRIP015400");  // the caller's keys stay for the menu
}

}  // namespace
