// Builds the ANSI and AVATAR codes of the door's output as bytes; nothing here sends.
#include "door/termcodes.h"

#include <cassert>

#include "door/doorkit.h"
#include "kit/avatar.h"

namespace {

// Colour number (0-7) to the ANSI colour code of the foreground; backgrounds add 10.
constexpr std::array<unsigned char, 8> ibm2ansii = {30, 34, 32, 36, 31, 35, 33, 37};

constexpr char ESC = 0x1b;

// Appends decimal numbers to an ANSI sequence: the first after "ESC [", the rest after ";".
struct AnsiBuilder {
    term_code& out;
    // Numbers written so far. It picks the separator, and ansi_attrib reads zero as nothing to
    // change.
    int count = 0;

    void number(int value) {
        out.put(count++ == 0 ? '[' : ';');
        std::array<char, 12> digits{};
        // Negating in unsigned arithmetic keeps the lowest int from overflowing.
        unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
        int d = 0;
        // Digits come out lowest first and are sent in reverse; testing at the end gives zero its
        // one digit.
        do {
            digits[d++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0) out.put('-');
        while (d > 0) out.put(digits[--d]);
    }
};

// cur is the attribute in force, or -1 when unknown, which forces a full code. From 0x07 to 0x1F
// only bright and the background differ, giving ESC [1;44m; from 0x0F to 0x07 bright must go,
// giving ESC [0;37;40m.
term_code ansi_attrib(int cur, int next, bool full_colour) {
    term_code code;
    code.put(ESC);
    AnsiBuilder b{code};
    // Neither bright nor flashing can be switched off alone: start again from a reset.
    const bool flash_off = cur != -1 && (cur & 0x80) && !(next & 0x80);
    const bool bright_off = cur != -1 && (cur & 0x08) && !(next & 0x08);
    if (flash_off || bright_off) cur = -1;
    const bool everything = cur == -1 || full_colour;
    if (everything) {
        // The reset also drops flashing, bright and both colours, so whatever next needs of them
        // has to follow it.
        b.number(0);
        if (next & 0x80) b.number(5);
        if (next & 0x08) b.number(1);
    } else {
        // A differing bit can only be one to switch on here, since switching off has already
        // forced the reset.
        if ((cur ^ next) & 0x80) b.number(5);
        if ((cur ^ next) & 0x08) b.number(1);
    }
    if (everything || ((cur ^ next) & 0x07)) b.number(ibm2ansii[next & 0x07]);
    if (everything || ((cur ^ next) & 0x70)) b.number(ibm2ansii[(next >> 4) & 0x07] + 10);
    // An empty code is returned in place of the lone ESC already stored.
    if (b.count == 0) return {};
    code.put('m');
    return code;
}

// ^V, the command and its arguments, as many as the AVATAR table gives it.
term_code avatar(kit::AvatarCode command, std::initializer_list<int> arguments) {
    assert(arguments.size() == kit::avatar_arguments(command));
    term_code code;
    code.put(static_cast<char>(kit::AVT_COMMAND));
    code.put(static_cast<char>(command));
    for (int b : arguments) code.put(static_cast<char>(b));
    return code;
}

}  // namespace

term_code code_attrib(kit::Terminal term, int cur, int next, bool full_colour) {
    // Only next is masked: cur must keep -1, which then equals no attribute from 0 to 255, so an
    // unknown colour is always sent.
    next &= 0xFF;
    if (term == kit::Terminal::ansi) return ansi_attrib(cur, next, full_colour);
    if (term == kit::Terminal::avatar && (next != cur || full_colour)) return avatar(kit::AVT_ATTRIB, {next});
    return {};
}

// Row goes before column in both codes; a terminal of another kind gets an empty code.
term_code code_goto(kit::Terminal term, int row, int col) {
    if (term == kit::Terminal::avatar) return avatar(kit::AVT_GOTO, {row, col});
    if (term != kit::Terminal::ansi) return {};
    term_code code;
    code.put(ESC);
    AnsiBuilder b{code};
    b.number(row);
    b.number(col);
    code.put('H');
    return code;
}

term_code code_clear_line(kit::Terminal term) {
    if (term == kit::Terminal::avatar) return avatar(kit::AVT_CLEAR_EOL, {});
    if (term != kit::Terminal::ansi) return {};
    term_code code;
    for (char c : {ESC, '[', 'K'}) code.put(c);
    return code;
}

// The count is a single byte, so a longer run needs several codes.
term_code code_repeat(kit::Terminal term, char value, unsigned char times) {
    if (term != kit::Terminal::avatar || times == 0) return {};
    term_code code;
    for (char c : {static_cast<char>(kit::AVT_REPEAT), value, static_cast<char>(times)}) code.put(c);
    return code;
}

// The sign of distance picks the direction and its size the row count: -3 scrolls the area down by
// 3.
term_code code_scroll(kit::Terminal term, int distance, const od_rect& area) {
    if (term != kit::Terminal::avatar || distance == 0) return {};
    const int rows = distance > 0 ? distance : -distance;
    return avatar(distance > 0 ? kit::AVT_SCROLL_UP : kit::AVT_SCROLL_DOWN,
                  {rows, area.top, area.left, area.bottom, area.right});
}
