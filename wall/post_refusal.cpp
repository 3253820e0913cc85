// A caller turned away by the posting limits: told why and when they may post again, in a
// window where the full-screen posting shows its refusal, as lines for an ASCII caller.
#include "door/doorkit.h"
#include "kit/terminal.h"
#include "wall/post_check.h"
#include "wall/post_refusal.h"
#include "wall/quipwall.h"

namespace {

constexpr unsigned char WINDOW_COLOUR = 31;  // bright white on blue, as the posting's windows

}  // namespace

void show_posting_refusal(const Refusal& refusal) {
    if (!kit::caller_full_screen()) {
        od_printf("%s\n\r%s\n\r\n\r", refusal.why, refusal.again);
        any_key();
        return;
    }
    od_window* window =
        od_window_create(13, 12, 67, 16, nullptr, WINDOW_COLOUR, WINDOW_COLOUR, WINDOW_COLOUR, 0);
    od_set_attrib(WINDOW_COLOUR);
    od_set_cursor(13, 15);
    od_printf("%s", refusal.why);
    od_set_cursor(15, 15);
    od_printf("%s", refusal.again);
    any_key();
    od_window_remove(window);
}

bool may_post_now() {
    Refusal refusal;
    if (!posting_refused(refusal)) return true;
    show_posting_refusal(refusal);
    return false;
}
