// The full-screen wall view: each message a framed block of five rows in the colours its
// sender chose, three blocks a page under QLOGO, then the posting offer or a closing key.
#include <array>
#include <cstring>

#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

constexpr int first_header_row = 8;
constexpr int block_rows = 5;
constexpr int last_block_row = 21;  // a block whose header would lie below this starts a page
constexpr int page_prompt_row = 23;
constexpr int page_prompt_column = 33;
constexpr int offer_column = 20;
constexpr int frame_column = 3;
constexpr int text_column = 5;

constexpr char smash_a_key[] = "`red`S`grey`m`red`A`grey`s`red`H `grey`a `red`K`grey`e`red`Y";

// The frame above and below a message: single line, double line, angles and a phi between.
void draw_frame(int frame_row) {
    od_set_cursor(frame_row, frame_column);
    od_repeat(static_cast<char>(0xC4), 3);
    od_repeat(static_cast<char>(0xCD), 10);
    od_repeat(static_cast<char>(0xAE), 22);
    od_putch(0xE8);
    od_repeat(static_cast<char>(0xAF), 22);
    od_repeat(static_cast<char>(0xCD), 10);
    od_repeat(static_cast<char>(0xC4), 3);
}

// A stored line copied into a buffer of its own, always ended inside it.
void copy_line(std::array<char, LINE_SIZE>& to, const char* from) {
    std::memcpy(to.data(), from, LINE_SIZE);
    to.back() = '\0';
}

}  // namespace

void printMsg() {
    od_set_attrib(recNum);
    draw_frame(row - 1);
    draw_frame(row + 3);

    od_set_cursor(row, text_column);
    od_printf("`bright white`");
    // The sender is a caller's text: shown as it stands, never read as colour names.
    show_caller_text(fileptr->from[recNum], FROM_SIZE);
    od_printf(" Posted");

    const int color_attrib = fileptr->mesgColor[recNum];
    od_set_cursor(row + 1, text_column);
    od_set_attrib(color_attrib);
    std::array<char, LINE_SIZE> first_line{};
    std::array<char, LINE_SIZE> second_line{};
    copy_line(first_line, fileptr->line1[recNum]);
    copy_line(second_line, fileptr->line2[recNum]);
    printLine(first_line.data(), second_line.data(), color_attrib);
}

void nextSet() {
    od_set_attrib(12);
    od_set_cursor(page_prompt_row, page_prompt_column);
    od_printf("%s", smash_a_key);
    od_get_key(TRUE);
    // Scrolling the 16 rows by more than their number blanks them all, the prompt with them.
    od_scroll(1, first_header_row, 79, page_prompt_row, 18, 0);
    od_set_attrib(15);
    row = screen_top;
}

void userAnsi() {
    od_clr_scr();
    od_send_file("QLOGO");

    screen_top = first_header_row;
    row = screen_top;
    // Every page holds three blocks, the third, sixth and ninth message's page as much as the
    // first: a block that would start below the page's last block row turns the page first.
    for (recNum = 1; recNum <= fileptr->numOfRecs && recNum <= maxMsgNum; ++recNum) {
        if (row > last_block_row) nextSet();
        printMsg();
        row += block_rows;
    }

    od_set_cursor(row + 2, offer_column);
    od_set_attrib(14);
    if (may_post()) {
        od_printf("DO YOU WANT TO ADD? `red`[Y/N] `bright yellow`<ENTER> = NO ");
        add = od_get_answer("YN\r");
        if (add == 'Y') {
            addMsg();
        } else {
            od_set_attrib(14);
            od_clr_scr();
        }
    } else {
        // In the offer's yellow up to column 33, where the prompt's letters stand on a page.
        od_printf("             %s", smash_a_key);
        od_get_key(TRUE);
    }
}
