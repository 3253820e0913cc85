// What a caller and the sysop are told when a save cannot go as it should, drawn at the
// posting's fixed places: kept apart from the store, which only decides.
#pragma once

#include "wall/wallfile.h"

// No region locking on this system: the caller is told at the posting's line and presses a key;
// the save goes on.
void tell_no_locking();

// A save that did not store the post (outcome is not stored): the sysop's console and log get
// the system's reason, or the caller the lock's failure; then the caller is told the message
// was not stored and presses a key. Nothing is held any more when this runs.
void tell_not_stored(wallfile::Outcome outcome, int err);
