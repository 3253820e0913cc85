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

// Ends the process with errorlevel, through the exit hook when one is set.
[[noreturn]] void end_process(int errorlevel);

}  // namespace kit
