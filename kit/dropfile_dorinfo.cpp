// DORINFOn.DEF: thirteen lines, written by RBBS-PC, QuickBBS, RemoteAccess and many others.

#include "kit/control.h"
#include "kit/dropfile_formats.h"

namespace kit::drop {

bool dorinfo_check(const TextFile& t) {
    // Line 4 the port ("COM1", "COM0" local), line 5 the rate ("38400 BAUD,N,8,1").
    long rate = 0;
    return istarts(trim(t.line(4)), "COM") && lead_number(t.line(5), rate);
}

void dorinfo_user_name(const TextFile& t, char* out, std::size_t cap) {
    set_joined(out, cap, t.line(7), t.line(8));
}

void dorinfo_apply(const TextFile& t) {
    set_text(od_control.system_name, t.line(1));
    // Some writers put the sysop's whole name on line 2 and leave line 3 empty.
    set_joined(od_control.sysop_name, t.line(2), t.line(3));
    long n = 0;
    const long com = com_number(t.line(4));
    set_line(com == 0 ? 0 : line_speed(t, 5, "DORINFOn.DEF", "0 for a local session"), com);
    dorinfo_user_name(t, od_control.user_name, sizeof od_control.user_name);
    set_text(od_control.user_handle, od_control.user_name);
    set_text(od_control.user_location, t.line(9));
    // 1 in the QuickBBS family, 2 in the RBBS family: any graphics value means ANSI.
    od_control.user_ansi = lead_number(t.line(10), n) && n != 0 ? TRUE : FALSE;
    od_control.user_avatar = FALSE;
    od_control.user_rip = FALSE;
    if (lead_number(t.line(11), n)) set_security(n);
    if (lead_number(t.line(12), n)) set_minutes(n);
    od_control.od_info_type = DROP_DORINFO;
    od_control.od_extended_info = FALSE;
}

}  // namespace kit::drop
