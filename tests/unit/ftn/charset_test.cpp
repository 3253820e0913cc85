// Remote text as the wall takes it: control functions in their 7-bit and 8-bit forms removed
// whole (the 8-bit ones only where the set has C1 controls), and the character sets in FTN
// use decoded into the PC set, letters it lacks as close letters or marks, never dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ftn/pc_letters.h"
#include "ftn/remote_text.h"
#include "ftn/wall_echo.h"
#include "wall/quipwall.h"
#include "kit/text_field.h"
#include "tests/support/packet_messages.h"
#include "echo/export.h"
#include "wall/net_settings.h"
#include "wall/settings.h"

using namespace std::string_literals;

// Byte strings go through ftn::to_pc_text under a set given outright or looked up by
// ftn::charset_of, and the result is compared byte for byte. Later tests take longer paths:
// post_from_message over a hand-made message, then a post written by post_packet, parsed and
// turned into a post again, and last the keyword that wall_keyword stores in the global
// net_settings. That last test saves net_settings first and puts it back at its end.
TEST(FtnControls, SequencesAndStringsGoWhole) {
    struct Case {
        const char* name;
        std::string text;
        ftn::Charset set;
        std::string want;
    };
    using ftn::Charset;
    // A literal is split where a hex digit follows a hex escape: "\x18" "b" is CAN and then b,
    // while "\x18b" would be one escape too large for a char. The wanted "keep" has also lost the
    // space before the ESC, so a trailing blank is trimmed.
    const Case cases[] = {
        {"OSC ended by BEL", "ZAP \x1b]0;title\x07 END", Charset::cp437, "ZAP  END"},
        {"OSC ended by ST", "a\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\b", Charset::cp437, "alinkb"},
        {"DCS, APC, PM, SOS", "1\x1bPq#0;2;0\x1b\\2\x1b_apc\x1b\\3\x1b^pm\x1b\\4\x1bXsos\x1b\\5", Charset::cp437, "12345"},
        {"a string never ended runs to the line's end", "keep \x1b]0;title and the rest", Charset::cp437, "keep"},
        {"CAN aborts a string", "a\x1bPdata\x18" "b", Charset::cp437, "ab"},
        {"an ESC inside a string ends it and is read itself", "a\x1b]x\x1b[31mb", Charset::cp437, "ab"},
        {"CSI with private parameters and intermediates", "a\x1b[?25lb\x1b[1 qc", Charset::cp437, "abc"},
        {"a CSI broken by a control ends there", "a\x1b[12\rb", Charset::cp437, "ab"},
        {"ESC with intermediates and final", "a\x1b(Bb\x1b#8c", Charset::cp437, "abc"},
        {"single escapes", "a\x1b" "cb\x1b" "7c\x1b" "Dd", Charset::cp437, "abcd"},
        {"8-bit CSI and OSC in Latin-1", "a\x9b" "31mb\x9d" "0;title\x9c" "c\x85" "d", Charset::latin1, "abcd"},
        {"8-bit DCS ended by BEL in Latin-1", "a\x90qdata\x07" "b", Charset::latin1, "ab"},
        {"C1 as UTF-8 characters", "a\xc2\x9b" "1mb\xc2\x9d" "0;t\xc2\x9c" "c", Charset::utf8, "abc"},
        {"the same bytes are letters in the PC set", "\x9b\x9d\x90", Charset::cp437, "\x9b\x9d\x90"},
        {"and in CP866", "\x9b\x9d", Charset::cp866, "YE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ftn::to_pc_text(c.text, c.set), c.want);
    }
}

TEST(FtnCharsets, TheSetsInUseKeepTheirLetters) {
    struct Case {
        const char* chrs;
        std::string text;
        std::string want;
    };
    const Case cases[] = {
        {"CP850 2", "caf\x82 na\x8bve", "caf\x82 na\x8bve"},  // the same bytes as the PC set's
        {"CP850 2", "\xb5\xb6\xb7 \xc6\xc7 \xd2\xd3\xd4 \xe0\xe2\xe3 \xe4\xe5 \x9b\x9d", "AAA aA EEE OOO oO oO"},
        {"CP865 2", "\x9b\x9d \xe6\xe8", "oO \xe6\xe8"},  // ø Ø, µ Φ
        {"CP866 2", "\x8f\xe0\xa8\xa2\xa5\xe2, \x8c\xa8\xe0! \xf0\xf1", "Privet, Mir! Yoyo"},
        {"+7_FIDO", "\x84\xa0", "Da"},
        {"LATIN-1 2", "Ren\xe9 \xc6r\xf8 \xe5 \xdf \xfe \xa6", "Ren\x82 \x92ro \x86 \xe1 th \xb3"},
        {"ISO-8859-1", "na\xefve", "na\x8bve"},
        {"UTF-8 4", "\xc5\x81\xc3\xb3\x64\xc5\xba \xd0\x96\xd1\x83\xd0\xba \xe2\x80\x9cq\xe2\x80\x9d \xe2\x80\xa6",
         "L\xa2" "dz Zhuk \"q\" ..."},
        {"UTF-8 4", "\xe4\xb8\xad\xf0\x9f\x98\x80", "??"},
        {"ASCII 1", "plain \xe9", "plain ?"},
        {"IBMPC 2", "\xb0\xdb", "\xb0\xdb"},
        {"", "\x82", "\x82"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chrs + " "s + c.text);
        EXPECT_EQ(ftn::to_pc_text(c.text, ftn::charset_of(c.chrs)), c.want);
    }
}

// A message whose author and line are all letters the PC set lacks, in every set, is taken.
TEST(FtnCharsets, ALineOfForeignLettersNeverDropsTheMessage) {
    // The same bytes are read under each name. As UTF-8 they are malformed, since 0xC8 needs a
    // byte from 0x80 to 0xBF after it and 0xE2 is not one; even so the author and the line must
    // not come out empty.
    for (const char* chrs : {"CP866 2", "UTF-8 4", "KOI8-R 2", "ASCII 1", "LATIN-1 2", "CP850 2"}) {
        SCOPED_TRACE(chrs);
        ftn::ArrivedMessage m;
        m.to = "IBBS1LINE";
        m.subject = "InterBBS Oneliner";
        m.chrs = chrs;
        m.text = "Author: \xc8\xe2\xe0\xed\rOneliner: \xef\xf0\xe8\xe2\xe5\xf2\r";
        ftn::NetPost p;
        ASSERT_TRUE(ftn::post_from_message(m, 1798190000, p));
        EXPECT_NE(p.post.from[0], '\0');
        EXPECT_NE(p.post.line1[0], '\0');
    }
}

TEST(FtnCharsets, PostsGoOutInUtf8WhenSetAndReadBackAsThePcSet) {
    ftn::EchoBoard board;
    ASSERT_TRUE(ftn::parse_address("99:1/100", board.address));
    board.area = "FSX_DAT";
    board.board_name = "Caf\x82 Board";
    board.charset = ftn::Charset::utf8;
    ftn::WallPost p;
    // Each 0x82 is one byte here and two in UTF-8, so thirty of them would need 60 bytes and
    // overrun the packet's From field. The cut checked below depends on that.
    std::snprintf(p.from, sizeof p.from, "%s", std::string(30, '\x82').c_str());
    std::snprintf(p.line1, sizeof p.line1, "caf\x82 |12|\xdb\xdb");
    p.colour = 7;
    std::string packet;
    ASSERT_TRUE(ftn::post_packet(board, p, 7, {2026, 12, 25, 10, 0, 0}, 0, packet));
    ftn::ArrivedMessage m;
    ASSERT_EQ(packet_test::messages_of_packet(packet, [&](const ftn::ArrivedMessage& a) {
                  m = a;
                  return true;
              }),
              ftn::PacketStatus::ok);
    EXPECT_EQ(m.chrs, "UTF-8 4");
    // Colour 7 goes out as |07 before the text, and the stored code |12| loses its closing bar on
    // the way. 0x82 becomes two bytes and each 0xDB three.
    EXPECT_NE(m.text.find("Oneliner: |07caf\xc3\xa9 |12\xe2\x96\x88\xe2\x96\x88\r"), std::string::npos) << m.text;
    std::string seventeen;
    // Seventeen letters take 34 bytes; an eighteenth would need 36, so the 35th byte stays unused
    // rather than hold half a letter.
    for (int i = 0; i < 17; ++i) seventeen += "\xc3\xa9";
    EXPECT_EQ(m.from, seventeen) << "the From field holds 35 bytes: cut at a character's end";
    EXPECT_EQ(m.origin_line, "Caf\xc3\xa9 Board (99:1/100)");
    // Without the kludge the post has to be rebuilt from the message itself, which puts the
    // decoding to the test. m.from holds only seventeen letters, so a longer name can't come from
    // there.
    m.quipwall.clear();
    ftn::NetPost back;
    ASSERT_TRUE(ftn::post_from_message(m, 1798190000, back));
    EXPECT_STREQ(back.post.line1, "caf\x82 |12|\xdb\xdb");
    EXPECT_STREQ(back.post.from, p.from);
    EXPECT_STREQ(back.source, "Caf\x82 Board");
}

// FtnCharset in QUIPWALL.CFG sets the set the board's packets are written in.
TEST(FtnCharsets, TheKeywordChoosesTheSetOfThePostsSent) {
    const NetSettings saved = net_settings;
    struct Case {
        const char* value;
        ftn::Charset in_force;  // from UTF-8 before
    };
    // LATIN-1 and the empty value leave the UTF-8 set before the call in force, though charset_of
    // knows LATIN-1 for reading.
    const Case cases[] = {{"CP437", ftn::Charset::cp437}, {"cp437", ftn::Charset::cp437},
                          {"UTF-8", ftn::Charset::utf8},  {"utf8", ftn::Charset::utf8},
                          {"LATIN-1", ftn::Charset::utf8}, {"", ftn::Charset::utf8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        net_settings = NetSettings{};
        net_settings.charset = ftn::Charset::utf8;
        // True says that the keyword is known, not that its value was taken: the last two rows
        // must pass here too.
        ASSERT_TRUE(wall_keyword("FTNCHARSET", c.value));
        EXPECT_EQ(net_settings.charset, c.in_force);
    }
    NetSettings s;
    ASSERT_TRUE(ftn::parse_address("99:1/100", s.address));
    s.has_address = true;
    kit::copy_to_field(s.area, "QUIPWALL");
    for (const ftn::Charset set : {ftn::Charset::cp437, ftn::Charset::utf8}) {
        s.charset = set;
        std::string packet;
        ASSERT_TRUE(echo::net_post_packet(s, post_of("Ren\x82", "caf\x82", "", 7, ftn::Signed::handle), 1, 1798190000,
                                    packet));
        ftn::ArrivedMessage m;
        packet_test::messages_of_packet(packet, [&](const ftn::ArrivedMessage& a) {
            m = a;
            return true;
        });
        EXPECT_EQ(m.chrs, set == ftn::Charset::utf8 ? "UTF-8 4" : "CP437 2");
        // Label and bytes have to change together, because the reader picks its decoding by the
        // label.
        EXPECT_NE(m.text.find(set == ftn::Charset::utf8 ? "caf\xc3\xa9" : "caf\x82"), std::string::npos);
    }
    net_settings = saved;
}
