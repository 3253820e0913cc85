// Wall posts as echomail: colour codes between the wall's stored form and pipe codes, the
// QUIPWALL kludge, the inter-BBS one-liner layout, and remote text made safe for the wall:
// round trips, the layout as other programs write it, and hostile messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ftn/oneliner.h"
#include "ftn/pipe_codes.h"
#include "ftn/quip_kludge.h"
#include "ftn/remote_text.h"
#include "ftn/seen_set.h"
#include "ftn/wall_echo.h"
#include "kit/text_field.h"
#include "tests/support/packet_messages.h"
#include "wall/net_settings.h"

using namespace std::string_literals;

namespace {

constexpr std::int64_t NOW = 1798190000;  // 2026-12-25 UTC
// One-character strings rather than chars, so that they can be joined to a literal with +; a char
// added to a literal would move the pointer instead.
const std::string PLAIN_BAR(1, ftn::PLAIN_BAR);
const std::string CUT(1, ftn::CUT_MARK);

ftn::WallPost make_post(const char* from, const char* line1, const char* line2, int colour,
                        ftn::Signed how) {
    ftn::WallPost p;
    kit::copy_to_field(p.from, from);
    kit::copy_to_field(p.line1, line1);
    kit::copy_to_field(p.line2, line2);
    p.colour = static_cast<std::int16_t>(colour);
    p.signed_as = how;
    return p;
}

// Two limits apply at once: the bytes of out, its NUL included, and characters, which counts only
// what shows and not the codes. With lead null, codes at the start stay in the text; with lead
// given, they are taken out and the colour of the last one is returned there.
std::string stored(std::string_view pipe, std::size_t characters = ftn::POST_CHARACTERS,
                   int* lead = nullptr) {
    char out[ftn::POST_LINE];
    ftn::stored_from_pipe(pipe, out, sizeof out, characters, lead);
    return out;
}

// Characters a caller would see of a stored line: its codes taken out as the wall reads them.
std::size_t shown_characters(const char* line) {
    std::size_t n = 0;
    const std::string_view s(line);
    for (std::size_t i = 0; i < s.size(); ++i) {
        int v = 0;
        const std::size_t len = ftn::stored_code_at(s, i, v);
        if (len > 0) {
            // A code is passed as a unit; the loop's own ++i takes the last step, hence len - 1.
            // Without the jump the digits and the closing bar of |12| would be counted as
            // characters.
            i += len - 1;
            continue;
        }
        ++n;
    }
    return n;
}

// Every bar of a stored line that the wall takes for a code begins one of a colour 1 to 15,
// and no byte is a control.
void expect_safe_stored(const char* line) {
    const std::string_view s(line);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // The cast matters: where char is signed, PC letters such as 0x82 are negative and would
        // count as control bytes.
        const auto c = static_cast<unsigned char>(s[i]);
        EXPECT_FALSE(c < 32 || c == 127) << "control byte " << int(c) << " in [" << s << "]";
        int v = 0;
        const std::size_t len = ftn::stored_code_at(s, i, v);
        if (len > 0) {
            EXPECT_TRUE(v >= 1 && v <= 15) << "code of colour " << v << " in [" << s << "]";
            i += len - 1;
        }
    }
}

// Fills in what the layout needs besides its text. The MSGID gives the message the address
// 21:1/101, and it is an hour old, so that its time needs no pulling back to NOW.
ftn::ArrivedMessage layout_message(std::string text, std::string chrs = "") {
    ftn::ArrivedMessage m;
    m.to = "IBBS1LINE";
    m.subject = "InterBBS Oneliner";
    m.from = "someone";
    m.msgid = "21:1/101 5f3e0a12";
    m.text = std::move(text);
    m.chrs = std::move(chrs);
    m.written = NOW - 3600;
    m.has_written = true;
    return m;
}

}  // namespace

// A stored code has a bar on each side, |4|, and a pipe code two digits, |04. The colour goes in
// as the one in force at the start of the line and comes out as the one at its end, so that a
// second line can be given what the first left behind. A code at the end of a line is therefore
// kept, and -1, no known colour, writes no leading code.
TEST(FtnColour, StoredCodesBecomePipeCodesAndBack) {
    struct Case {
        const char* name;
        const char* stored;
        int colour_in;
        const char* pipe;
        int colour_out;
    };
    const std::string bar = PLAIN_BAR;
    const Case cases[] = {
        {"plain text in the message colour", "hello", 7, "|07hello", 7},
        {"codes of one and two digits", "a|4|b|12|c", 7, "|07a|04b|12c", 12},
        {"a code at the start replaces the colour in force", "|12|hi", 3, "|12hi", 12},
        {"a code that ends the line carries on", "hi|9|", 3, "|03hi|09", 9},
        {"no known colour: no leading code", "hi", -1, "hi", -1},
        {"a code of colour 0 or 16 is left out", "a|0|b|16|c", 2, "|02abc", 2},
        {"a code of no digits is left out", "a|xy|b", 2, "|02ab", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int colour = c.colour_in;
        EXPECT_EQ(ftn::pipe_from_stored(c.stored, colour), c.pipe);
        EXPECT_EQ(colour, c.colour_out);
    }
    // Bars that are text (an ASCII caller may type one) come out as the plain bar, so that no
    // reader takes "|12" of a text for a colour.
    int colour = 7;
    EXPECT_EQ(ftn::pipe_from_stored("x|12 y|", colour), "|07x" + bar + "12 y" + bar);
}

// A bar of the text could become a code by being stored: x|5|y holds no pipe code, since those
// have two digits, but stored unchanged it would turn the y to colour 5. Such bars become the
// plain bar. Black, backgrounds and two-letter codes are taken out whole, and |123 is |12 followed
// by the text 3.
TEST(FtnColour, PipeCodesBecomeStoredCodesWithStrayBarsMadeHarmless) {
    struct Case {
        const char* name;
        std::string pipe;
        std::string want;
    };
    const Case cases[] = {
        {"two-digit codes", "|04red |12bright", "|4|red |12|bright"},
        {"black and backgrounds are left out", "|00a|16b|23c", "abc"},
        {"an MCI code is left out", "|UNhi |BN", "hi "},
        {"side by side the later code counts", "a|04|12b", "a|12|b"},
        {"a bar of the text", "a|b", "a" + PLAIN_BAR + "b"},
        {"a bar that would close a stored code", "x|5|y", "x" + PLAIN_BAR + "5" + PLAIN_BAR + "y"},
        {"one digit after a bar", "|4x", PLAIN_BAR + "4x"},
        {"a bar at the end", "end|", "end" + PLAIN_BAR},
        {"three digits", "|123", "|12|3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string got = stored(c.pipe);
        EXPECT_EQ(got, c.want);
        expect_safe_stored(got.c_str());
    }
    // Of the leading |14 and |03 only the 3 in force at the first letter is reported, and neither
    // stays in the text. The |05 at the end does stay, although nothing follows it.
    int lead = -1;
    EXPECT_EQ(stored("|14|03text|05", ftn::POST_CHARACTERS, &lead), "text|5|");
    EXPECT_EQ(lead, 3) << "the last of the leading codes is the line's colour";

    // Cut to the characters a line shows; codes do not count, and nothing is cut in half.
    std::string many;
    // A hundred codes of 10 to 15 with two letters each show 200 characters, so a limit of 70
    // keeps 35 pairs. In the small buffer below the bytes are the limit: |12| takes four, abcde
    // five and the NUL the tenth.
    for (int i = 0; i < 100; ++i) many += "|1" + std::to_string(i % 6) + "xy";
    const std::string cut = stored(many, 70);
    EXPECT_EQ(shown_characters(cut.c_str()), 70u);
    expect_safe_stored(cut.c_str());
    char small[10];
    ftn::stored_from_pipe("|12abcdefghijk", small, sizeof small, 70, nullptr);
    EXPECT_STREQ(small, "|12|abcde");
}

// The posts hold blanks, %, - and ~, which the kludges in these tests also use as marks of their
// own. Texts with these characters, empty texts and letters above 127 must all come back byte for
// byte, although the kludge itself is plain ASCII.
TEST(FtnKludge, APostRoundTripsExactlyInPartsThatTossersKeepWhole) {
    const ftn::WallPost posts[] = {
        make_post("ANONYMOUS", "hello |12|world", "second |4|line", 7, ftn::Signed::anonymous),
        make_post("Joe Caller", "PC letters \x82t\xe9 \xb3 and 100% off ~_~", "", 3, ftn::Signed::real_name),
        make_post("-", "-", "|15|", 14, ftn::Signed::handle),
        make_post("", "", "only the second", 1, ftn::Signed::unknown),
        make_post(std::string(35, '%').c_str(), std::string(70, '\xdb').c_str(), "a%20b %41", 15,
                  ftn::Signed::handle),
    };
    for (const ftn::WallPost& p : posts) {
        SCOPED_TRACE(p.line1);
        const std::vector<std::string> kludges = ftn::format_quip_kludges(p);
        ASSERT_FALSE(kludges.empty());
        std::vector<std::string> values;
        for (const std::string& k : kludges) {
            EXPECT_LE(k.size() + 1, ftn::QUIP_LINE_MOST) << "with its ^A: " << k;
            for (const char c : k)
                EXPECT_TRUE((c > 32 && c < 127) || c == ' ') << "the kludge is plain ASCII: " << int(c);
            ASSERT_EQ(k.rfind("QUIPWALL: ", 0), 0u);
            // Ten characters are the kludge's name, its colon and the blank. The parsers take what
            // follows, which is also how m.quipwall holds the values of a message.
            values.push_back(k.substr(10));
        }
        EXPECT_EQ(values.back().rfind("1 ", 0) == 0, ftn::format_quip_line(p).size() < ftn::QUIP_LINE_MOST)
            << "the older door's line goes last, and only when it is short enough to arrive whole";
        ftn::WallPost back;
        ASSERT_TRUE(ftn::parse_quip_parts(values, back));
        EXPECT_STREQ(back.from, p.from);
        EXPECT_STREQ(back.line1, p.line1);
        EXPECT_STREQ(back.line2, p.line2);
        EXPECT_EQ(back.colour, p.colour);
        EXPECT_EQ(back.signed_as, p.signed_as);
        std::reverse(values.begin(), values.end());
        ftn::WallPost reversed;
        EXPECT_TRUE(ftn::parse_quip_parts(values, reversed)) << "a tosser may put the parts in another order";
        EXPECT_STREQ(reversed.line1, p.line1);

        // The older line is also read by itself, even for a post where it was too long to go with
        // the parts: its writer and reader have to agree at any length.
        ftn::WallPost old;
        ASSERT_TRUE(ftn::parse_quip_kludge(ftn::format_quip_line(p).substr(10), old));
        EXPECT_STREQ(old.line1, p.line1);
        EXPECT_STREQ(old.line2, p.line2);
    }
}

TEST(FtnKludge, PartsThatDoNotCheckAreRefused) {
    const ftn::WallPost p = make_post("Quill", std::string(60, 'a').c_str(), std::string(60, 'b').c_str(), 4,
                                      ftn::Signed::handle);
    std::vector<std::string> values;
    for (const std::string& k : ftn::format_quip_kludges(p)) values.push_back(k.substr(10));
    // At least three values, so that v[1] below has one before it and one after it. They must also
    // parse unchanged, or the refusals would prove nothing.
    ASSERT_GE(values.size(), 3u);
    ftn::WallPost out;
    ASSERT_TRUE(ftn::parse_quip_parts(values, out));
    struct Case {
        const char* name;
        std::function<void(std::vector<std::string>&)> change;
    };
    // Flipping one bit of a letter leaves count and length as they were, so only a check over the
    // content can notice it. A part that comes twice is refused when the two differ. The 1
    // inserted into the first part goes in front of the length, so that 10 would read as 110.
    const Case cases[] = {
        {"a part missing", [](std::vector<std::string>& v) { v.erase(v.begin() + 1); }},
        {"the first part missing", [](std::vector<std::string>& v) { v.erase(v.begin()); }},
        {"a letter changed", [](std::vector<std::string>& v) { v[1][v[1].size() - 3] ^= 1; }},
        {"a part twice, differing", [](std::vector<std::string>& v) { v.push_back(v[1] + "x"); }},
        {"a part of another count", [](std::vector<std::string>& v) { v[1].replace(v[1].find('/'), 3, "/09"); }},
        {"a part past the count", [](std::vector<std::string>& v) { v.push_back("2 9/3 abc"); }},
        {"a length that is not the whole's", [](std::vector<std::string>& v) { v[0].insert(v[0].find(' ', 2) + 1, "1"); }},
        {"none", [](std::vector<std::string>& v) { v.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> changed = values;
        c.change(changed);
        ftn::WallPost got;
        EXPECT_FALSE(ftn::parse_quip_parts(changed, got));
    }
}

TEST(FtnKludge, HostileKludgesAreRefusedOrMadeSafe) {
    struct Refused {
        const char* name;
        const char* value;
    };
    // The older line holds version 1, a colour, one letter for the signature and exactly three
    // texts: name, first line, second line. The whole line is refused when one of these does not
    // read. An escape needs two hex digits, so %G1 and a %4 at the end both fail.
    const Refused refused[] = {
        {"another version", "2 7 A a b c"},
        {"too few texts", "1 7 A a b"},
        {"too many texts", "1 7 A a b c d"},
        {"a colour that is no number", "1 x7 A a b c"},
        {"a bad escape", "1 7 A a%G1 b c"},
        {"an escape cut short", "1 7 A a b c%4"},
        {"a two-letter signature", "1 7 AB a b c"},
        {"nothing", ""},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        ftn::WallPost p;
        EXPECT_FALSE(ftn::parse_quip_kludge(r.value, p));
    }
    struct Safe {
        const char* name;
        std::string value;
        const char* from;
        std::string line1;
        int colour;
    };
    // Here the form is right, and the contents are repaired instead of refused. Control bytes are
    // removed after the escapes are decoded, so %1B[2J leaves the text [2J. In a|0|b|20|c three
    // bars are replaced; the last may stay, as it has no partner left to make a code with. Names
    // are cut at 35 characters and lines at 70, without the cut mark that the layout's reading
    // sets.
    const Safe safe[] = {
        {"escape sequences and controls in the texts", "1 7 A %1B[2Jname a%1B[31mb%07%0D%0Ac -",
         "[2Jname", "a[31mbc", 7},
        {"a colour out of range becomes 7", "1 99 H n t -", "n", "t", 7},
        {"a stored code of colour 0 or 20 is made harmless", "1 4 H n a|0|b|20|c -", "n",
         "a" + PLAIN_BAR + "0" + PLAIN_BAR + "b" + PLAIN_BAR + "20|c", 4},
        {"a code of colour 0 hidden behind a bar", "1 4 H n ||5|x -", "n", PLAIN_BAR + "|5|x", 4},
        {"a bar the wall shows as a bar stays", "1 4 H n a|b%20c|d -", "n", "a|b c|d", 4},
        {"an overlong name and line are cut", "1 4 H " + std::string(80, 'n') + " " + std::string(400, 'l') + " -",
         "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", std::string(70, 'l'), 4},
    };
    for (const Safe& s : safe) {
        SCOPED_TRACE(s.name);
        ftn::WallPost p;
        ASSERT_TRUE(ftn::parse_quip_kludge(s.value, p));
        EXPECT_STREQ(p.from, s.from);
        EXPECT_EQ(std::string(p.line1), s.line1);
        EXPECT_EQ(p.colour, s.colour);
        expect_safe_stored(p.line1);
    }
}

TEST(FtnOneliner, APostInTheLayoutParsesBackToWhatTheWallShows) {
    // The layout writes the colour in force at the start of each line: the first line ends in 12,
    // so the second begins with |12 though the post has no code there. Reading drops it again
    // because 12 is still in force. The layout has no place for the signature, hence unknown.
    const ftn::WallPost p = make_post("Joe", "hello |12|world", "and |4|more", 3, ftn::Signed::handle);
    const std::string text = ftn::format_oneliner(p, "Board A");
    EXPECT_EQ(text, "Author: Joe\rSource: Board A\rOneliner: |03hello |12world\rOneliner: |12and |04more\r");
    ftn::ParsedOneliner back;
    ASSERT_TRUE(ftn::parse_oneliner("IBBS1LINE", "InterBBS Oneliner", text, ftn::Charset::cp437, back));
    EXPECT_STREQ(back.post.from, "Joe");
    EXPECT_STREQ(back.source, "Board A");
    EXPECT_EQ(back.post.colour, 3);
    EXPECT_STREQ(back.post.line1, "hello |12|world");
    EXPECT_STREQ(back.post.line2, "and |4|more")
        << "the layout says the colour the second line begins in; it is the first line's, so no code";
    EXPECT_EQ(back.post.signed_as, ftn::Signed::unknown);

    const ftn::WallPost one = make_post("Ann", "only one", "", 5, ftn::Signed::anonymous);
    EXPECT_EQ(ftn::format_oneliner(one, "B"), "Author: Ann\rSource: B\rOneliner: |05only one\r");
}

TEST(FtnOneliner, OnlyMessagesOfTheLayoutAreTaken) {
    struct Case {
        const char* name;
        const char* to;
        const char* subject;
        const char* text;
        bool taken;
        const char* line1;
        const char* line2;
    };
    // To is compared without regard to case, the subject exactly. An Author line and at least one
    // Oneliner with text to show are needed; Source is not. Empty Oneliner lines do not count, so
    // the text after one becomes line1. More than two lines are joined with blanks, while exactly
    // two stay as they are.
    const Case cases[] = {
        {"another package's post", "IBBS1LINE", "InterBBS Oneliner",
         "Author: Sk8r\rSource: The Rink\rOneliner: |11cool |14board\r", true, "cool |14|board", ""},
        {"the To name in lower case", "ibbs1line", "InterBBS Oneliner", "Author: a\rOneliner: b\r", true, "b", ""},
        {"more than two lines are joined", "IBBS1LINE", "InterBBS Oneliner",
         "Author: a\rOneliner: 1\rOneliner: 2\rOneliner: 3\rOneliner: 4\r", true, "1 2 3 4", ""},
        {"the second line's code of a new colour stays", "IBBS1LINE", "InterBBS Oneliner",
         "Author: a\rOneliner: |04red\rOneliner: |02green\r", true, "red", "|2|green"},
        {"the second line's code of the colour in force goes", "IBBS1LINE", "InterBBS Oneliner",
         "Author: a\rOneliner: |04red |02x\rOneliner: |02green\r", true, "red |2|x", "green"},
        {"an empty Oneliner before one with text", "IBBS1LINE", "InterBBS Oneliner",
         "Author: a\rOneliner: \rOneliner: text\r", true, "text", ""},
        {"another subject", "IBBS1LINE", "InterBBS Oneliners", "Author: a\rOneliner: b\r", false, "", ""},
        {"the subject in other case", "IBBS1LINE", "interbbs oneliner", "Author: a\rOneliner: b\r", false, "", ""},
        {"another To name", "All", "InterBBS Oneliner", "Author: a\rOneliner: b\r", false, "", ""},
        {"no author", "IBBS1LINE", "InterBBS Oneliner", "Oneliner: b\r", false, "", ""},
        {"no Oneliner", "IBBS1LINE", "InterBBS Oneliner", "Author: a\rSource: s\r", false, "", ""},
        {"an Oneliner of codes only", "IBBS1LINE", "InterBBS Oneliner", "Author: a\rOneliner: |04|UN\r",
         false, "", ""},
        {"other programs' data", "IBBS1LINE", "InterBBS Oneliner", "BBS: x\rScores: 1 2 3\r", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftn::ParsedOneliner p;
        ASSERT_EQ(ftn::parse_oneliner(c.to, c.subject, c.text, ftn::Charset::cp437, p), c.taken);
        if (!c.taken) continue;
        EXPECT_STREQ(p.post.line1, c.line1);
        EXPECT_STREQ(p.post.line2, c.line2);
    }
}

TEST(FtnRemoteText, HostileTextNeverReachesTheWallAsCodes) {
    struct Case {
        const char* name;
        std::string text;
        std::string chrs;
        const char* from;
        std::string line1;
    };
    const std::string long_name(60, 'N');
    const std::string long_line(200, 'L');
    // Some literals are split, as in "\x1b" "c", because a hex escape takes every hex digit that
    // follows and \x1bc would be one number. The row with \x00 needs its s suffix, without which
    // the string would end at that byte. In the PC set \x82 is an e with an acute accent and \xdb
    // the full block.
    const Case cases[] = {
        {"an ANSI clear screen and colours", "Author: \x1b[2J\x1b[1;31mEvil\rOneliner: a\x1b[5mb\x1b" "c\r", "",
         "Evil", "ab"},
        {"a lone ESC at the end", "Author: x\rOneliner: text\x1b\r", "", "x", "text"},
        {"control bytes and DEL", "Author: a\x07\x08" "b\rOneliner: c\x00\x7f" "d\x0c\r"s, "",
         "ab", "cd"},
        {"a tab becomes a blank", "Author: a\tb\rOneliner: c\td\r", "", "a b", "c d"},
        {"an AVATAR code", "Author: a\rOneliner: x\x16\x01\x0f" "y\r", "", "a", "xy"},
        {"overlong name and line: the line's cut marked", "Author: " + long_name + "\rOneliner: " + long_line + "\r", "",
         "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN", std::string(69, 'L') + CUT},
        {"UTF-8 into the PC set", "Author: Ren\xc3\xa9\rOneliner: \xe2\x96\x88 caf\xc3\xa9 \xe2\x82\xac!\r",
         "UTF-8 4", "Ren\x82", "\xdb caf\x82 EUR!"},
        {"UTF-8 cut short and stray bytes: marks", "Author: a\xc3\rOneliner: b\xe2\x96 c\x80\xff\r", "UTF-8 4",
         "a?", "b? c??"},
        {"a wrong CHRS: UTF-8 said, PC bytes sent", "Author: \x82t\xe9\rOneliner: \xdb\xdb ok\r", "UTF-8 4",
         "?t?", "?? ok"},
        {"Latin-1", "Author: Ren\xe9\rOneliner: \xe9t\xe9\r", "LATIN-1 2", "Ren\x82", "\x82t\x82"},
        {"an unknown set: a mark for each byte it does not give", "Author: a\xe9\rOneliner: b\xe9 c\r", "KOI8-R 2",
         "a?", "b? c"},
        {"the PC set as it is", "Author: \x82\rOneliner: \xb0\xb1\xb2\r", "CP437 2", "\x82", "\xb0\xb1\xb2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftn::NetPost p;
        // In the charset rows a ? stands for what cannot be converted. The bytes e2 96 before a
        // blank are one unfinished character and give one mark, while 80 and ff are stray and give
        // one each. The euro sign has no place in the PC set and becomes EUR.
        ASSERT_TRUE(ftn::post_from_message(layout_message(c.text, c.chrs), NOW, p));
        EXPECT_STREQ(p.post.from, c.from);
        EXPECT_EQ(std::string(p.post.line1), c.line1);
        expect_safe_stored(p.post.line1);
        expect_safe_stored(p.post.line2);
        for (const char ch : std::string(p.post.from))
            EXPECT_FALSE(static_cast<unsigned char>(ch) < 32 || ch == 127);
    }
}

TEST(FtnRemoteText, TimesComeToUtcAndNeverLieInTheFuture) {
    struct Case {
        const char* name;
        std::int64_t written;
        bool has_zone;
        int zone;
        std::int64_t want;
    };
    // UTC is the written time less the zone: at +60 minutes 3600 seconds are taken off, at -300
    // minutes 18000 are added. The limit to NOW comes after that: NOW - 60 was past as written,
    // but is 18000 - 60 = 17940 seconds ahead once converted, so it is pulled back.
    const Case cases[] = {
        {"an hour east of UTC", NOW - 7200, true, 60, NOW - 7200 - 3600},
        {"five hours west", NOW - 30000, true, -300, NOW - 30000 + 18000},
        {"no zone: taken as it stands", NOW - 10, false, 0, NOW - 10},
        {"a clock in 2099", 4102444799, true, 0, NOW},
        {"west of UTC just now: later than now", NOW - 60, true, -300, NOW},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ftn::written_utc(c.written, c.has_zone, c.zone, NOW), c.want);
    }
    // Through a whole message whose DateTime says 2099.
    ftn::ArrivedMessage m = layout_message("Author: a\rOneliner: b\r");
    ftn::CivilTime t;
    ASSERT_TRUE(ftn::parse_packet_date("31 Dec 99  23:59:59", t));  // 1999: in the past
    // Set directly, because a packet date cannot say 2099: its two digits 99 read as 1999.
    m.written = ftn::to_seconds({2099, 12, 31, 23, 59, 59});
    ftn::NetPost p;
    ASSERT_TRUE(ftn::post_from_message(m, NOW, p));
    EXPECT_EQ(p.written, NOW);
}

TEST(FtnWallEcho, ThePacketOfAPostTossesBackIntoThePost) {
    ftn::EchoBoard board;
    ASSERT_TRUE(ftn::parse_address("99:1/100", board.address));
    board.area = "QUIPWALL";
    board.board_name = "Board A";
    board.password = "pw";
    // The bar in x|y is text. The kludge carries it unchanged, while the layout has to turn it
    // into the plain bar, which is how the two readings below can be told apart.
    const ftn::WallPost p = make_post("Joe", "hi |12|there x|y", "line |4|two", 3, ftn::Signed::handle);
    std::string packet;
    ASSERT_TRUE(ftn::post_packet(board, p, 0x1234abcd, {2026, 12, 25, 10, 0, 0}, 60, packet));

    std::vector<ftn::ArrivedMessage> got;
    ASSERT_EQ(packet_test::messages_of_packet(packet, [&](const ftn::ArrivedMessage& m) {
                  got.push_back(m);
                  return true;
              }),
              ftn::PacketStatus::ok);
    ASSERT_EQ(got.size(), 1u);
    const ftn::ArrivedMessage& m = got[0];
    EXPECT_EQ(m.area, "QUIPWALL");
    EXPECT_EQ(m.to, "IBBS1LINE");
    EXPECT_EQ(m.subject, "InterBBS Oneliner");
    EXPECT_EQ(m.from, "Joe");
    EXPECT_EQ(m.msgid, "99:1/100 1234abcd");
    EXPECT_EQ(m.chrs, "CP437 2");

    ftn::NetPost restored;
    ASSERT_TRUE(ftn::post_from_message(m, NOW, restored));
    EXPECT_TRUE(restored.restored);
    EXPECT_STREQ(restored.post.line1, p.line1) << "the kludge gives the stored line exactly";
    EXPECT_STREQ(restored.post.line2, p.line2);
    EXPECT_EQ(restored.post.colour, 3);
    EXPECT_EQ(restored.post.signed_as, ftn::Signed::handle);
    EXPECT_STREQ(restored.source, "Board A");
    EXPECT_EQ(restored.origin, board.address);
    // NOW is 09:13:20 that day, so 09:00 UTC stays as it is. If the zone were ignored, 10:00 would
    // be later than NOW and come back as NOW.
    EXPECT_EQ(restored.written, ftn::to_seconds({2026, 12, 25, 9, 0, 0})) << "10:00 at +0100";

    // The same message as a package without the kludge reads it: the layout alone.
    ftn::ArrivedMessage plain = m;
    plain.quipwall.clear();
    ftn::NetPost layout;
    ASSERT_TRUE(ftn::post_from_message(plain, NOW, layout));
    EXPECT_FALSE(layout.restored);
    EXPECT_STREQ(layout.post.from, "Joe");
    EXPECT_EQ(std::string(layout.post.line1), "hi |12|there x" + PLAIN_BAR + "y");
    EXPECT_STREQ(layout.post.line2, "line |4|two");
    EXPECT_EQ(layout.post.colour, 3);

    // The packet password: none, or as much as a packet holds.
    for (const auto& [given, kept] : {std::pair<const char*, const char*>{"", ""}, {"pw", "pw"},
                                      {"longerthan8", "longerth"}}) {
        ftn::EchoBoard with = board;
        with.password = given;
        ASSERT_TRUE(ftn::post_packet(with, p, 1, {2026, 12, 25, 10, 0, 0}, 0, packet));
        ftn::PacketHeader header;
        ASSERT_EQ(ftn::read_packet(packet, header, [](const ftn::PackedMessage&) { return true; }),
                  ftn::PacketStatus::ok);
        EXPECT_STREQ(header.password, kept);
    }

    // In a packet the AREA line is what makes a message echomail. A post without one would be
    // taken for netmail, so the board must have an area.
    ftn::EchoBoard no_area = board;
    no_area.area = "";
    EXPECT_FALSE(ftn::post_packet(no_area, p, 1, {2026, 12, 25, 10, 0, 0}, 0, packet));
}

TEST(FtnWallEcho, MessagesNeitherOursNorInTheLayoutAreNotPosts) {
    ftn::ArrivedMessage m = layout_message("just a chat\r");
    m.to = "All";
    m.subject = "hello";
    ftn::NetPost p;
    EXPECT_FALSE(ftn::post_from_message(m, NOW, p));
    m.quipwall = {"9 garbage"};
    EXPECT_FALSE(ftn::post_from_message(m, NOW, p));
    // This line is well formed, but nothing in it tells whether its end was lost, and the message
    // has no layout to fall back on. The numbered parts further down carry their own checks and
    // are enough by themselves.
    m.quipwall = {"1 4 A n line -"};
    EXPECT_FALSE(ftn::post_from_message(m, NOW, p)) << "an older door's line says nothing of being whole";
    m.quipwall.clear();
    for (const std::string& k : ftn::format_quip_kludges(make_post("n", "line", "", 4, ftn::Signed::handle)))
        m.quipwall.push_back(k.substr(10));
    ASSERT_TRUE(ftn::post_from_message(m, NOW, p)) << "parts that check are a post whatever the layout";
    EXPECT_STREQ(p.post.line1, "line");
}

TEST(FtnOneliner, LinesPastTheSecondAreJoinedAndACutIsMarked) {
    struct Case {
        const char* name;
        std::string text;
        std::string line1;
        std::string line2;
    };
    const std::string sixty(60, 'x');
    // More than two lines are joined with blanks and then laid out again. In the second row 40 + 1
    // + 20 makes 61, and another 1 + 10 would make 72, over the 70 of a line, so the c's go to the
    // second line. In the first row the |11 at the start becomes the post's colour, while the |14
    // stays in the text.
    const Case cases[] = {
        {"four short lines keep every word",
         "Author: a\rOneliner: |11Four lines from\rOneliner: another wall, every\rOneliner: |14word of them\r"
         "Oneliner: kept in order\r",
         "Four lines from another wall, every |14|word of them kept in order", ""},
        {"wrapped at a blank into the second line",
         "Author: a\rOneliner: " + std::string(40, 'a') + "\rOneliner: " + std::string(20, 'b') +
             "\rOneliner: " + std::string(10, 'c') + "\r",
         std::string(40, 'a') + " " + std::string(20, 'b'), std::string(10, 'c')},
        {"ten lines of sixty: as much as two lines hold, then the mark",
         "Author: a\r" + [&] {
             // Ten lines of sixty joined with blanks are 609 characters. The first line breaks
             // after 60, since the next word does not fit behind it. The second holds 60, a blank,
             // JOINED_CHARACTERS - 62 more and the mark: JOINED_CHARACTERS in all, the mark
             // counted in.
             std::string t;
             for (int i = 0; i < 10; ++i) t += "Oneliner: " + sixty + "\r";
             return t;
         }(),
         sixty, sixty.substr(0, 60) + " " + std::string(ftn::JOINED_CHARACTERS - 62, 'x') + CUT},
        {"two lines as they are, a long one cut with the mark",
         "Author: a\rOneliner: short\rOneliner: " + std::string(90, 'y') + "\r", "short",
         std::string(ftn::POST_CHARACTERS - 1, 'y') + CUT},
    };
    // Exactly two lines are not joined even where the first has room: in the last row the 90 y's
    // lose their end, and the mark takes the last place of the line.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftn::ParsedOneliner p;
        ASSERT_TRUE(ftn::parse_oneliner("IBBS1LINE", "InterBBS Oneliner", c.text, ftn::Charset::cp437, p));
        EXPECT_EQ(std::string(p.post.line1), c.line1);
        EXPECT_EQ(std::string(p.post.line2), c.line2);
        expect_safe_stored(p.post.line1);
        expect_safe_stored(p.post.line2);
    }
}

// The address a message came from is its MSGID's, else its origin line's, else its carrier's;
// a board refused by address stays refused whatever its Source line says.
TEST(FtnOrigin, TheAddressComesFromTheMessageNotItsSourceLine) {
    ftn::Address refused;
    ASSERT_TRUE(ftn::parse_address("21:1/666", refused));
    struct Case {
        const char* name;
        const char* msgid;
        const char* origin_line;
        bool carrier;
    };
    // Each row names 21:1/666 in a different place. In the last the MSGID gives 21:1/101 and the
    // refusal must still hold, so net_refused cannot go by the MSGID's address alone: the origin
    // line's counts too. The row with a domain shows that 21:1/666.0@fsxnet has to match the plain
    // 21:1/666.
    const Case cases[] = {
        {"by MSGID", "21:1/666 0badf00d", "Elsewhere (21:1/101)", false},
        {"by the origin line", "", "Spam Board renamed (21:1/666)", false},
        {"by the origin line, a point of it with a domain", "", "x (21:1/666.0@fsxnet)", false},
        {"by the carrier", "", "no address here", true},
        {"by the origin line under another's MSGID", "21:1/101 00000001", "Spam (21:1/666)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ftn::ArrivedMessage m = layout_message("Author: a\rSource: A Nice Board\rOneliner: b\r");
        m.msgid = c.msgid;
        m.origin_line = c.origin_line;
        m.has_carrier = c.carrier;
        m.carrier = refused;
        ftn::NetPost p;
        ASSERT_TRUE(ftn::post_from_message(m, NOW, p));
        ASSERT_TRUE(p.has_origin);
        EXPECT_STREQ(p.source, "A Nice Board");
        NetSettings s;
        EXPECT_FALSE(net_refused(s, p));
        s.refused_board_count = 1;
        kit::copy_to_field(s.refused_boards[0].data(), s.refused_boards[0].size(), "21:1/666");
        EXPECT_TRUE(net_refused(s, p));
        // This overwrites the address in the same slot, so the check that follows rests on the
        // name alone.
        kit::copy_to_field(s.refused_boards[0].data(), s.refused_boards[0].size(), "A Nice Board");
        EXPECT_TRUE(net_refused(s, p)) << "the name form matches the Source line, whatever the address";
    }
    // A packet from a hub: its carrier is the hub's, and refusing the hub does not refuse the
    // boards behind it that say where they are.
    ftn::ArrivedMessage behind = layout_message("Author: a\rOneliner: b\r");
    // The message keeps the MSGID from layout_message, so it has the address 21:1/101 of its own.
    // The carrier counts only when neither MSGID nor origin line gives one.
    behind.has_carrier = true;
    behind.carrier = refused;
    ftn::NetPost via_hub;
    ASSERT_TRUE(ftn::post_from_message(behind, NOW, via_hub));
    EXPECT_NE(via_hub.origin, refused);
    // With no MSGID, origin line or carrier the post is still taken, so has_origin has to be
    // looked at before origin is used.
    ftn::ArrivedMessage none = layout_message("Author: a\rOneliner: b\r");
    none.msgid.clear();
    ftn::NetPost p;
    ASSERT_TRUE(ftn::post_from_message(none, NOW, p));
    EXPECT_FALSE(p.has_origin);
}

// A message without a MSGID is known again by what it holds.
TEST(FtnOrigin, AMessageWithoutAMsgidIsKeyedByWhatItHolds) {
    // The key may depend on origin, date and text but not on NOW, or the same message read a day
    // later would pass for a new one. It must not be 0 either, which the seen set treats as no
    // key: seen() is false for it even after remember().
    const auto key_of = [](ftn::ArrivedMessage m) {
        ftn::NetPost p;
        EXPECT_TRUE(ftn::post_from_message(m, NOW, p));
        return p.seen_key;
    };
    ftn::ArrivedMessage m = layout_message("Author: a\rOneliner: hello\r");
    m.msgid.clear();
    m.origin_line = "Board (21:1/101)";
    const std::uint64_t key = key_of(m);
    EXPECT_NE(key, 0u);
    EXPECT_EQ(key_of(m), key) << "the same message read again";
    ftn::NetPost later;
    ASSERT_TRUE(ftn::post_from_message(m, NOW + 86400, later));
    EXPECT_EQ(later.seen_key, key) << "whatever the time it is read at";
    // Three copies that each differ in one thing: a letter, a second, a node. The key has to
    // change with each, or a new post would be dropped as already seen.
    ftn::ArrivedMessage other_text = m, other_date = m, other_board = m;
    other_text.text = "Author: a\rOneliner: hello!\r";
    other_date.written += 1;
    other_board.origin_line = "Board (21:1/102)";
    for (const ftn::ArrivedMessage& o : {other_text, other_date, other_board}) EXPECT_NE(key_of(o), key);
    // With a MSGID the key is the MSGID's alone; the text, date and origin line no longer enter
    // into it.
    ftn::ArrivedMessage with_msgid = m;
    with_msgid.msgid = "21:1/101 00000001";
    EXPECT_EQ(key_of(with_msgid), ftn::msgid_key(with_msgid.msgid));
}
