// The door's entry: the command line into od_control, the session start, the wall loaded, the
// RIP query asked, and the caller handed to the menu or the wall view for their terminal.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "door/config.h"
#include "door/doorkit.h"
#include "kit/terminal.h"
#include "wall/quipwall.h"

namespace {

// The two ways in to one interface: the menu, and the wall view of a LOGON start.
struct Interface {
    void (*menu)();
    void (*view)();
};
constexpr Interface ASCII_INTERFACE{menu_ascii, userAscii};
// RIP, AVATAR and ANSI callers get windows, placed text and colours.
constexpr Interface FULL_SCREEN_INTERFACE{menu_ansi, userAnsi};

}  // namespace

int door_main(int argc, char* argv[]) {
    fileptr = static_cast<fileStruct*>(std::calloc(1, sizeof(fileStruct)));
    if (fileptr == nullptr) {
        std::fputs("Not enough memory available for QUIPWALL to run!\n", stdout);
        return 12;
    }

    std::snprintf(od_control.od_prog_name, sizeof od_control.od_prog_name, "QuipWall 2.0b2");
    if (drop_path_too_long(argc, argv)) {
        std::free(fileptr);
        return 0;
    }
    const bool logon = read_command_line(argc, argv);

    od_control.od_config_file = option_config;
    od_control.od_config_filename = "QUIPWALL.CFG";
    od_control.od_config_function = progReg;

    od_init();

    od_control.od_page_pausing = FALSE;
    std::memcpy(od_control.od_box_chars, DOUBLE_BOX, sizeof DOUBLE_BOX);

    od_clr_scr();
    load_wall();
    import_network_posts();

    detect_rip();

    const bool full_screen = kit::caller_full_screen();
    const Interface& chosen = full_screen ? FULL_SCREEN_INTERFACE : ASCII_INTERFACE;
    if (logon)
        chosen.view();
    else
        chosen.menu();

    end_program(1);
}
