// SFDOORS.DAT: the Spitfire drop file, 32 documented lines (later versions add more).

#include "kit/control.h"
#include "kit/dropfile_formats.h"

namespace kit::drop {

// Recognises the format by the shape of a few lines before touching od_control, so a false return
// leaves every field as it was; past that point each line goes through the shared readers and
// setters, and a line holding no number leaves its field alone.
bool sfdoors_read(const TextFile& t) {
    // Lines 10 and 17 to 19 are TRUE or FALSE.
    if (t.count < 10 || true_false(t.line(10)) < 0) return false;
    for (int i = 17; i <= 19; ++i)
        if (t.has(i) && true_false(t.line(i)) < 0) return false;

    long n = 0, baud = 0, com = -1;
    set_count(od_control.user_num, t.line(1));
    set_text(od_control.user_name, t.line(2));
    set_text(od_control.user_handle, t.line(2));
    set_text(od_control.user_password, t.line(3));
    baud = line_speed(t, 5, "SFDOORS.DAT", "0 for a local session");
    if (lead_number(t.line(6), n) && n >= 1) com = n;
    set_line(baud, com);
    if (lead_number(t.line(7), n)) set_minutes(n);
    od_control.user_ansi = true_false(t.line(10)) == 1 ? TRUE : FALSE;
    od_control.user_avatar = FALSE;
    od_control.user_rip = FALSE;
    if (lead_number(t.line(11), n)) set_security(n);
    if (lead_number(t.line(24), n)) set_node(n);
    set_text(od_control.user_homephone, t.line(31));
    set_text(od_control.user_location, t.line(32));
    od_control.od_info_type = DROP_SFDOORS;
    od_control.od_extended_info = FALSE;
    return true;
}

}  // namespace kit::drop
