// The display-file variant search behind od_send_file: base name plus the extension of each
// terminal level the caller may receive, best first.
#pragma once

#include <cstdio>

// Display-file levels, best first; each has its extension.
enum : int {
    SENDFILE_RIP = 4,  // ".RIP", when user_rip
    SENDFILE_AVT = 3,  // ".AVT", when user_avatar
    SENDFILE_ANS = 2,  // ".ANS", when user_ansi
    SENDFILE_ASC = 1,  // ".ASC", always
};

// Tries name with the extension of each level from *level down to 1, skipping the levels the
// caller's terminal may not receive, and opens the first that exists (binary, without regard
// to case). The name tried last is left in globworkstr. Returns the open stream and sets *level
// to its level, or returns null with *level 0 (also when the name does not fit the work string).
std::FILE* _gfilesearch(const char* name, int* level);
