// The message store: the start-up load of QUIPWALL.DAT and the save that adds one message
// (what the caller is told when it fails: save_notice.cpp).
// A save holds the wall locked from its re-read to its write and writes it in place through the
// journal, so no other node's post is lost and a save cut short never leaves a damaged wall.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "door/doorkit.h"
#include "kit/kernel.h"
#include "kit/path.h"
#include "kit/text_field.h"
#include "history/file.h"
#include "history/save.h"
#include "wall/history_settings.h"
#include "wall/additions.h"
#include "wall/post_refusal.h"
#include "wall/save_notice.h"
#include "wall/quipwall.h"
#include "wall/stored_line.h"
#include "wall/wallfile.h"
#include "store/companion.h"

namespace {

using kit::path_buf;

int effective_limit() { return std::clamp<int>(maxMsgNum, 0, LAST_SLOT); }

// How the post is signed, from the identification answer ('1' to '3', 0 when none was asked).
ftn::Signed signed_of(char ident) {
    switch (ident) {
    case '1': return ftn::Signed::anonymous;
    case '2': return ftn::Signed::real_name;
    case '3': return ftn::Signed::handle;
    default: return ftn::Signed::unknown;
    }
}

// Under the wall's lock: whether the posting limits still let the caller post, over the
// history as it now stands (another node of the same caller may have posted since the check
// at the start of the posting).
postlimit::Verdict limits_under_lock(const char* wall, std::int64_t now) {
    const postlimit::Caller who = session_caller();
    const postlimit::Settings& s = history_settings.limits;
    if (!postlimit::active(s) || who.security >= s.sysop_level) return {};
    store::LogFile log;
    log.open_read(store::companion_path(wall, store::Companion::history).c_str());
    return check_posting(log, who, now);
}

// The door's waits on the wall let the kernel run: a caller who hangs up, or a signal, ends
// the session at once with the kernel's errorlevel, and the wall stays as it is.
constexpr wallfile::Hooks DOOR_WAITS{kit::watched_pause, tell_no_locking};

}  // namespace

// A save's change of the record: fit the count to the limit, drop the oldest when full (packEm),
// add the new message in the slot after the last.
void add_to_wall(fileStruct& rec, const char* from, const char* line1, const char* line2, int colour) {
    const int limit = effective_limit();
    if (rec.numOfRecs > limit) rec.numOfRecs = static_cast<std::int16_t>(limit);
    if (rec.numOfRecs == limit) {
        --rec.numOfRecs;
        packEm(rec);
    }
    ++rec.numOfRecs;
    const int slot = rec.numOfRecs;
    kit::copy_to_field(rec.from[slot], from);
    kit::copy_to_field(rec.line1[slot], line1);
    kit::copy_to_field(rec.line2[slot], line2);
    rec.mesgColor[slot] = static_cast<std::int16_t>(colour);
}

ftn::WallPost post_of(const char* from, const char* line1, const char* line2, int colour, ftn::Signed how) {
    ftn::WallPost p;
    kit::copy_to_field(p.from, field_text(from, FROM_SIZE));
    kit::copy_to_field(p.line1, field_text(line1, LINE_SIZE));
    kit::copy_to_field(p.line2, field_text(line2, LINE_SIZE));
    p.colour = static_cast<std::int16_t>(colour);
    p.signed_as = how;
    return p;
}

void packEm(fileStruct& rec) {
    const int limit = effective_limit();
    for (int k = 0; k < limit; ++k) {
        rec.mesgColor[k] = rec.mesgColor[k + 1];
        kit::copy_to_field(rec.from[k], field_text(rec.from[k + 1], FROM_SIZE));
        kit::copy_to_field(rec.line1[k], field_text(rec.line1[k + 1], LINE_SIZE));
        kit::copy_to_field(rec.line2[k], field_text(rec.line2[k + 1], LINE_SIZE));
    }
}

void load_wall() {
    if (!fileptr) return;
    path_buf path{};
    wallfile::wall_path(path.data(), path.size());
    wallfile::load(path.data(), *fileptr, DOOR_WAITS.pause);
}

void import_network_posts() {
    if (!fileptr || !wall_additions.take_posts) return;
    path_buf path{};
    wallfile::wall_path(path.data(), path.size());
    if (wall_additions.take_posts(path.data())) load_wall();
}

bool saveFile(const char* addfrom, const char* addline1, const char* addline2, int addmsgColor) {
    if (!fileptr) return false;
    path_buf path{};
    wallfile::wall_path(path.data(), path.size());
    int err = 0;
    postlimit::Verdict refused;
    std::int64_t now = 0;
    // The post as the history and the echo take it, made once.
    const ftn::WallPost post = post_of(addfrom, addline1, addline2, addmsgColor, signed_of(post_ident));
    // The one hook of the history in a save: the post goes into the wall and its history
    // together (see wallfile::change_with_history), unless the limits turn it away.
    const wallfile::Outcome outcome = wallfile::change_with_history(
        path.data(), *fileptr, DOOR_WAITS,
        [&](fileStruct& rec, std::vector<history::Entry>& added) {
            now = static_cast<std::int64_t>(std::time(nullptr));
            refused = limits_under_lock(path.data(), now);
            if (refused.reason != postlimit::Reason::none) return false;
            add_to_wall(rec, addfrom, addline1, addline2, addmsgColor);
            added.push_back(history::session_post(post, now, history_settings.names));
            // The one hook of the echo: the post's MSGID serial, taken under the same lock.
            if (wall_additions.post_saving) wall_additions.post_saving(path.data(), now);
            return true;
        },
        err);
    if (refused.reason != postlimit::Reason::none) {
        show_posting_refusal(refusal_of(refused, now));
        return false;
    }
    if (outcome == wallfile::Outcome::stored) {
        if (wall_additions.post_stored) wall_additions.post_stored(path.data(), post, DOOR_WAITS);
        return true;
    }
    tell_not_stored(outcome, err);
    return false;
}
