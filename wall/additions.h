// What the wall asks of the additions above it (the echo): function pointers that the program's
// main sets before the session starts, as the kit's hooks sit in od_control. A null one is an
// addition this door was built or started without; the wall goes on as it would without it.
#pragma once

#include <cstdint>

#include "ftn/post.h"
#include "wall/wallfile.h"

struct WallAdditions {
    // Before the wall is shown: new posts taken onto the wall file at wall. True when any were
    // (the wall is loaded again); what went wrong is the sysop's log's, never the caller's.
    bool (*take_posts)(const char* wall) = nullptr;
    // In a save, under the wall's lock, once the post is in the record and before it is
    // written: what the addition must take under that same lock (the echo's serial).
    void (*post_saving)(const char* wall, std::int64_t now) = nullptr;
    // Once the wall file holds the post: where it goes next (the echo's packet), with the
    // door's waits for any lock it takes.
    void (*post_stored)(const char* wall, const ftn::WallPost& post, const wallfile::Hooks& waits) = nullptr;
};
extern WallAdditions wall_additions;
