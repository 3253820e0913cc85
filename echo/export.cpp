// Posts of this board into the echo: the serial and the seen key under the wall's lock, the
// packet after the save (after those still pending), a pending record when it cannot be placed.
#include "echo/export.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ftn/civil_time.h"
#include "ftn/wall_echo.h"
#include "store/datafile.h"
#include "kit/startlog.h"
#include "kit/text_field.h"
#include "echo/state.h"
#include "wall/stored_line.h"

namespace echo {

namespace {

// The MSGID's value for the board's serial, as the packet carries it.
std::string msgid_of(const ftn::Address& a, std::uint32_t serial) {
    char address[ftn::ADDRESS_TEXT];
    ftn::format_address(a, address, sizeof address);
    char text[ftn::ADDRESS_TEXT + 10];
    std::snprintf(text, sizeof text, "%s %08x", address, static_cast<unsigned>(serial));
    return text;
}

void note(const char* what, int err) {
    char line[300];
    std::snprintf(line, sizeof line, "%s: %s", what, std::strerror(err));
    kit::tell_sysop(line);
}

}  // namespace

void net_export_reserve(const char* wall, const NetSettings& s, std::int64_t now, NetExport& out) {
    out = NetExport{};
    if (!net_exports(s)) return;
    echo::state::State state = echo::state::read_state(wall);
    state.serial = ftn::next_serial(state.serial, now);
    int err = 0;
    // A serial that cannot be kept would be given again: the post then stays on this board.
    if (!echo::state::write_state(wall, state, err)) {
        note("The post is not sent to the echo: the MSGID serial cannot be kept", err);
        return;
    }
    ftn::SeenSet seen = echo::state::read_seen(wall);
    ftn::remember(seen, ftn::msgid_key(msgid_of(s.address, state.serial)));
    if (!echo::state::write_seen(wall, seen, err)) note("The seen MSGIDs cannot be written", err);
    out.reserved = true;
    out.serial = state.serial;
    out.time = now;
}

bool net_post_packet(const NetSettings& s, const ftn::WallPost& post, std::uint32_t serial, std::int64_t when,
                     std::string& packet) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm local{};
    if (const std::tm* tm = std::localtime(&t)) local = *tm;
    const ftn::CivilTime civil{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour,        local.tm_min,     local.tm_sec};
    const int zone = static_cast<int>((ftn::to_seconds(civil) - when) / 60);
    const ftn::EchoBoard board{s.address, s.area, s.board_name, s.password, s.charset};
    return ftn::post_packet(board, post, serial, civil, zone, packet);
}

bool net_place_packet(const NetSettings& s, std::uint32_t serial, const std::string& packet, int& err) {
    char name[16];
    return store::place_new_file(s.packet_dir, serial, "pkt", packet.data(), packet.size(), name, sizeof name, err);
}

std::string net_place_reason(const NetSettings& s, int err) {
    char text[NET_PATH + 120];
    if (err == ENOENT)
        std::snprintf(text, sizeof text, "the packet directory %s does not exist (FtnPacketDir): create it", s.packet_dir);
    else
        std::snprintf(text, sizeof text, "cannot write a packet in %s: %s", s.packet_dir, std::strerror(err));
    return text;
}

PendingSent net_send_pending_locked(const char* wall, const NetSettings& s) {
    PendingSent out;
    std::vector<echo::state::Pending> list = echo::state::read_pending(wall);
    // In order: the first that cannot be placed keeps itself and every later one waiting.
    std::size_t i = 0;
    for (; i < list.size(); ++i) {
        int err = 0;
        if (!net_place_packet(s, list[i].serial, list[i].packet, err)) {
            out.place_err = err;
            break;
        }
        ++out.sent;
    }
    out.left = list.size() - i;
    if (out.sent > 0) {
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i));
        out.kept = echo::state::write_pending(wall, list, out.kept_err);
    }
    return out;
}

bool net_export_send(const char* wall, const NetSettings& s, const NetExport& reserved, const ftn::WallPost& post,
                     const wallfile::Hooks& hooks) {
    if (!reserved.reserved) return true;
    std::string packet;
    if (!net_post_packet(s, post, reserved.serial, reserved.time, packet)) {
        kit::tell_sysop("The post is not sent to the echo: it makes no packet");
        return false;
    }
    int err = 0;
    // Packets kept pending go out first, in order; this one goes after them.
    if (!echo::state::any_pending(wall) && net_place_packet(s, reserved.serial, packet, err)) return true;
    std::string reason = err != 0 ? net_place_reason(s, err) : std::string();
    fileStruct scratch{};
    int kept_err = 0;
    bool placed = false, kept = false;
    // The pending file is the lock holder's, as every file beside the wall.
    wallfile::change(wall, scratch, hooks, [&](fileStruct&) {
        const PendingSent before = net_send_pending_locked(wall, s);
        int place_err = 0;
        if (before.left == 0 && net_place_packet(s, reserved.serial, packet, place_err)) {
            placed = true;
            return false;
        }
        if (before.left > 0) place_err = before.place_err;
        if (place_err != 0) reason = net_place_reason(s, place_err);
        kept = echo::state::append_pending(wall, echo::state::Pending{reserved.serial, reserved.time, reason, packet},
                                        kept_err);
        return false;
    }, err);
    if (placed) return true;
    char line[NET_PATH + 200];
    std::snprintf(line, sizeof line, "The post is kept pending for the echo: %s", reason.c_str());
    kit::tell_sysop(line);
    if (!kept) note("The post's packet cannot be kept pending either", kept_err != 0 ? kept_err : err);
    return false;
}

}  // namespace echo
