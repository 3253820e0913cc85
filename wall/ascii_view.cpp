// The scrolling interface for callers without RIP, AVATAR or ANSI: the main menu, the wall
// view with the stored colour codes taken out, and the separator line.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "door/doorkit.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"

void show_line_ascii(const char* text) {
    // The cast keeps characters above 127 from reaching od_putch as negative numbers where char is
    // signed.
    walk_ascii_line(text, [](char shown) { od_putch(static_cast<unsigned char>(shown)); });
}

// Builds the line at compile time from runs of one character; the view stays valid after the
// return because LINE is static.
std::string_view ascii_separator() {
    struct Run {
        unsigned char ch;
        std::size_t count;
    };
    static constexpr std::array<Run, 7> RUNS{{
        {0xC4, 3}, {0xCD, 33}, {' ', 1}, {0xE8, 1}, {' ', 1}, {0xCD, 33}, {0xC4, 3},
    }};
    static constexpr auto LINE = [] {
        // The size must equal the sum of the run counts, 3 + 33 + 1 + 1 + 1 + 33 + 3 = 75: a
        // larger sum would not compile, a smaller one would leave NULs at the end.
        std::array<char, 75> line{};
        std::size_t at = 0;
        for (const Run& run : RUNS)
            for (std::size_t n = 0; n < run.count; ++n) line[at++] = static_cast<char>(run.ch);
        return line;
    }();
    // LINE has no terminating NUL, so the length has to travel with it.
    return {LINE.data(), LINE.size()};
}

void draw_line_ascii() {
    for (char c : ascii_separator()) od_putch(static_cast<unsigned char>(c));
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

    // A larger count (a damaged file) must not read past the record.
    const int count = fileptr->numOfRecs < LAST_SLOT ? fileptr->numOfRecs : LAST_SLOT;
    // Slots count from 1, and a count of zero or less shows no message.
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
        // With exactly three messages the pause still comes, just before the posting offer.
        if (recNum == 3 || recNum == 6 || recNum == 9) {
            od_printf("\n\r\n\r                               SmAsH A Key...\n\r\n\r");
            any_key();
        }
    }

    if (may_post()) {
        od_printf("                         DO YOU WANT TO ADD? [Y/N] ");
        // Enter is not among the keys here, unlike in userAnsi.
        add = od_get_answer("YN");
        if (add == 'Y') addAscii();
    }
}

void menu_ascii() {
    // The loop has no exit of its own, so a choice that leaves the menu must do so inside
    // act_on_menu_choice.
    for (;;) {
        for (int clrctr = 0; clrctr <= 10; ++clrctr) od_printf("\n\r");
        od_send_file("QMENU");
        const char selection = od_get_answer("1234AVGQ");
        act_on_menu_choice(selection, addAscii, userAscii);
    }
}
