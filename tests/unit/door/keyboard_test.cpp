// Keyboard input: type-ahead through the key buffer, answers from a set of keys, line input
// with its bounds, and the two-digit edit field with its exact drawing.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "door/doorkit.h"
#include "kit/clock.h"
#include "kit/kernel.h"
#include "kit/keybuf.h"
#include "kit/screen.h"
#include "tests/support/door_test.h"
#include "tests/unit/output_cells.h"
#include "wall/quipwall.h"

namespace {

// Keys as a local keyboard gives them: an extended key is 0 and its scan code.
void local_key(unsigned char scan) {
    kit::add_to_buffer(0, 1);
    kit::add_to_buffer(scan, 1);
}
constexpr unsigned char SCAN_HOME = 71, SCAN_LEFT = 75, SCAN_RIGHT = 77, SCAN_END = 79,
                        SCAN_INSERT = 82, SCAN_DELETE = 83, SCAN_F1 = 59;

class KeyboardTest : public DoorTest {
protected:
    void SetUp() override {
        DoorTest::SetUp();
        screen_reset();
        ansi();
        od_control.od_cur_attrib = 0x07;
        od_control.od_error = 0;
    }
};

TEST_F(KeyboardTest, TypeAheadAnswersInOrder) {
    type("abc");
    EXPECT_EQ(od_get_key(TRUE), 'a');
    EXPECT_EQ(od_get_key(FALSE), 'b');
    EXPECT_EQ(od_get_key(TRUE), 'c');
    EXPECT_EQ(od_get_key(FALSE), 0);
    EXPECT_EQ(od_control.od_last_input, 0);
    local_key(SCAN_F1);
    EXPECT_EQ(od_get_key(TRUE), 0);
    EXPECT_EQ(od_get_key(TRUE), SCAN_F1);
    EXPECT_EQ(od_control.od_last_input, 1);
}

TEST_F(KeyboardTest, TheBufferHoldsTwoHundredFiftyFiveKeys) {
    for (int i = 0; i < 256; ++i) kit::add_to_buffer(static_cast<unsigned char>(i + 1), 0);
    for (int i = 0; i < 255; ++i) ASSERT_EQ(od_get_key(FALSE), (i + 1) & 0xFF) << i;
    EXPECT_EQ(od_get_key(FALSE), 0);  // the 256th was lost
}

// Taking one key out of the ring (the stop key of a display file) leaves the others in order
// with their sources, also where the ring wraps round.
TEST_F(KeyboardTest, TheNewestOfAKeyIsTakenOutOfTheRing) {
    for (const int start : {0, 250}) {
        SCOPED_TRACE(start);
        kit::key_buffer_clear();
        for (int i = 0; i < start; ++i) kit::add_to_buffer('.', 0);
        for (int i = 0; i < start; ++i) kit::get_char();
        for (const char c : std::string("aSbSc")) kit::add_to_buffer(static_cast<unsigned char>(c), c == 'c' ? 1 : 0);
        EXPECT_TRUE(kit::key_remove_newest('S'));
        EXPECT_FALSE(kit::key_remove_newest('x'));
        std::string left;
        while (const int key = kit::get_char()) left += static_cast<char>(key);
        EXPECT_EQ(left, "aSbc");
        EXPECT_EQ(od_control.od_last_input, 1) << "c kept its source";
        EXPECT_EQ(kit::key_room(), kit::key_buffer_capacity());
    }
}

TEST_F(KeyboardTest, WaitingForAKeyGivesUpTheTimeSlice) {
    // No key for a while: the wait sleeps in idle_wait (the test clock moves on) and the key
    // typed meanwhile is the answer.
    static FakeLine* fed;
    fed = line;
    kit::set_idle_hook([](int ms) {
        test_clock::advance(ms > 0 ? ms : 1);
        fed->incoming = "z";
    });
    const std::uint64_t before = kit::now_ms();
    EXPECT_EQ(od_get_key(TRUE), 'z');
    EXPECT_GT(kit::now_ms(), before);
}

TEST_F(KeyboardTest, ClearKeyBufferDropsWaitingAndUndeliveredKeys) {
    kit::add_to_buffer('a', 0);
    kit::add_to_buffer('b', 1);
    type("xyz");
    od_clear_keybuffer();
    EXPECT_EQ(od_get_key(FALSE), 0);
}

TEST_F(KeyboardTest, GetAnswer) {
    struct Case {
        const char* allowed;
        std::string typed;
        char answer;
        int left_over;  // the key typed after the answer stays for the next question
    };
    const Case cases[] = {
        {"YNA", "xaq", 'A', 'q'},
        {"YNA", "y", 'Y', 0},
        {"YN", "\rn", 'N', 0},
        {"YN\r", "\r", '\r', 0},
        {"AVGQ1234", "3", '3', 0},
        {"1234AVGQ", "!v", 'V', 0},
        {"123", "a0 4\x1b" "2" "3", '3', 0},  // Alt-2 answers nothing
        {"yn", "Y", 'y', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(c.typed);
        EXPECT_EQ(od_get_answer(c.allowed), c.answer);
        EXPECT_EQ(take_sent(), "");  // no echo, no sound
        EXPECT_EQ(od_get_key(FALSE), c.left_over);
    }
}

TEST_F(KeyboardTest, ExtendedKeysAreNotTakenForTheirScanCodes) {
    // Home's scan code is 'G', Page Down's 'Q': neither may answer the menu.
    local_key(SCAN_HOME);
    local_key(81);
    type("v");
    EXPECT_EQ(od_get_answer("AVGQ1234"), 'V');

    char text[8] = "junk";
    local_key(SCAN_LEFT);  // 'K'
    type("a\r");
    od_input_str(text, 5, 32, 127);
    EXPECT_STREQ(text, "a");
}

TEST_F(KeyboardTest, InputLine) {
    struct Case {
        std::string typed;
        std::string text;
        std::string echo;
    };
    const Case cases[] = {
        {"Hello\r", "Hello", "Hello\n\r"},
        {"a\x01\x1b\x09 b\r", "a b", "a b\n\r"},
        // DEL is a terminal's Backspace key, at the start too (nothing to erase).
        {"\x7f" "abc\x7f\x7f" "d\r", "ad", "abc\b \b\b \bd\n\r"},
        // Cursor, editing and function keys are ignored whole.
        {"ab\x1b[D\x1b[C\x1b[H\x1b[F\x1b[3~\x1b[2~\x1bOP\x1b[11~\x1b[1;3A" "c\r", "abc", "abc\n\r"},
        {std::string(71, 'x') + "y\r", std::string(70, 'x'), std::string(70, 'x') + "\n\r"},
        {"\bab\b\bc\r", "c", "ab\b \b\b \bc\n\r"},
        {"\r", "", "\n\r"},
        {"\x80\xff~\r", "~", "~\n\r"},
        {std::string("a\0Hb\0\r", 7), "aHb", "aHb\n\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Exactly the size the caller must give (70 + 1) so that a write past it shows.
        auto buffer = std::make_unique<char[]>(71);
        std::memset(buffer.get(), '#', 71);
        type(c.typed);
        od_input_str(buffer.get(), 70, 32, 127);
        EXPECT_EQ(std::string(buffer.get()), c.text);
        EXPECT_EQ(take_sent(), c.echo);
    }
}

TEST_F(KeyboardTest, InputLineBoundsAreUnsigned) {
    char text[4];
    type("a\x80\xfe\xff\r");
    od_input_str(text, 3, 0x80, 0xFE);
    EXPECT_STREQ(text, "\x80\xfe");
}

TEST_F(KeyboardTest, InputLineWithoutBufferIsAnError) {
    od_input_str(nullptr, 70, 32, 127);
    EXPECT_EQ(od_control.od_error, ERR_PARAMETER);
    EXPECT_EQ(take_sent(), "");
}

// The edit field as the colour selection uses it.
int edit_colour(char* code) { return od_edit_str(code, "##", 8, 39, 1, 31, ' ', 0); }

TEST_F(KeyboardTest, EditFieldKeys) {
    struct Case {
        const char* name;
        std::string keys;  // typed by the caller
        std::string text;
    };
    const Case cases[] = {
        {"digits until full", "123\r", "12"},
        {"left then insert", "5\x13" "1\r", "15"},
        {"nothing", "\r", ""},
        {"letters never enter", "a1b2c\r", "12"},
        {"ctrl-z accepts", "7\x1a", "7"},
        {"backspace at the end", "12\b\r", "1"},
        {"backspace at the start", "\b\b4\r", "4"},
        {"backspace inside", "12\x13\b\r", "2"},
        {"delete under the cursor", "12\x13\x13\x7f\r", "2"},
        {"delete at the end does nothing", "12\x7f\r", "12"},
        {"bell key deletes too", "12\x13\x07\r", "1"},
        {"right stops at the end", "1\x13\x04\x04" "2\r", "12"},
        {"overwrite", "12\x13\x13\x16" "9\r", "92"},
        {"insert on a full field", "12\x13" "9\r", "12"},
        {"ctrl-y empties", "12\x19" "3\r", "3"},
        {"cursor key sequences", "12\x1b[D\x1b[D\x1b[C\x16" "5\r", "15"},
        {"up, down and the like are ignored", "1\x1b[A\x1b[B\x09\x05\x18" "2\r", "12"},
        {"unknown sequence ignored", "1\x1b[Z" "2\r", "12"},
        {"Alt and a digit type nothing", "1\x1b" "2\r", "1"},
        {"nor Alt-B, whose scan code reads as 0", "1\x1b" "b\x1b" "n2\r", "12"},
        {"escape twice, then a cursor key", "1\x13\x1b\x1b[C" "2\r", "12"},
        {"caller's home", "1\x1b[H" "2\r", "21"},
        {"caller's end", "1\x1b[H\x1bOF" "2\r", "12"},
        {"caller's delete", "12\x1b[H\x1b[3~\r", "2"},
        {"caller's insert", "12\x1b[H\x1b[2~" "9\r", "92"},
        {"ctrl-left and F1 are no edit keys", "1\x1b[1;5D\x1bOP" "2\r", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char code[3] = {'x', 'x', 'x'};
        type(c.keys);
        EXPECT_EQ(edit_colour(code), 2);
        EXPECT_EQ(std::string(code), c.text);
        EXPECT_EQ(od_get_key(FALSE), 0);
    }
}

TEST_F(KeyboardTest, EditFieldLocalKeys) {
    struct Case {
        const char* name;
        unsigned char scan;
        std::string text;  // after 2, Left, the local key, 1 and Enter
    };
    const Case cases[] = {
        {"home", SCAN_HOME, "12"},
        {"end", SCAN_END, "21"},
        {"left", SCAN_LEFT, "12"},
        {"right", SCAN_RIGHT, "21"},
        {"delete", SCAN_DELETE, "1"},
        {"insert", SCAN_INSERT, "1"},  // overwrite mode
        {"F1 is its scan code, no digit", SCAN_F1, "12"},
        {"a scan code that reads as a digit", '4', "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char code[3];
        kit::add_to_buffer('2', 0);
        kit::add_to_buffer(19, 0);
        local_key(c.scan);
        kit::add_to_buffer('1', 0);
        kit::add_to_buffer('\r', 0);
        EXPECT_EQ(edit_colour(code), 2);
        EXPECT_EQ(std::string(code), c.text);
    }
}

TEST_F(KeyboardTest, EditFieldDrawing) {
    char code[3];
    type("1\r");
    EXPECT_EQ(edit_colour(code), 2);
    EXPECT_EQ(take_sent(),
              "\x1b[1;44m\x1b[8;39H   \x1b[8;39H"  // the empty field in the highlight colour
              "1"                                 // the typed digit
              "\x1b[0;34;40m\x1b[8;39H1  ");     // accepted: redrawn in the normal colour
    EXPECT_EQ(cells_text(8, 39, 3), "1  ");
    EXPECT_EQ(cells_attrs(8, 39, 3), "111");
    EXPECT_EQ(od_control.od_cur_attrib, 1);
}

TEST_F(KeyboardTest, EditFieldRedrawsWhatMoves) {
    char code[3];
    type("2\x13" "1\x13\x7f\r");  // 2, Left, insert 1, Left, Delete
    EXPECT_EQ(edit_colour(code), 2);
    EXPECT_STREQ(code, "2");
    EXPECT_EQ(take_sent(),
              "\x1b[1;44m\x1b[8;39H   \x1b[8;39H"
              "2\x1b[8;39H"            // 2, then Left
              "12\x1b[8;40H"           // 1 inserted: it and the rest shown, cursor behind it
              "\x1b[8;39H"             // Left
              "2 \x1b[8;39H"           // Delete: the rest one cell left, the freed cell blank
              "\x1b[0;34;40m2  ");      // accepted: redrawn from where the cursor already is
}

TEST_F(KeyboardTest, EditFieldStartsEmptyAndRefusesBadArguments) {
    struct Case {
        const char* name;
        bool buffer;
        const char* format;
        int row, col;
    };
    const std::string too_long(81, '#');
    const Case cases[] = {
        {"no buffer", false, "##", 8, 39}, {"no format", true, nullptr, 8, 39},
        {"row 0", true, "##", 0, 39},      {"column 0", true, "##", 8, 0},
        {"empty format", true, "", 8, 39}, {"blanks only", true, "  ", 8, 39},
        {"81 positions", true, too_long.c_str(), 8, 39},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char code[3] = "77";
        EXPECT_EQ(od_edit_str(c.buffer ? code : nullptr, c.format, c.row, c.col, 1, 31, ' ', 0), 0);
        EXPECT_EQ(take_sent(), "");
        EXPECT_STREQ(code, "77");
    }
    // What the buffer held is not the field's starting text.
    char code[3] = "77";
    type("\r");
    EXPECT_EQ(edit_colour(code), 2);
    EXPECT_STREQ(code, "");
}

// What od_get_key gives for the caller's bytes, read until `count` results are in.
std::vector<int> keys_read(std::size_t count) {
    std::vector<int> got;
    while (got.size() < count) got.push_back(od_get_key(TRUE));
    return got;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    std::vector<int> keys;
};

const KeyCase kKeyCases[] = {
    {"up", "\x1b[A", {0, 72}},
    {"application-mode left", "\x1bOD", {0, 75}},
    {"home and end", "\x1b[1~\x1b[F", {0, 71, 0, 79}},
    {"delete and insert", "\x1b[3~\x1b[2~", {0, 83, 0, 82}},
    {"F1 and F12", "\x1bOP\x1b[24~", {0, 59, 0, 134}},
    {"alt-up", "\x1b[1;3A", {0, 152}},
    {"ctrl-right", "\x1b[1;5C", {0, 116}},
    {"a sequence of no known key", "\x1b[200~", {0, 255}},
    {"between letters", "a\x1b[Db", {'a', 0, 75, 'b'}},
    {"Alt and a letter, ESC and the letter together: one key", "\x1bx", {0, 45}},
    {"Alt-Q and Alt-B as the PC gives them", "\x1bQ\x1b" "b", {0, 16, 0, 48}},
    {"Alt and a digit", "\x1b" "1", {0, 120}},
    {"ESC and Enter stay two keys", "\x1b\r", {27, '\r'}},
    {"ESC twice, then up", "\x1b\x1b[A", {27, 0, 72}},
    {"cut short by Enter: dropped, the Enter kept", "\x1b[1\r", {'\r'}},
    // A NUL is no key: the key after it is never taken for a scan code.
    {"a NUL, then a letter", std::string("\0H", 2), {'H'}},
    {"NULs between letters", std::string("a\0\0;b", 5), {'a', ';', 'b'}},
    {"a NUL before a key sequence", std::string("\0\x1b[A", 4), {0, 72}},
    {"a NUL after ESC", std::string("\x1b\0\r", 3), {27, '\r'}},
};

TEST_F(KeyboardTest, CallerKeySequencesAreOneKey) {
    for (const KeyCase& c : kKeyCases) {
        SCOPED_TRACE(c.name);
        type(c.bytes);
        EXPECT_EQ(keys_read(c.keys.size()), c.keys);
        EXPECT_EQ(od_get_key(FALSE), 0);
        EXPECT_EQ(od_control.od_last_input, 0);
    }
}

TEST_F(KeyboardTest, CallerKeySequencesSplitAtEveryByte) {
    // The rest of the bytes arrives while the first part waits: within the window, as one
    // read of a slow line or a split network packet would bring it.
    static FakeLine* fed;
    static std::string rest;
    fed = line;
    kit::set_idle_hook([](int ms) {
        test_clock::advance(ms > 0 ? ms : 1);
        fed->incoming += rest;
        rest.clear();
    });
    for (const KeyCase& c : kKeyCases) {
        for (std::size_t split = 1; split < c.bytes.size(); ++split) {
            SCOPED_TRACE(std::string(c.name) + " split at " + std::to_string(split));
            type(c.bytes.substr(0, split));
            rest = c.bytes.substr(split);
            EXPECT_EQ(keys_read(c.keys.size()), c.keys);
            EXPECT_EQ(od_get_key(FALSE), 0);
        }
    }
}

TEST_F(KeyboardTest, KeySequenceTiming) {
    // Each case: the first bytes, then after `ticks` clock ticks the rest.
    struct Case {
        const char* name;
        std::string first;
        unsigned long ticks;
        std::string rest;
        std::vector<int> keys;
    };
    const Case cases[] = {
        {"ESC alone, then [A typed later: letters", "\x1b", 3, "[A", {27, '[', 'A'}},
        {"ESC, then a letter typed as a person types: two keys", "\x1b", 2, "x", {27, 'x'}},
        {"a slow sequence past its start is still one key", "\x1b[1;", 6, "3A", {0, 152}},
        {"a sequence that stops is dropped whole", "\x1b[1", 12, "x", {'x'}},
    };
    static FakeLine* fed;
    static const Case* now;
    static unsigned long start;
    fed = line;
    kit::set_idle_hook([](int ms) {
        test_clock::advance(ms > 0 ? ms : 1);
        if (!now->rest.empty() && kit::clock_ticks() >= start + now->ticks) {
            fed->incoming += now->rest;
            start = ~0ul / 2;  // once
        }
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        now = &c;
        start = kit::clock_ticks();
        type(c.first);
        EXPECT_EQ(keys_read(c.keys.size()), c.keys);
        EXPECT_EQ(od_get_key(FALSE), 0);
    }
}

TEST_F(KeyboardTest, ALocalKeyAfterTheCallersEscEndsIt) {
    type("\x1b");
    od_kernel();
    kit::add_to_buffer('[', 1);
    kit::add_to_buffer('A', 1);
    EXPECT_EQ(keys_read(3), (std::vector<int>{27, '[', 'A'}));
    EXPECT_EQ(od_control.od_last_input, 1);
}

TEST_F(KeyboardTest, SequencesNeverAnswerAQuestion) {
    // Up's and Home's scan codes are 'H' and 'G'; Alt-Up's sequence ends in 'A'.
    type("\x1b[A\x1b[H\x1b[1;3A\x1b[3~" "a");
    EXPECT_EQ(od_get_answer("AVGQ1234"), 'A');
    EXPECT_EQ(od_get_key(FALSE), 0);
    type("\x1b[B\x1bOP" "n");
    EXPECT_EQ(od_get_answer("YNA"), 'N');
}

TEST_F(KeyboardTest, APauseTakesTheWholeKey) {
    // Home at a "press a key" pause must not leave its scan code ('G') for the menu.
    type("\x1b[H");
    any_key();
    type("v");
    EXPECT_EQ(od_get_answer("AVGQ1234"), 'V');
}

TEST_F(KeyboardTest, ClearKeyBufferDropsAHalfReadExtendedKey) {
    type("\x1b[A");
    EXPECT_EQ(od_get_key(TRUE), 0);
    od_clear_keybuffer();
    EXPECT_EQ(od_get_key(FALSE), 0);
}

TEST_F(KeyboardTest, EditFieldEscapeAloneIsIgnoredAfterTwoTicks) {
    // The caller types 1, Left, ESC; the rest arrives only after a pause. Had ESC waited for
    // it, "[C" would move right and 5 would follow the 1; ignored, 5 is inserted before it.
    static FakeLine* fed;
    static unsigned long esc_tick;
    static bool rest_typed;
    fed = line;
    esc_tick = 0;
    rest_typed = false;
    kit::set_idle_hook([](int ms) {
        test_clock::advance(ms > 0 ? ms : 1);
        if (esc_tick == 0) esc_tick = kit::clock_ticks();
        if (!rest_typed && kit::clock_ticks() >= esc_tick + 3) {
            fed->incoming += "[C5\r";
            rest_typed = true;
        }
    });
    type("1\x13\x1b");
    char code[3];
    EXPECT_EQ(edit_colour(code), 2);
    EXPECT_STREQ(code, "51");
}

}  // namespace
