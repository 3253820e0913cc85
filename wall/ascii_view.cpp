// The scrolling interface for callers without RIP, AVATAR or ANSI: the main menu, the wall
// view with the stored colour codes taken out, and the separator line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

constexpr std::size_t SHOWN_POSITIONS = 70;  // text positions of a stored line the view reads
// The record holds slots 1 to 11; a larger count (a damaged file) must not read past it.
constexpr int LAST_SLOT = MAX_SLOTS - 1;

// Stored and typed texts come from callers: a control byte (possible only in a damaged or
// edited file) or DEL must not act on the next caller's terminal, so it shows as a blank.
char shown(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 32 || u == 127) ? ' ' : c;
}

// Length of a text in a fixed field, which a damaged file may leave without its terminator.
std::size_t field_length(const char* text, std::size_t size) {
    const void* end = std::memchr(text, '\0', size);
    return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : size;
}

}  // namespace

bool may_post() { return od_control.user_security > static_cast<std::uint16_t>(no_post); }

unsigned char highest_typed(unsigned char highest) {
    // A local session's caller is the sysop at the console, a UTF-8 terminal like that caller's.
    const bool utf8_keys = od_control.od_caller_charset == CHARSET_UTF8 || od_control.baud == 0;
    return utf8_keys ? 255 : highest;
}

void show_caller_text(const char* text, std::size_t size) {
    // od_printf would read back-quotes and at signs in the text as colour codes.
    std::array<char, LINE_SIZE> out{};
    const std::size_t n = std::min(field_length(text, size), out.size() - 1);
    for (std::size_t i = 0; i < n; ++i) out[i] = shown(text[i]);
    out[n] = '\0';
    if (n > 0) od_disp_str(out.data());
}

void show_line_ascii(const char* text) {
    const std::size_t length = field_length(text, LINE_SIZE);
    const auto bar_at = [&](std::size_t i) { return i < length && text[i] == '|'; };
    for (std::size_t asctr = 0; asctr < SHOWN_POSITIONS; ++asctr) {
        if (bar_at(asctr)) {
            // At most one code per step: ||, |N| or |NN|.
            if (bar_at(asctr + 1))
                asctr += 2;
            else if (bar_at(asctr + 2))
                asctr += 3;
            else if (bar_at(asctr + 3))
                asctr += 4;
        }
        if (asctr < length) od_putch(static_cast<unsigned char>(shown(text[asctr])));
    }
}

void draw_line_ascii() {
    struct Run {
        unsigned char ch;
        int count;
    };
    static constexpr std::array<Run, 7> runs{{
        {0xC4, 3}, {0xCD, 33}, {' ', 1}, {0xE8, 1}, {' ', 1}, {0xCD, 33}, {0xC4, 3},
    }};
    for (const Run& run : runs)
        for (int ctr = 0; ctr < run.count; ++ctr) od_putch(run.ch);
}

void userAscii() {
    od_clr_scr();
    od_set_attrib(15);
    od_printf("=-=-=-=-=-=-=-=-=-=-=-=-=\n\r");
    od_printf("  Get QuipWall vs. 2.0\n\r");
    od_printf("          from\n\r");
    od_printf("      Orbel Works\n\r");
    od_printf("=-=-=-=-=-=-=-=-=-=-=-=-=\n\r");
    od_printf("Press A Key\n\r");
    any_key();

    const int count = fileptr->numOfRecs < LAST_SLOT ? fileptr->numOfRecs : LAST_SLOT;
    for (recNum = 1; recNum <= count; ++recNum) {
        draw_line_ascii();
        od_printf("\n\r");
        od_printf("   ");
        show_caller_text(fileptr->from[recNum], FROM_SIZE);
        od_printf(" POSTED:\n\r");
        od_printf("     ");
        show_line_ascii(fileptr->line1[recNum]);
        od_printf("\n\r     ");
        show_line_ascii(fileptr->line2[recNum]);
        od_printf("\n\r");
        draw_line_ascii();
        od_printf("\n\r\n\r");
        if (recNum == 3 || recNum == 6 || recNum == 9) {
            od_printf("\n\r\n\r                               SmAsH A Key...\n\r\n\r");
            any_key();
        }
    }

    if (may_post()) {
        od_printf("                         DO YOU WANT TO ADD? [Y/N] ");
        add = od_get_answer("YN");
        if (add == 'Y') addAscii();
    }
}

void menu_ascii() {
    for (;;) {
        for (int clrctr = 0; clrctr <= 10; ++clrctr) od_printf("\n\r");
        od_send_file("QMENU");
        const char selection = od_get_answer("1234AVGQ");
        act_on_menu_choice(selection, addAscii, userAscii);
    }
}
