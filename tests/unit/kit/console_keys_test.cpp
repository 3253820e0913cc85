// The console's keys: one read's bytes in, keys, extended keys and sysop commands out.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "kit/console.h"

namespace {

using kit::ConsoleEvent;
using K = ConsoleEvent::Kind;

// Builds the event the decoder should give for a plain key. The code is an unsigned char, so PC
// bytes above 0x7F, such as 0xB3, compare as positive numbers.
ConsoleEvent key(unsigned char c) { return {K::key, c}; }
ConsoleEvent ext(unsigned char scan) { return {K::extended, scan}; }
// Commands are expected with code 0. The table test compares the code of every event, so a command
// that came out with a leftover code would fail.
ConsoleEvent cmd(K k) { return {k, 0}; }

struct Case {
    const char* name;
    std::string bytes;
    std::vector<ConsoleEvent> events;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name for the parameter;
// without it the row would be shown as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Turns the whole decoded list into "kind:code" pairs for failure messages, so that one wrong
// event can be seen among its neighbours.
std::string show(const std::vector<ConsoleEvent>& ev) {
    std::string s;
    for (const ConsoleEvent& e : ev) s += std::to_string(e.kind) + ":" + std::to_string(e.code) + " ";
    return s;
}

// Literals are split, as in "\x1b" "d", where a hex escape would otherwise swallow the next letter
// as another digit. The NUL row passes its length, since the string would otherwise end at the
// NUL. In the row that is cut short, \xc3 is given up at x, \xe2\x94 at the ESC of the up sequence
// and the last \xc3 at DEL, which leaves x, 72 and 8.
const Case kCases[] = {
    {"plain keys", "aZ1 \r", {key('a'), key('Z'), key('1'), key(' '), key('\r')}},
    {"DEL is backspace", "\x7f", {key(8)}},
    {"backspace stays", "\b", {key(8)}},
    {"NUL dropped", std::string("a\0b", 3), {key('a'), key('b')}},
    {"a UTF-8 character is one key, the PC byte for it", "caf\xc3\xa9 \xe2\x94\x82\xc3\x9c",
     {key('c'), key('a'), key('f'), key(0x82), key(' '), key(0xB3), key(0x9A)}},
    {"a character the PC set lacks is no key at all", "a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c",
     {key('a'), key('b'), key('c')}},
    {"a character cut short is none; what cut it counts", "\xc3x\xe2\x94\x1b[A\xc3\x7f",
     {key('x'), ext(72), key(8)}},
    {"bytes that start no character are none", "\xa9\xff\xe9" "a", {key('a')}},
    {"ESC before a character: ESC, then the character", "\x1b\xc3\xa9", {key(27), key(0x82)}},
    {"ESC alone", "\x1b", {key(27)}},
    {"two ESCs", "\x1b\x1b", {key(27), key(27)}},
    {"up", "\x1b[A", {ext(72)}},
    {"down", "\x1b[B", {ext(80)}},
    {"right", "\x1b[C", {ext(77)}},
    {"left", "\x1b[D", {ext(75)}},
    {"application cursor keys", "\x1bOA\x1bOD", {ext(72), ext(75)}},
    {"home and end", "\x1b[H\x1b[F\x1bOH\x1bOF", {ext(71), ext(79), ext(71), ext(79)}},
    {"home and end with tilde", "\x1b[1~\x1b[4~\x1b[7~\x1b[8~", {ext(71), ext(79), ext(71), ext(79)}},
    {"insert and delete", "\x1b[2~\x1b[3~", {ext(82), ext(83)}},
    {"page keys", "\x1b[5~\x1b[6~", {ext(73), ext(81)}},
    {"F1 to F4", "\x1bOP\x1bOQ\x1bOR\x1bOS", {ext(59), ext(60), ext(61), ext(62)}},
    {"F1 to F4 with tilde", "\x1b[11~\x1b[14~", {ext(59), ext(62)}},
    {"F5 to F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {ext(63), ext(64), ext(65), ext(66), ext(67), ext(68)}},
    {"Linux console F1 and F5", "\x1b[[A\x1b[[E", {ext(59), ext(63)}},
    {"ctrl and shift cursor keys: the PC's codes", "\x1b[1;5A\x1b[1;2B\x1b[1;5D", {ext(141), ext(80), ext(115)}},
    {"alt-H hangs up", "\x1bh\x1bH", {cmd(K::hangup), cmd(K::hangup)}},
    {"alt-L locks out", "\x1bl\x1bL", {cmd(K::lockout), cmd(K::lockout)}},
    {"alt-D drops to the BBS", "\x1b" "d\x1b" "D", {cmd(K::drop_to_bbs), cmd(K::drop_to_bbs)}},
    {"alt-up and alt-down, xterm", "\x1b[1;3A\x1b[1;3B", {cmd(K::more_time), cmd(K::less_time)}},
    {"alt-up with shift", "\x1b[1;4A", {cmd(K::more_time)}},
    {"alt-up and alt-down, ESC prefix", "\x1b\x1b[A\x1b\x1bOB", {cmd(K::more_time), cmd(K::less_time)}},
    {"alt-plus and alt-minus", "\x1b+\x1b-", {cmd(K::more_time), cmd(K::less_time)}},
    {"alt with a cursor key other than up or down", "\x1b\x1b[C\x1b[1;3D", {ext(157), ext(155)}},
    {"ESC and another letter are two keys", "\x1bx", {key(27), key('x')}},
    {"sequence between keys", "ab\x1b[Acd", {key('a'), key('b'), ext(72), key('c'), key('d')}},
    {"unknown sequence dropped", "\x1b[99~x\x1b[5Zy", {key('x'), key('y')}},
    {"unfinished sequence dropped", "a\x1b[1;", {key('a')}},
};

class ConsoleKeys : public ::testing::TestWithParam<Case> {};

TEST_P(ConsoleKeys, Decode) {
    const Case& c = GetParam();
    // The longest row expects 7 events, so 16 slots leave room for surplus ones to show up in the
    // count instead of being cut off.
    std::array<ConsoleEvent, 16> out{};
    // Fresh for each row: this object carries a half-read character from one call to the next, and
    // one row's tail must not reach the next row.
    kit::Utf8Keys chars;
    const std::size_t n = kit::console_decode(reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                              c.bytes.size(), out.data(), out.size(), chars);
    const std::vector<ConsoleEvent> got(out.begin(), out.begin() + static_cast<long>(n));
    // Stops the test on a wrong count, because the loop below indexes the expected events by the
    // size of the decoded list.
    ASSERT_EQ(got.size(), c.events.size()) << show(got);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, c.events[i].kind) << i << ": " << show(got);
        EXPECT_EQ(got[i].code, c.events[i].code) << i << ": " << show(got);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ConsoleKeys, ::testing::ValuesIn(kCases));

// The five bytes hold three events: a, up and b. With two slots the call must return 2 and leave b
// out; with none it must return 0.
TEST(ConsoleKeysCap, StopsAtTheRoomGiven) {
    const unsigned char bytes[] = {'a', 0x1B, '[', 'A', 'b'};
    std::array<ConsoleEvent, 2> out{};
    kit::Utf8Keys chars;
    ASSERT_EQ(kit::console_decode(bytes, sizeof bytes, out.data(), out.size(), chars), 2u);
    EXPECT_EQ(out[0].code, 'a');
    EXPECT_EQ(out[1].kind, K::extended);
    EXPECT_EQ(kit::console_decode(bytes, sizeof bytes, out.data(), 0, chars), 0u);
}

// A read may end inside a character (a paste longer than a read): it is one key all the same.
TEST(ConsoleKeysReads, ACharacterSplitBetweenReadsIsOneKey) {
    kit::Utf8Keys chars;
    std::array<ConsoleEvent, 4> out{};
    // 0xE2 0x95 are the first two bytes of a three-byte character, so this read yields only the a.
    // The rest has to wait in chars, which is why both calls share it.
    const unsigned char first[] = {'a', 0xE2, 0x95};
    ASSERT_EQ(kit::console_decode(first, sizeof first, out.data(), out.size(), chars), 1u);
    EXPECT_EQ(out[0].code, 'a');
    const unsigned char second[] = {0x94, 'b'};
    ASSERT_EQ(kit::console_decode(second, sizeof second, out.data(), out.size(), chars), 2u);
    EXPECT_EQ(out[0].kind, K::key);
    EXPECT_EQ(out[0].code, 0xC9);  // the frame's corner
    EXPECT_EQ(out[1].code, 'b');
}

}  // namespace
