// The one way the wall itself ends a session: release the wall, leave the caller's screen clear
// in bright white, and hand back to the BBS with errorlevel 11 (log off) or 10 (back to the BBS).
#include <cstdlib>

#include "door/doorkit.h"
#include "wall/quipwall.h"

void end_program(int mode) {
    std::free(fileptr);
    fileptr = nullptr;
    od_clr_scr();
    od_set_attrib(15);
    if (mode == 0) od_exit(11, TRUE);
    od_exit(10, FALSE);
}
