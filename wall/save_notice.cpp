// The save's notices at their fixed places on the caller's screen and the sysop's console.
#include "wall/save_notice.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "door/doorkit.h"
#include "kit/screen.h"
#include "kit/startlog.h"
#include "kit/terminal.h"
#include "wall/quipwall.h"

namespace {

const char* const LOCK_FAILED = "lock failed please inform your sysop";
const char* const NOT_STORED = "Sorry, the wall could not be written: your message was not stored.";

// For the sysop only (the console, the log), never where the caller may see it: the message
// and the system's text.
void console_error(const char* what, int err) {
    phys_gotoxy(21, 21);
    std::array<char, 160> line{};
    std::snprintf(line.data(), line.size(), "%s: %s", what, std::strerror(err));
    kit::tell_sysop(line.data());
}

void show_lock_failed() {
    od_set_cursor(21, 10);
    od_printf("%s", LOCK_FAILED);
}

}  // namespace

void tell_no_locking() {
    show_lock_failed();
    any_key();
}

void tell_not_stored(wallfile::Outcome outcome, int err) {
    switch (outcome) {
    case wallfile::Outcome::stored:
        return;
    case wallfile::Outcome::not_writable:
    case wallfile::Outcome::open_failed:
        console_error("Open Error", err);
        break;
    case wallfile::Outcome::lock_refused:
        show_lock_failed();
        break;
    case wallfile::Outcome::write_failed:
        console_error("error writing", err);
        break;
    }
    // Nothing is held any more: the caller may take the time to read this.
    if (kit::caller_full_screen())
        od_set_cursor(22, 10);
    else
        od_printf("\n\r");
    od_printf("%s", NOT_STORED);
    any_key();
}
