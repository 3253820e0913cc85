// The full-screen main menu: QMENU with a window of the four choices over it (for a RIP
// caller the RIP menu file alone), one key, and the choice acted on.
#include "door/doorkit.h"
#include "wall/quipwall.h"

namespace {

constexpr char MENU_KEYS[] = "AVGQ1234";

// The window over the menu file, the choices in it and the prompt below it; the window is
// gone again once a key has been chosen, the prompt stays.
char choose_in_window() {
    od_window* menu_window = od_window_create(11, 9, 67, 15, "QuipWall vs. 2.0b3", 4, 15, 0, 0);
    od_set_cursor(11, 15);
    od_printf("`red`1 `cyan`- `red`A`cyan`dd A Message             `red`3 `cyan`- `red`G`cyan`oodBye [LOGOFF]");
    od_set_cursor(13, 15);
    od_printf("`red`2 `cyan`- `red`V`cyan`iew QuipWalls            `red`4 `cyan`- `red`Q`cyan`uit To BBS");
    od_set_cursor(20, 13);
    od_printf("`bright yellow`Choose Your Destiny: ");
    const char selection = od_get_answer(MENU_KEYS);
    od_window_remove(menu_window);
    return selection;
}

}  // namespace

void menu_ansi() {
    for (;;) {
        od_send_file("QMENU");
        const char selection = od_control.user_rip ? od_get_answer(MENU_KEYS) : choose_in_window();
        act_on_menu_choice(selection, addMsg, userAnsi);
    }
}
