// DOOR.SYS: the 52-line file and its older 31-line form (the first 31 lines are the same).

#include "kit/control.h"
#include "kit/dropfile_formats.h"

namespace kit::drop {

bool doorsys_read(const TextFile& t) {
    // Line 1 is "COMn:" (the colon is optional); the unrelated 6-line DOOR.SYS starts with a name.
    long com = com_number(t.line(1));
    if (com < 0) return false;

    // COM0: is a local session, whatever line 2 holds; a caller on a port needs its rate.
    set_line(com == 0 ? 0 : line_speed(t, 2, "DOOR.SYS", "0 for a local session"), com);
    long n = 0;
    if (lead_number(t.line(4), n)) set_node(n);
    set_text(od_control.user_name, t.line(10));
    set_text(od_control.user_location, t.line(11));
    set_text(od_control.user_homephone, t.line(12));
    set_text(od_control.user_dataphone, t.line(13));
    set_text(od_control.user_password, t.line(14));
    if (lead_number(t.line(15), n)) set_security(n);
    set_count(od_control.user_numcalls, t.line(16));
    set_text(od_control.user_lastdate, t.line(17));
    // Minutes on line 19 are the ones BBSes keep consistent; seconds on line 18 only stand in.
    if (lead_number(t.line(19), n))
        set_minutes(n);
    else if (lead_number(t.line(18), n))
        set_minutes(n / 60);
    std::string_view graphics = trim(t.line(20));
    od_control.user_rip = ascii_iequal(graphics, "RIP") ? TRUE : FALSE;
    od_control.user_ansi = ascii_iequal(graphics, "GR") || od_control.user_rip ? TRUE : FALSE;
    // Line 39 says the terminal takes ANSI although the caller chose no graphics. The caller's
    // choice on line 20 stands; only a writer that left line 20 empty is taken at line 39.
    if (graphics.empty() && ascii_iequal(trim(t.line(39)), "Y")) od_control.user_ansi = TRUE;
    od_control.user_avatar = FALSE;
    if (lead_number(t.line(21), n)) set_screen_length(n);
    set_count(od_control.user_num, t.line(26));
    set_text(od_control.user_birthday, t.line(32));
    if (!trim(t.line(35)).empty()) set_text(od_control.sysop_name, t.line(35));
    // Some BBSes leave the handle empty and put their chosen name on line 10.
    set_text(od_control.user_handle, trim(t.line(36)).empty() ? t.line(10) : t.line(36));
    od_control.od_info_type = DROP_DOORSYS;
    od_control.od_extended_info = FALSE;
    return true;
}

}  // namespace kit::drop
