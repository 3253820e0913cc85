// The sysop's console: the local screen drawn on a terminal as UTF-8 (CP437 glyphs), only the
// changed cells redrawn, and the console's keys decoded into keys, extended keys and the
// sysop's command keys.
#pragma once

#include <cstddef>

#include "kit/utf8.h"

namespace kit {

// Starts showing the local screen on out_fd (a terminal already in raw mode); keys are read
// from in_fd by the kernel. console_detach leaves the terminal with a visible cursor, normal
// attributes and the cursor below the drawn screen.
void console_attach(int in_fd, int out_fd);
void console_detach();
bool console_attached();
int console_input_fd();   // -1 when none
void console_refresh();   // draws what changed since the last refresh
// True when the terminal lost bytes of a refresh and is waiting to be drawn whole again: the
// kernel's wait comes back soon for that instead of sleeping until the next watch.
bool console_redraw_pending();
// After a crash: plain colours and a visible cursor on a fresh line below the drawn screen,
// with one write and nothing else (async-signal-safe). What was waiting to be drawn is dropped.
void console_reset_after_crash();

// One thing the sysop pressed.
struct ConsoleEvent {
    enum Kind {
        key,         // an ordinary key: code
        extended,    // an extended key: 0 then the scan code in code (Up 72, Down 80, ...)
        hangup,      // Alt-H
        lockout,     // Alt-L
        drop_to_bbs, // Alt-D
        more_time,   // Alt-Up or Alt-+
        less_time,   // Alt-Down or Alt--
    } kind;
    unsigned char code;
};

// Decodes the bytes of one read from the console. Escape sequences are taken whole from the
// same read; an ESC alone is the key ESC. The terminal is a UTF-8 one, as it is drawn: a
// character is one key, the PC character set's byte for it, or none when the set lacks it;
// chars keeps a character cut by the end of a read for the next. Returns the number of
// events stored (at most cap).
std::size_t console_decode(const unsigned char* buf, std::size_t n, ConsoleEvent* out,
                           std::size_t cap, Utf8Keys& chars);

}  // namespace kit
