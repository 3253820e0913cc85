// What the door services need from the kernel: waiting without spinning, the last control key
// seen (for the display-file pause and stop keys), and the test hook on the way out. What the
// session and the lines need of it is in kit/kernel_inner.h.
#pragma once

namespace kit {

// Blocks until input may be there, a signal came or the next watch is due (the caller's next
// minute, the inactivity warning or its end; less when timeout_ms is smaller, -1 for no limit
// of the caller's own). Flushes the transmit buffer first. Never spins.
void idle_wait(int timeout_ms);

// Waits ms milliseconds with the kernel's watches running throughout: a hang-up, a caught
// signal, the end of the caller's time end the session from inside it, with their errorlevels.
// The caller's keys meanwhile go into the key buffer. Never spins.
void watched_pause(int ms);

// The last control key the kernel put into the key buffer: 's' for a stop key (Ctrl-C,
// Ctrl-K, Ctrl-X, S, s), 'p' for a pause key (P, p), 0 for none.
char last_control_key();
void clear_last_control_key();
// Takes the stop key last noted out of the key buffer (the newest such key there), so that the
// key that stopped a display file answers nothing after it; every other key stays.
void take_stop_key();

// Called by od_exit instead of ending the process, when set (tests). It must not return.
using exit_hook_t = void (*)(int errorlevel);
void set_exit_hook(exit_hook_t hook);

// Called by idle_wait instead of blocking, when set (tests): the test may feed keys or move
// its clock on. The argument is how long idle_wait would have waited at most.
using idle_hook_t = void (*)(int timeout_ms);
void set_idle_hook(idle_hook_t hook);

}  // namespace kit
