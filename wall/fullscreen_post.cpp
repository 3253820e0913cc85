// Posting for RIP, AVATAR and ANSI callers: the posting screen, two lines typed with colour
// changes, the choice of signature in a window, the preview in the wall's frame and the store.
#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

constexpr int MESSAGE_COLOUR = 7;  // what a full-screen post is stored with
constexpr unsigned char WINDOW_COLOUR = 31;  // bright white on blue
constexpr int PROMPT_COLOUR = 3;
constexpr int PREVIEW_ROW = 8;

void refuse() {
    od_window* window =
        od_window_create(13, 13, 67, 15, nullptr, WINDOW_COLOUR, WINDOW_COLOUR, WINDOW_COLOUR, 0);
    od_set_cursor(14, 15);
    od_set_attrib(WINDOW_COLOUR);
    od_printf("I'm sorry your access level does not allow posting");
    any_key();
    od_window_remove(window);
}

void posting_screen() {
    od_send_file("QADD");
    od_set_attrib(PROMPT_COLOUR);
    od_set_cursor(4, 5);
    od_printf("To change color in your message, hit <escape> to activate the Color Menu");
    od_set_cursor(10, 5);
    od_printf("Enter your 2 line message now:");
    od_set_cursor(11, 5);
    od_printf("->");
    od_set_cursor(12, 5);
    od_printf("->");
}

void identify(char (&fromIn)[FROM_SIZE]) {
    od_window* name_window =
        od_window_create(13, 13, 67, 17, nullptr, WINDOW_COLOUR, WINDOW_COLOUR, WINDOW_COLOUR, 0);
    od_set_attrib(WINDOW_COLOUR);
    od_set_cursor(14, 15);
    od_printf("  How do you wish to be Identified?");
    od_set_cursor(15, 15);
    od_printf("1 = Anonymous  2 = Your Real Name  3 = Your Handle");
    od_set_cursor(16, 15);
    od_printf("   Your Choice: ");
    od_set_attrib(15);
    od_printf("  ");
    od_set_cursor(16, 32);
    const char ident = od_get_answer("123");
    od_putch(ident);
    od_window_remove(name_window);
    choose_sender(ident, fromIn);
}

// The message framed as the wall will show it, its frame in the colour of the next slot.
void preview(const char* fromIn, const char* line1In, const char* line2In) {
    od_clr_scr();
    row = PREVIEW_ROW;
    od_set_attrib(7);
    const int count = fileptr->numOfRecs;
    recNum = (count < 1 || count > 15) ? 1 : count + 1;
    draw_message_block(recNum, fromIn, line1In, line2In, MESSAGE_COLOUR);
}

char confirm() {
    od_set_attrib(PROMPT_COLOUR);
    od_set_cursor(14, 5);
    od_printf("Is this what you want? `red`[Y]`cyan`es, `red`[N]`cyan`o, `red`[A]`cyan`bort "
              "`red`[Y/N/A] ");
    return od_get_answer("YNA");
}

void posted() {
    od_clr_scr();
    od_window* window =
        od_window_create(24, 10, 57, 12, "DELAY", WINDOW_COLOUR, WINDOW_COLOUR, WINDOW_COLOUR, 0);
    od_set_attrib(WINDOW_COLOUR);
    od_set_cursor(11, 27);
    od_printf("Your Message Has Been Posted");
    any_key();
    od_window_remove(window);
}

}  // namespace

void addMsg() {
    char line1In[LINE_SIZE];
    char line2In[LINE_SIZE];
    char fromIn[FROM_SIZE];

    for (;;) {
        od_clr_scr();
        if (!may_post()) {
            refuse();
            return;
        }
        if (!may_post_now()) return;
        posting_screen();
        od_set_cursor(11, 8);
        od_set_attrib(7);
        input_With_Color(line1In, 11, 8);
        input_With_Color(line2In, 12, 8);
        identify(fromIn);
        preview(fromIn, line1In, line2In);

        const char done = confirm();
        if (done == 'A') return;
        if (done == 'Y') break;
    }

    // A post the store could not keep has been reported there, with its own key wait:
    // telling the caller it was posted would be false.
    if (saveFile(fromIn, line1In, line2In, MESSAGE_COLOUR)) posted();
    // The RIP command that resets the terminal's text and graphics windows, sent to every
    // full-screen caller.
    od_disp_emu("!|*", TRUE);
}
