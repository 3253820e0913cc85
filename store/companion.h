// The name of every file kept beside the wall, in one place: the wall's real path (symbolic
// links followed, so that every name leading to the wall finds the same files) and a suffix.
#pragma once

#include <string>

namespace store {

enum class Companion {
    journal,     // ".journal": a save cut short, finished by the next holder of the lock
    history,     // ".history": every post the wall took (a link at this name is followed too)
    echo_state,  // ".ftn": the echo's next serial and the area's read mark
    seen,        // ".seen": the keys of the echo's messages already seen
    pending,     // ".pending": packets not placed yet
    import,      // ".import": the batch of an import in progress
};

// The companion's suffix.
constexpr const char* suffix_of(Companion which) {
    switch (which) {
    case Companion::journal: return ".journal";
    case Companion::history: return ".history";
    case Companion::echo_state: return ".ftn";
    case Companion::seen: return ".seen";
    case Companion::pending: return ".pending";
    case Companion::import: return ".import";
    }
    return "";
}

// The companion's name for the file at path (its real path and the companion's suffix).
std::string companion_path(const char* path, Companion which);

// The file's real path, or path itself where it cannot be resolved (not there yet).
std::string real_name(const char* path);

}  // namespace store
