// What the session start and end and the lines need from the kernel: starting and stopping
// its watches, the wait for a slow reader, and the one way the process ends.
#pragma once

#include <cstdint>

namespace kit {

void kernel_start();  // a session is open: the watches run, their clocks start now
void kernel_stop();   // od_exit is under way: the watches run no more
void kernel_close();  // no session

// Waits until fd takes output (or the next watch is due), running the kernel's watches
// meanwhile. False when the output should be given up: while the session ends, a reader that
// takes nothing for 5 s.
bool wait_for_output(int fd);
// Waits most_ms for a line that holds its queue short to have sent some of it, running the
// kernel's watches meanwhile (a key, a signal or a watch that is due end it sooner).
void wait_for_room(int most_ms);
// True once the session is ending: its last bytes go out as the descriptor takes them.
bool kernel_stopping();

// Ends the process with errorlevel, through the exit hook when one is set.
[[noreturn]] void end_process(int errorlevel);

}  // namespace kit
