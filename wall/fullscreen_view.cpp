// The full-screen wall view: each message a framed block of five rows in the colours its
// sender chose, three blocks a page under QLOGO, then the posting offer or a closing key.
#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

constexpr int FIRST_HEADER_ROW = 8;
constexpr int BLOCK_ROWS = 5;
constexpr int PAGE_LAST_ROW = 21;  // the third block of a page ends here
constexpr int PAGE_PROMPT_ROW = 23;
constexpr int PAGE_PROMPT_COLUMN = 33;
constexpr int OFFER_COLUMN = 20;
constexpr char SMASH_A_KEY[] = "`red`S`grey`m`red`A`grey`s`red`H `grey`a `red`K`grey`e`red`Y";

}  // namespace

void printMsg() {
    // The frame takes the slot's number as its colour; the lines start in the message's own.
    draw_message_block(recNum, fileptr->from[recNum], fileptr->line1[recNum],
                       fileptr->line2[recNum], fileptr->mesgColor[recNum]);
}

void nextSet() {
    od_set_attrib(12);
    od_set_cursor(PAGE_PROMPT_ROW, PAGE_PROMPT_COLUMN);
    od_printf("%s", SMASH_A_KEY);
    any_key();
    // Scrolling the 16 rows by more than their number blanks them all, the prompt with them.
    od_scroll(1, FIRST_HEADER_ROW, 79, PAGE_PROMPT_ROW, 18, 0);
    od_set_attrib(15);
    row = screen_top;
}

void userAnsi() {
    od_clr_scr();
    od_send_file("QLOGO");

    screen_top = FIRST_HEADER_ROW;
    row = screen_top;
    // Three blocks a page, on every page: a block whose header row lies below the page turns
    // it first, before the 4th, 7th and 10th message alike, so no block goes below row 21.
    for (recNum = 1; recNum <= fileptr->numOfRecs && recNum <= maxMsgNum; ++recNum) {
        if (row > PAGE_LAST_ROW) nextSet();
        printMsg();
        row += BLOCK_ROWS;
    }

    od_set_cursor(row + 2, OFFER_COLUMN);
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
        od_printf("             %s", SMASH_A_KEY);
        any_key();
    }
}
