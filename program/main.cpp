// The door's program: the wall with its additions hooked in (the echo's import before the wall
// is shown and its packet after each save), then the wall's own entry.
#include "echo/session.h"
#include "wall/quipwall.h"

int main(int argc, char* argv[]) {
    echo::install();
    return door_main(argc, argv);
}
