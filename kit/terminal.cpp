// The caller's terminal from od_control's flags.
#include "kit/terminal.h"

#include "kit/control.h"

namespace kit {

// Turns the caller's flags in od_control into one terminal kind. Flags are read afresh on each
// call, AVATAR before ANSI; the other two functions build on this and test RIP first.
Terminal caller_terminal() {
    if (od_control.user_avatar) return Terminal::avatar;
    if (od_control.user_ansi) return Terminal::ansi;
    return Terminal::ascii;
}

bool caller_full_screen() { return od_control.user_rip || caller_terminal() != Terminal::ascii; }

const char* caller_terminal_name() {
    if (od_control.user_rip) return "RIP";
    switch (caller_terminal()) {
    case Terminal::avatar: return "AVATAR";
    case Terminal::ansi: return "ANSI";
    case Terminal::ascii: break;
    }
    return "ASCII";
}

}  // namespace kit
