// Posting for callers without RIP, AVATAR or ANSI: two typed lines, the choice of signature, a
// preview and the confirmation; the message is stored with a colour drawn at random.
#include <cstddef>
#include <cstdlib>
#include <ctime>

#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

constexpr int LINE_INPUT = 70;  // characters a typed line may hold

// One of 1-7 and 9-14: never black on black, never dark grey.
int draw_colour() {
    std::srand(static_cast<unsigned>(std::time(nullptr)) & 0xFFFFu);
    int colour = std::rand() % 15;
    if (colour == 0) colour = 1;
    if (colour == 8) colour = 9;
    return colour;
}

void preview(const char* fromIn, const char* line1In, const char* line2In) {
    draw_line_ascii();
    od_printf("\n\r");
    od_printf("     ");
    show_caller_text(fromIn, FROM_SIZE);
    od_printf(" POSTED:\n\r");
    od_printf("     ");
    show_caller_text(line1In, LINE_INPUT + 1);
    od_printf("\n\r");
    od_printf("     ");
    show_caller_text(line2In, LINE_INPUT + 1);
    od_printf("\n\r");
    draw_line_ascii();
    od_printf("\n\r\n\r");
}

}  // namespace

void addAscii() {
    char line1In[LINE_INPUT + 1];
    char line2In[LINE_INPUT + 1];
    char fromIn[FROM_SIZE];

    for (;;) {
        od_clr_scr();
        od_printf("\n\r\n\r\n\r");
        if (!may_post()) {
            od_printf("I'm sorry, your security level does not allow posting!\n\r\n\r");
            any_key();
            return;
        }
        if (!may_post_now()) return;

        for (int addCtr = 0; addCtr < 77; ++addCtr) od_putch('=');
        od_printf("\n\r");
        od_printf("  ENTER YOUR 2 LINE MESSAGE NOW\n\r\n\r");
        od_printf("  -> ");
        od_input_str(line1In, LINE_INPUT, 32, highest_typed(127));
        od_printf("\n\r  -> ");
        od_input_str(line2In, LINE_INPUT, 32, highest_typed(127));

        od_printf("\n\r");
        od_printf("  How Shall I Identify you?\n\r");
        od_printf("     1 - Anonymous\n\r");
        od_printf("     2 - Your Real Name\n\r");
        od_printf("     3 - Your Handle\n\r\n\r");
        od_printf("   Your Choice: ");
        const char ident = od_get_answer("123");
        od_printf("\n\r\n\r");
        choose_sender(ident, fromIn);

        const int mesgColorIn = draw_colour();
        preview(fromIn, line1In, line2In);

        od_printf("Is this what you want? [Y/N/A] ");
        const char done = od_get_answer("YNA");
        if (done == 'A') return;
        if (done == 'Y') {
            // A post the store could not keep is reported there, with its own key wait;
            // telling the caller it was posted would be false.
            if (!saveFile(fromIn, line1In, line2In, mesgColorIn)) return;
            break;
        }
    }

    od_printf("\n\r\n\r");
    od_printf("=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\n\r");
    od_printf("        Your Message Has Been Posted\n\r");
    od_printf("=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=-=\n\r");
    od_printf("               SmAcK A KeY");
    any_key();
}
