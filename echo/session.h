// The echo hooked into the caller's session: the program's main installs it.
#pragma once

namespace echo {

// Sets the wall's additions (wall/additions.h) to the echo's import and export.
void install();

}  // namespace echo
