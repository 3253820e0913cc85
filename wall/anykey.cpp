// The wait for any key, which takes a cursor or function key whole (0 and its scan code), so
// that its scan code is not left behind to answer the next question.
#include "door/doorkit.h"
#include "wall/quipwall.h"

int any_key() {
    const int key = od_get_key(TRUE);
    if (key == 0) od_get_key(TRUE);
    return key;
}
