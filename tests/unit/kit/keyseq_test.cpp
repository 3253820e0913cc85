// The key-sequence recogniser: the bytes after an ESC fed one at a time, what each whole
// sequence names, and where a sequence is no sequence or is cut short.
#include <gtest/gtest.h>

#include <string>

#include "kit/keyseq.h"

namespace {

using kit::KeySequence;
using Step = KeySequence::Step;

// Feeds the recogniser the bytes that follow an ESC and checks its answers: more while the
// sequence is open, then key, alone or broken on the last byte. A key is any whole sequence, even
// one that names nothing known and gives SCAN_UNKNOWN; alone means the first byte can't begin a
// sequence; broken means a started one was interrupted. Two further tests cover Alt, with a plain
// character and with a sequence, and reset the recogniser before feeding it a new sequence.
struct Case {
    const char* name;
    std::string after_esc;  // every byte but the last must ask for more
    Step last;
    unsigned char scan;     // when last is key
};

// googletest finds this by argument-dependent lookup, so it must stay in Case's namespace;
// failures then print the name, not the object's bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A modifier parameter is 1 plus shift 1, alt 2, ctrl 4 and meta 8. So [1;4A is 1 + 3, shift and
// alt, and gives alt-up's 152; [1;9A is meta, taken as alt; [1;2A keeps plain up, 72. The sum ends
// at 16, which makes 17 unknown. The scan field is not checked where the last step is alone or
// broken.
const Case kCases[] = {
    {"up", "[A", Step::key, 72},
    {"down", "[B", Step::key, 80},
    {"right", "[C", Step::key, 77},
    {"left", "[D", Step::key, 75},
    {"application-mode up", "OA", Step::key, 72},
    {"home", "[H", Step::key, 71},
    {"end", "[F", Step::key, 79},
    {"application-mode end", "OF", Step::key, 79},
    {"home with tilde", "[1~", Step::key, 71},
    {"rxvt end", "[8~", Step::key, 79},
    {"insert", "[2~", Step::key, 82},
    {"delete", "[3~", Step::key, 83},
    {"page up", "[5~", Step::key, 73},
    {"page down", "[6~", Step::key, 81},
    {"ANSI-BBS end", "[K", Step::key, 79},
    {"ANSI-BBS insert", "[@", Step::key, 82},
    {"ANSI-BBS page up", "[V", Step::key, 73},
    {"ANSI-BBS page down", "[U", Step::key, 81},
    {"F1", "OP", Step::key, 59},
    {"F4", "OS", Step::key, 62},
    {"F1 with tilde", "[11~", Step::key, 59},
    {"F5", "[15~", Step::key, 63},
    {"F6", "[17~", Step::key, 64},
    {"F10", "[21~", Step::key, 68},
    {"F11", "[23~", Step::key, 133},
    {"F12", "[24~", Step::key, 134},
    {"Linux console F1", "[[A", Step::key, 59},
    {"Linux console F5", "[[E", Step::key, 63},
    {"Linux console, no such key", "[[Z", Step::key, kit::SCAN_UNKNOWN},
    {"shift-tab", "[Z", Step::key, 15},
    {"keypad 5", "[E", Step::key, 76},
    {"alt-up", "[1;3A", Step::key, 152},
    {"alt-down", "[1;3B", Step::key, 160},
    {"alt-up with shift", "[1;4A", Step::key, 152},
    {"meta-up counts as alt", "[1;9A", Step::key, 152},
    {"ctrl-left", "[1;5D", Step::key, 115},
    {"ctrl-right", "[1;5C", Step::key, 116},
    {"shift-up keeps up", "[1;2A", Step::key, 72},
    {"ctrl-delete", "[3;5~", Step::key, 147},
    {"alt-delete", "[3;3~", Step::key, 163},
    {"shift-F1", "[1;2P", Step::key, 84},
    {"ctrl-F5", "[15;5~", Step::key, 98},
    {"alt-F12", "[24;3~", Step::key, 140},
    {"older xterm's ctrl-F1", "O5P", Step::key, 94},
    {"empty first parameter", "[;3A", Step::key, 152},
    {"unknown number", "[99~", Step::key, kit::SCAN_UNKNOWN},
    {"bracketed paste marker", "[200~", Step::key, kit::SCAN_UNKNOWN},
    {"a letter with a number that no key sends", "[5A", Step::key, kit::SCAN_UNKNOWN},
    {"a modifier past meta", "[1;17A", Step::key, kit::SCAN_UNKNOWN},
    {"three parameters", "[1;3;5A", Step::key, kit::SCAN_UNKNOWN},
    {"private marker", "[?1A", Step::key, kit::SCAN_UNKNOWN},
    {"intermediate byte", "[1 A", Step::key, kit::SCAN_UNKNOWN},
    {"sub-parameters", "[1:3A", Step::key, kit::SCAN_UNKNOWN},
    {"tilde after O is no key", "O3~", Step::key, kit::SCAN_UNKNOWN},
    {"unknown final letter", "[a", Step::key, kit::SCAN_UNKNOWN},
    {"a huge number stays unknown", "[99999999999999999999~", Step::key, kit::SCAN_UNKNOWN},
    {"ESC and a letter: no sequence", "x", Step::alone, 0},
    {"ESC and ESC: no sequence", "\x1b", Step::alone, 0},
    {"ESC and Enter: no sequence", "\r", Step::alone, 0},
    {"cut short by Enter", "[1\r", Step::broken, 0},
    {"cut short by an ESC", "[\x1b", Step::broken, 0},
    {"cut short by DEL", "O\x7f", Step::broken, 0},
    {"Linux console cut short", "[[\r", Step::broken, 0},
};

class KeySequenceTable : public ::testing::TestWithParam<Case> {};

TEST_P(KeySequenceTable, Recognises) {
    const Case& c = GetParam();
    KeySequence seq;
    EXPECT_FALSE(seq.started());
    for (std::size_t i = 0; i + 1 < c.after_esc.size(); ++i) {
        // ASSERT stops the row at the first wrong step, since the bytes after it would meet a
        // recogniser in another state.
        ASSERT_EQ(seq.feed(static_cast<unsigned char>(c.after_esc[i])), Step::more) << i;
        EXPECT_TRUE(seq.started());
    }
    ASSERT_EQ(seq.feed(static_cast<unsigned char>(c.after_esc.back())), c.last);
    if (c.last == Step::key) {
        EXPECT_EQ(seq.scan(), c.scan);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, KeySequenceTable, ::testing::ValuesIn(kCases));

TEST(KeySequence, AltAndACharacterGiveThePcsScanCode) {
    struct Case {
        unsigned char c, scan;
    };
    // Codes follow the keyboard's rows, not the alphabet: q to p is 16 to 25, a to l 30 to 38, z
    // to m 44 to 50, and 1 to = 120 to 131. Letter case makes no difference. A character without
    // an Alt code gives SCAN_UNKNOWN, while Enter, ESC, DEL and NUL give 0.
    const Case cases[] = {
        {'q', 16},  {'p', 25},  {'a', 30},  {'l', 38},  {'z', 44},  {'b', 48},  {'m', 50},
        {'Q', 16},  {'B', 48},  {'1', 120}, {'9', 128}, {'0', 129}, {'-', 130}, {'=', 131},
        {'!', kit::SCAN_UNKNOWN}, {' ', kit::SCAN_UNKNOWN}, {'~', kit::SCAN_UNKNOWN},
        {0x82, kit::SCAN_UNKNOWN},  // é of the PC set, as a UTF-8 caller's é arrives
        {'\r', 0}, {0x1B, 0}, {0x7F, 0}, {0x00, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.c));
        EXPECT_EQ(kit::alt_scan(c.c), c.scan);
        // Neither 0 nor SCAN_UNKNOWN may pass for a real Alt code.
        EXPECT_EQ(kit::is_alt_scan(c.scan), c.scan != 0 && c.scan != kit::SCAN_UNKNOWN);
    }
    // Neighbours of the rows that are no Alt key: Tab and Enter's codes, Ctrl-Left, F1.
    for (unsigned char scan : {15, 26, 28, 29, 39, 43, 51, 59, 115, 119, 132, 255})
        EXPECT_FALSE(kit::is_alt_scan(scan)) << static_cast<int>(scan);
}

TEST(KeySequence, AltHeldBeforeTheSequenceGivesTheAltCode) {
    KeySequence seq;
    for (char b : std::string("[C")) seq.feed(static_cast<unsigned char>(b));
    EXPECT_EQ(seq.scan(false), 77);
    // Alt is given when asking, not fed as a byte, so one sequence can answer both ways and scan()
    // leaves it as it was.
    EXPECT_EQ(seq.scan(true), 157);
    seq.reset();
    for (char b : std::string("[1;5C")) seq.feed(static_cast<unsigned char>(b));
    EXPECT_EQ(seq.scan(true), 157);  // Alt wins over Ctrl, as on the PC
    seq.reset();
    for (char b : std::string("[99~")) seq.feed(static_cast<unsigned char>(b));
    // Alt can't turn a sequence that names nothing into a key.
    EXPECT_EQ(seq.scan(true), kit::SCAN_UNKNOWN);
}

}  // namespace
