// Test harness: a caller's drop files as BBS software writes them (CR LF lines), for the tests
// and benchmarks that start the door as a BBS does. Plain C++, no test framework.
#pragma once

#include <string>

namespace harness {

// The caller the drop files describe.
struct Caller {
    std::string name = "Harriet Vole";
    std::string handle = "Quillfeather";
    std::string location = "Millbrook, VT";
    int security = 50;
    int minutes = 45;
    int node = 1;
    bool ansi = true;
    bool avatar = false;  // DOOR32.SYS only (emulation 2); the other drop files cannot say it
    int bps = 38400;      // DOOR32.SYS only: the rate it gives for the telnet line
};
// DOOR.SYS, 52 lines; a remote caller on COM1 at 38400 (GR for ANSI, NG for plain ASCII).
std::string door_sys(const Caller& caller);
// DORINFOn.DEF, 13 lines: a remote caller on COM1 at 38400; the name is split at its first blank.
std::string dorinfo_def(const Caller& caller);
// DOOR32.SYS for a telnet caller whose socket the door inherits at fd (comm type 2);
// emulation 2 (AVATAR), 1 (ANSI) or 0 (ASCII).
std::string door32_sys(const Caller& caller, int fd);

}  // namespace harness
