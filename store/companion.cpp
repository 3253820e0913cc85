// The files beside the wall named from the wall's real path.
#include "store/companion.h"

#include <stdlib.h>

#include "kit/path.h"

namespace store {

std::string real_name(const char* path) {
    kit::path_buf real{};
    return ::realpath(path, real.data()) ? real.data() : path;
}

std::string companion_path(const char* path, Companion which) {
    const std::string name = real_name(path) + suffix_of(which);
    // The sysop may keep the history elsewhere by a link at its name, as the wall by one at its.
    return which == Companion::history ? real_name(name.c_str()) : name;
}

}  // namespace store
