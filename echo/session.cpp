// The echo's part in a caller's session, hooked into the wall (wall/additions.h): the area's
// new posts taken before the wall is shown, and each post the caller saves sent to the echo.
#include "echo/session.h"

#include <ctime>
#include <string>

#include "echo/export.h"
#include "echo/import.h"
#include "kit/kernel.h"
#include "kit/startlog.h"
#include "wall/additions.h"

namespace echo {
namespace {

// A system without region locks: the sysop's log says so; the caller is not kept waiting.
void no_locking_noted() { kit::tell_sysop("Taking the echo's posts without a lock on the wall: none are to be had"); }

constexpr wallfile::Hooks SESSION_WAITS{kit::watched_pause, no_locking_noted};

bool take_posts(const char* wall) {
    if (!net_imports(net_settings)) return false;
    const NetImport r = net_import(wall, net_settings, SESSION_WAITS, static_cast<std::int64_t>(std::time(nullptr)));
    if (!r.error.empty()) kit::tell_sysop(("Taking the echo's posts: " + r.error).c_str());
    return r.taken > 0;
}

// The serial the save in progress took under the wall's lock; a save is one at a time.
NetExport reserved;

void post_saving(const char* wall, std::int64_t now) {
    reserved = NetExport{};
    net_export_reserve(wall, net_settings, now, reserved);
}

void post_stored(const char* wall, const ftn::WallPost& post, const wallfile::Hooks& waits) {
    net_export_send(wall, net_settings, reserved, post, waits);
    reserved = NetExport{};
}

}  // namespace

void install() { wall_additions = WallAdditions{take_posts, post_saving, post_stored}; }

}  // namespace echo
