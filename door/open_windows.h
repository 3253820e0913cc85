// Windows a session left open. A session cut off by a hang-up, a time limit or inactivity ends
// with its windows still open, which the ending process takes with it; whatever ends a session
// without ending the process (a test, a fuzz run) frees them here, without drawing anything.
#pragma once

void od_window_discard_open();
