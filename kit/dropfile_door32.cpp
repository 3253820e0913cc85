// DOOR32.SYS: eleven lines for doors that inherit the caller's open socket or serial handle.

#include "kit/control.h"
#include "kit/dropfile_formats.h"

namespace kit::drop {

namespace {
// More minutes than a day holds: at least one writer puts seconds on line 9.
constexpr long MOST_MINUTES = 1440;
// Beyond the three types of the file's own definition, newer writers use rlogin (3) and
// websocket (4), which reach the door as standard I/O.
constexpr long LAST_TYPE = 4;
}

bool door32_read(const TextFile& t, DropComm* comm) {
    // Line 1 the connection type (0 local, 1 serial, 2 telnet; newer writers use a few more),
    // line 2 the handle, -1 where there is none.
    long type = -1, handle = 0;
    if (!is_integer(t.line(1)) || !lead_number(t.line(1), type) || type < 0 || type > 9) return false;
    if (!is_integer(t.line(2)) || !lead_number(t.line(2), handle)) return false;

    // A type this reader does not know names no line the door could be on.
    long baud = 0, n = 0;
    if (type > LAST_TYPE)
        line_unusable(t, 1, "DOOR32.SYS",
                      "a connection type (0 local, 1 serial, 2 telnet, 3 rlogin, 4 websocket)");
    else if (type != 0)
        baud = line_speed(t, 3, "DOOR32.SYS", "0 for a local session");
    set_line(baud, -1);
    set_text(od_control.user_name, t.line(6));
    set_text(od_control.user_handle, trim(t.line(7)).empty() ? t.line(6) : t.line(7));
    set_count(od_control.user_num, t.line(5));
    if (lead_number(t.line(8), n)) set_security(n);
    if (lead_number(t.line(9), n)) set_minutes(n > MOST_MINUTES ? n / 60 : n);
    long emulation = 0;
    lead_number(t.line(10), emulation);
    od_control.user_ansi = emulation >= 1 ? TRUE : FALSE;
    od_control.user_avatar = emulation == 2 ? TRUE : FALSE;
    od_control.user_rip = emulation == 3 ? TRUE : FALSE;
    if (lead_number(t.line(11), n)) set_node(n);
    od_control.od_info_type = DROP_DOOR32;
    od_control.od_extended_info = FALSE;

    if (comm) {
        // rlogin, websocket and other newer types are not ours to interpret: standard I/O.
        comm->type = type == 0   ? CommType::local
                     : type == 1 ? CommType::serial
                     : type == 2 ? CommType::socket
                                 : CommType::none;
        comm->handle = handle < -1 || handle > 0x7FFFFFFF ? -1 : static_cast<int>(handle);
    }
    return true;
}

}  // namespace kit::drop
