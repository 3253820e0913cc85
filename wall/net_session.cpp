// The echo's part in a caller's session: the area's new posts taken before the wall is shown.
#include <ctime>
#include <string>

#include "door/doorkit.h"
#include "kit/kernel.h"
#include "kit/path.h"
#include "kit/startlog.h"
#include "wall/net_import.h"
#include "wall/quipwall.h"
#include "wall/wallfile.h"

namespace {

// A system without region locks: the sysop's log says so; the caller is not kept waiting.
void no_locking_noted() { kit::tell_sysop("Taking the echo's posts without a lock on the wall: none are to be had"); }

constexpr wallfile::Hooks SESSION_WAITS{kit::watched_pause, no_locking_noted};

}  // namespace

void import_network_posts() {
    if (!fileptr || !net_imports(net_settings)) return;
    kit::path_buf path{};
    wallfile::wall_path(path.data(), path.size());
    const NetImport r = net_import(path.data(), net_settings, SESSION_WAITS, static_cast<std::int64_t>(std::time(nullptr)));
    if (!r.error.empty()) kit::tell_sysop(("Taking the echo's posts: " + r.error).c_str());
    if (r.taken > 0) load_wall();
}
