// CALLINFO.BBS: the caller's state as Wildcat! 2.x saved it for a door, 36 lines.

#include "kit/control.h"
#include "kit/dropfile_formats.h"

namespace kit::drop {

namespace {
// Line 2's rate code; -1 for "local", 0 for a code that does not give the rate.
long rate_of_code(std::string_view code) {
    static constexpr long rates[] = {2400, 300, 1200, 9600, 19200, -1, 38400};
    long n = 0;
    if (!is_integer(code) || !lead_number(code, n) || n < 0 || n >= 7) return 0;
    return rates[n];
}
}  // namespace

bool callinfo_read(const TextFile& t) {
    // Line 6 COLOR or MONO; line 28 LOCAL or REMOTE; line 29 the port.
    std::string_view colour = trim(t.line(6));
    if (t.count < 6 || (!ascii_iequal(colour, "COLOR") && !ascii_iequal(colour, "MONO"))) return false;
    std::string_view where = trim(t.line(28));
    if (t.has(28) && !ascii_iequal(where, "LOCAL") && !ascii_iequal(where, "REMOTE")) return false;
    long com = t.has(29) ? com_number(t.line(29)) : -1;
    if (t.has(29) && com < 0) return false;

    long n = 0;
    set_text(od_control.user_name, t.line(1));
    set_text(od_control.user_handle, t.line(1));
    set_text(od_control.user_location, t.line(3));
    if (lead_number(t.line(4), n)) set_security(n);
    if (lead_number(t.line(5), n)) set_minutes(n);
    od_control.user_ansi = ascii_iequal(colour, "COLOR") ? TRUE : FALSE;
    od_control.user_avatar = FALSE;
    od_control.user_rip = FALSE;
    set_text(od_control.user_password, t.line(7));
    set_count(od_control.user_num, t.line(8));
    set_text(od_control.user_homephone, t.line(17));
    set_count(od_control.user_numcalls, t.line(22));
    if (lead_number(t.line(23), n)) set_screen_length(n);
    set_text(od_control.user_birthday, t.line(30));
    if (lead_number(t.line(35), n)) set_node(n);

    // The code on line 2 gives the rate; an unknown code falls back to the port speed (line 31).
    const bool local = ascii_iequal(where, "LOCAL");
    long baud = local ? -1 : rate_of_code(t.line(2));
    if (baud == 0) baud = line_speed(t, 31, "CALLINFO.BBS", "LOCAL on line 28 for a local session");
    if (baud < 0) com = 0;
    set_line(baud, com);
    od_control.od_info_type = DROP_CALLINFO;
    od_control.od_extended_info = FALSE;
    return true;
}

}  // namespace kit::drop
