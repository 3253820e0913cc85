// The caller's terminal as od_control's flags tell it: the one place that reads them for the
// codes the door sends, the full-screen wall and the status line.
#pragma once

#include <cstdint>

namespace kit {

// The control codes the caller's terminal takes.
enum class Terminal : std::uint8_t { ascii, ansi, avatar };

// AVATAR wins over ANSI; a RIP caller's text codes are those of the flags beside it.
Terminal caller_terminal();
// A caller whose screen takes cursor moves: RIP, AVATAR or ANSI.
bool caller_full_screen();
// The name on the sysop's status line: RIP, AVATAR, ANSI or ASCII.
const char* caller_terminal_name();

}  // namespace kit
