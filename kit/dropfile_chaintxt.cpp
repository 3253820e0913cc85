// CHAIN.TXT: the WWIV drop file (also written by Synchronet, which stops after line 30).

#include "kit/control.h"
#include "kit/dropfile_formats.h"

namespace kit::drop {

namespace {
bool zero_or_one(std::string_view s) {
    s = trim(s);
    return s == "0" || s == "1";
}
}  // namespace

bool chaintxt_read(const TextFile& t) {
    // Line 1 the user number; lines 12 to 15 flags of 0 or 1; line 20 a rate or KB.
    if (t.count < 15 || !is_integer(t.line(1))) return false;
    for (int i = 12; i <= 15; ++i)
        if (!zero_or_one(t.line(i))) return false;
    long n = 0;
    bool keyboard = ascii_iequal(trim(t.line(20)), "KB");
    if (t.has(20) && !keyboard && !lead_number(t.line(20), n)) return false;

    set_count(od_control.user_num, t.line(1));
    // Line 3 the real name, line 2 the alias the board knows the caller by.
    set_text(od_control.user_name, trim(t.line(3)).empty() ? t.line(2) : t.line(3));
    set_text(od_control.user_handle, trim(t.line(2)).empty() ? t.line(3) : t.line(2));
    set_text(od_control.user_lastdate, t.line(8));
    if (lead_number(t.line(10), n)) set_screen_length(n);
    if (lead_number(t.line(11), n)) set_security(n);
    od_control.user_ansi = trim(t.line(14)) == "1" ? TRUE : FALSE;
    od_control.user_avatar = FALSE;
    od_control.user_rip = FALSE;
    if (lead_number(t.line(16), n)) set_minutes(n / 60);  // seconds, perhaps "2700.00"
    long baud = 0, com = -1;
    bool local = keyboard || trim(t.line(15)) == "0";
    if (!local) baud = line_speed(t, 20, "CHAIN.TXT", "KB for a local session");
    if (lead_number(t.line(21), n) && n >= 1) com = n;
    set_line(local ? 0 : baud, com);  // the port is written even for a local logon
    if (!trim(t.line(22)).empty()) set_text(od_control.system_name, t.line(22));
    if (!trim(t.line(23)).empty()) set_text(od_control.sysop_name, t.line(23));
    od_control.od_info_type = DROP_CHAINTXT;
    od_control.od_extended_info = FALSE;
    return true;
}

}  // namespace kit::drop
