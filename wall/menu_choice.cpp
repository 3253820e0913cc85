// The menu's four choices, the same in both interfaces: post, view, good-bye, back to the BBS.
#include "wall/quipwall.h"

void act_on_menu_choice(char selection, void (*post)(), void (*view)()) {
    switch (selection) {
        case '1':
        case 'A':
            post();
            break;
        case '2':
        case 'V':
            view();
            break;
        case '3':
        case 'G':
            end_program(0);
        case '4':
        case 'Q':
            end_program(1);
        default:
            break;
    }
}
